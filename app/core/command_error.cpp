/*
 * Builds the JSON envelope for failures. CommandError carries a kind name and an optional status
 * and detail, and toJson adds the last two only when set. errorEnvelope uses a dynamic cast, so
 * any other exception becomes a plain "Error" with its message.
 */
#include "app/core/command_error.h"

namespace tessaron::core {

CommandError::CommandError(std::string name, const std::string& message, std::optional<int> status,
                           std::optional<Json> detail)
    : std::runtime_error(message), name_(std::move(name)), status_(status), detail_(std::move(detail)) {}

Json CommandError::toJson() const {
  Json out = {{"name", name_}, {"message", what()}};
  if (status_) out["status"] = *status_;
  if (detail_) out["detail"] = *detail_;
  return out;
}

void fail(const std::string& message) { throw CommandError("Error", message); }

Json errorEnvelope(const std::exception& e) {
  if (const auto* ce = dynamic_cast<const CommandError*>(&e)) return ce->toJson();
  return Json{{"name", "Error"}, {"message", e.what()}};
}

}  // namespace tessaron::core
