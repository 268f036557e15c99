#include "app/llm/llm_errors.h"

#include "app/text/utf8.h"

namespace tessaron::llm {

// Messages may quote model replies, which are outside input: they are made well-formed
// UTF-8 here so that the error can always be written as JSON.
core::CommandError llmError(int status, const std::string& message) {
  return core::CommandError(kLlmError, text::sanitizeUtf8(message), status);
}

core::CommandError wikiLlmError(const std::string& message) {
  return core::CommandError(kWikiLlmError, text::sanitizeUtf8(message));
}

bool isLlmError(const core::CommandError& e) { return e.name() == kLlmError; }
bool isWikiLlmError(const core::CommandError& e) { return e.name() == kWikiLlmError; }

std::string displayMessage(const std::exception& e, const std::string& fallback) {
  if (const auto* command = dynamic_cast<const core::CommandError*>(&e)) {
    const auto& detail = command->detail();
    if (detail && detail->is_string() && !detail->get_ref<const std::string&>().empty())
      return detail->get<std::string>();
  }
  std::string message = e.what();
  return message.empty() ? fallback : message;
}

}  // namespace tessaron::llm
