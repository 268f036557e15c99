#pragma once
// Turning a page-compile reply into a validated CompiledPage. Failures are WikiLlmErrors
// whose message says what went wrong and quotes the start of what was received, so that
// the compile call can show it and feed it back to the model in its one retry. Each
// failure also writes a diagnostic record to the error console with the reply.
#include <string>
#include <string_view>

#include "app/core/json.h"

namespace tessaron::llm {

// `label` names the call in the diagnostic record (the request's endpoint label).
// Throws WikiLlmError.
Json parseLlmWikiResponse(std::string_view reply, const std::string& label);

// The diagnostic record as written (exposed for tests): a line break, then
// "===== <now> [<label>] <errorName>: <message> =====", the reply (cut at 4000
// characters), "===== END =====".
std::string llmParseFailureRecord(const std::string& nowIso, const std::string& label, const std::string& errorName,
                                  const std::string& message, std::string_view reply);

}  // namespace tessaron::llm
