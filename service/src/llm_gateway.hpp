#pragma once
// Chooses the provider for a model request from its mode fields and runs the call:
// the platform mode uses the service's configured provider and key, the
// bring-your-own-key mode the request's `provider`, `model` and `apiKey`.

#include <nlohmann/json.hpp>
#include <string>

#include "config.hpp"
#include "llm_types.hpp"
#include "page_titles.hpp"
#include "scripted_queue.hpp"

namespace tessaron::service {

class LlmGateway {
 public:
  LlmGateway(const ServiceConfig& config, ScriptedQueue& scripted) : config_(config), scripted_(scripted) {}

  // Throws ApiError 422 for an unknown mode/provider/model, 401 for a missing key.
  ResolvedProvider resolve(const nlohmann::json& body) const;
  // Runs one chat on the resolved provider; `record` is what the scripted provider logs;
  // `accountId` scopes what the offline engine remembers between requests.
  std::string chat(const ResolvedProvider& provider, const ChatRequest& request, const nlohmann::json& record,
                   const std::string& accountId = {}) const;
  // The catalogue answer: {"providers":[{slug,name,models:[{slug,name}]}]}.
  nlohmann::json catalog() const;
  // Connection test: {"success":bool, "error"?:string}; never throws for provider failures.
  nlohmann::json test(const nlohmann::json& body) const;

 private:
  const ProviderConfig* find(const std::string& slug) const;

  const ServiceConfig& config_;
  ScriptedQueue& scripted_;
  mutable PageTitleMemory titles_;  // offline engine: titles of each account's latest decision prompt
};

// Reads and validates the chat body fields (`messages`, `temperature`, `maxTokens`, `endpoint`).
ChatRequest parseChatRequest(const nlohmann::json& body);

}  // namespace tessaron::service
