#pragma once
// Client for OpenAI-compatible chat-completions endpoints (hosted providers, or a
// local Ollama / llama.cpp server). Provider failures become ApiError with a status
// the client's messages understand: 401 key refused, 402 billing, 429 rate limit,
// 502 provider error or unreachable, 504 timeout.

#include <string>

#include "llm_types.hpp"

namespace tessaron::service {

// Sends the chat and returns the reply text.
std::string openAiChat(const ResolvedProvider& provider, const ChatRequest& request, long timeoutSeconds = 300);

}  // namespace tessaron::service
