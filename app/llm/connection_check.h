#pragma once
// The model connection test of the settings card: POST /api/llm/test with a provider
// and a key, answered as {ok, message} where the message is what the card shows.
#include <optional>
#include <string>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::llm {

struct ConnectionTestResult {
  bool ok = false;
  std::string message;
};

// Provider: the argument, else the saved one. Key: the argument, else the in-memory key.
// Mode: the argument (the settings card tests what it shows), else the saved one. In the
// bring-your-own-key mode without a key nothing is sent ("BYOK 模式但 apiKey 为空").
// Never throws for a failed test; the failure is in the result.
ConnectionTestResult testLlmConnection(core::Context& ctx, const std::optional<std::string>& apiKey,
                                       const std::optional<std::string>& provider,
                                       const std::optional<std::string>& mode = std::nullopt);

// The user message for a failure text (a reply's `error` or a failed request's message).
std::string describeConnectionFailure(const std::string& errorText);

// The first whole word of three digits from 100 to 599 in the text, if any.
std::optional<int> statusInText(const std::string& text);

}  // namespace tessaron::llm
