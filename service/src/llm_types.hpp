#pragma once
// Request shapes shared by the model providers.

#include <string>
#include <vector>

namespace tessaron::service {

struct ChatMessage {
  std::string role;  // "system", "user" or "assistant"
  std::string content;
};

struct ChatRequest {
  std::vector<ChatMessage> messages;
  double temperature = 0.3;
  int maxTokens = 0;  // 0: provider default
  std::string endpoint;
};

// The provider chosen for one request, with the credentials to use.
struct ResolvedProvider {
  std::string slug;
  std::string type;  // "offline", "openai", "scripted"
  std::string baseUrl;
  std::string model;
  std::string apiKey;  // never logged
  long timeoutSeconds = 300;
};

}  // namespace tessaron::service
