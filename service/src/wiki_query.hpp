#pragma once
// The three stages of wiki question answering and lint. Offline versions work by
// keyword overlap and extraction; the prompt builders are used for chat-completion
// providers (their texts are documented in service/README.md).

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "llm_types.hpp"

namespace tessaron::service {

using Json = nlohmann::json;

// Validated stage inputs; the parsers throw ApiError 422 on bad fields.
struct CatalogEntry {
  std::string slug, title, summary;
  std::vector<std::string> tags, pageTypes;
};
struct QueryPage {
  std::string slug, title, content;
};
struct LintPage {
  std::string title, summary, content;
};

std::vector<CatalogEntry> parseCatalog(const Json& body);
std::vector<QueryPage> parseQueryPages(const Json& body);
LintPage parseLintPage(const Json& body, const char* key);

// Offline answers: the stage object (the value under "locate", "answer" or "lint").
Json offlineLocate(const std::string& question, const std::vector<CatalogEntry>& catalog);
Json offlineAnswer(const std::string& question, const std::vector<QueryPage>& pages);
Json offlineLint(const LintPage& a, const LintPage& b);

// Prompts for chat-completion providers.
std::vector<ChatMessage> locatePrompt(const std::string& question, const std::vector<CatalogEntry>& catalog);
std::vector<ChatMessage> answerPrompt(const std::string& question, const std::vector<QueryPage>& pages);
std::vector<ChatMessage> lintPrompt(const LintPage& a, const LintPage& b);

// Brings a model's stage object into the documented shape (missing fields become
// empty values, wrong types are dropped); throws ApiError 422 when it is unusable.
Json normaliseStageReply(const std::string& stage, const Json& reply);

}  // namespace tessaron::service
