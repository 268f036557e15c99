#pragma once
// The one chat call of the model layer: POST /api/llm/chat through the service client,
// with the mode fields, the messages and the call's parameters. No streaming, no time
// limit and no retry of its own (the service client's refresh on 401 is the only
// repetition). Safe to call from several threads at once.
#include <string>
#include <vector>

#include "app/core/context.h"

namespace tessaron::llm {

struct ChatMessage {
  std::string role;  // "system" or "user"
  std::string content;
};

struct ChatOptions {
  double temperature = 0.3;
  int maxTokens = 16000;
  // A label the service receives with the request ("wiki_ingest", "wiki_edit", …).
  std::string endpoint = "wiki_ingest";
};

// The reply text. Failures:
//   LlmError 500 "LLM 返回内容为空" — the reply has no (or an empty) `content`;
//   LlmError <status> <detail>    — the service answered with an HTTP error;
//   LlmError 503                  — no service client is wired in;
//   anything else (the service client's NetworkError) unchanged.
std::string chatCompletion(core::Context& ctx, std::vector<ChatMessage> messages, const ChatOptions& options);

}  // namespace tessaron::llm
