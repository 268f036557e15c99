#pragma once
// The two error kinds of the model layer, as CommandErrors so that they cross the
// command boundary with their names:
//   LlmError      — a model call failed (status = the service's HTTP status, or 500);
//   WikiLlmError  — a model reply could not be used (no JSON, unparsable, wrong shape),
//                   or a compile failed for good.
#include <string>

#include "app/core/command_error.h"

namespace tessaron::llm {

inline constexpr const char* kLlmError = "LlmError";
inline constexpr const char* kWikiLlmError = "WikiLlmError";

core::CommandError llmError(int status, const std::string& message);
core::CommandError wikiLlmError(const std::string& message);

bool isLlmError(const core::CommandError& e);
bool isWikiLlmError(const core::CommandError& e);

// The text a screen shows for a failure: an HTTP error's detail when it is a text, else
// the message, else `fallback`.
std::string displayMessage(const std::exception& e, const std::string& fallback);

}  // namespace tessaron::llm
