// Fuzzes the service's parsers of outside input: model-reply JSON extraction, the
// prompt readers and offline engine (key words, remembered titles, wikilinks), page
// extraction, wiki-query and chat request fields, the config file and URL checks.
// The first byte picks the parser.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "api_error.hpp"
#include "config.hpp"
#include "json_extract.hpp"
#include "llm_gateway.hpp"
#include "offline_engine.hpp"
#include "prompt_parse.hpp"
#include "readability.hpp"
#include "url_guard.hpp"
#include "wiki_query.hpp"

using namespace tessaron::service;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t selector = data[0] % 7;
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    switch (selector) {
      case 0:
        (void)extractJsonObject(input);
        break;
      case 1: {
        // Half the input is the system prompt, half the user message.
        const std::size_t half = input.size() / 2;
        std::vector<ChatMessage> messages{{"system", input.substr(0, half)}, {"user", input.substr(half)}};
        // Titles remembered from a decision prompt become [[wikilinks]] in a later compile.
        static PageTitleMemory memory;
        const OfflineContext context{"fuzz", &memory};
        (void)offlineChat(messages, context);
        const DecisionInput decision = parseDecisionInput(input);
        std::vector<KnownPage> pages;
        for (const auto& p : decision.pages) pages.push_back({p.title, p.slug});
        memory.remember("fuzz", memory.ticket(), std::move(pages));
        (void)offlineCompile(parseCompileInput(input), memory.recall("fuzz").get());
        (void)offlineDecision(parseDecisionInput(input));
        (void)offlineRelations(parseRelationInput(input));
        (void)offlineWeeklyReview(parseReviewInput(input));
        break;
      }
      case 2: {
        const Article a = extractArticle(toUtf8(input, "text/html"), "https://example.org/a/b.html");
        (void)a;
        break;
      }
      case 3: {
        const auto body = nlohmann::json::parse(input, nullptr, false);
        if (!body.is_object()) break;
        try { (void)offlineLocate("问题 question", parseCatalog(body)); } catch (const ApiError&) {}
        try { (void)offlineAnswer("问题 question", parseQueryPages(body)); } catch (const ApiError&) {}
        try { (void)offlineLint(parseLintPage(body, "pageA"), parseLintPage(body, "pageB")); } catch (const ApiError&) {}
        try { (void)normaliseStageReply("answer", body); } catch (const ApiError&) {}
        try { (void)normaliseStageReply("lint", body); } catch (const ApiError&) {}
        break;
      }
      case 4: {
        const auto body = nlohmann::json::parse(input, nullptr, false);
        if (body.is_object()) (void)parseChatRequest(body);
        break;
      }
      case 5: {
        ServiceConfig c;
        applyConfigJson(c, input);
        finaliseProviders(c);
        break;
      }
      case 6:
        (void)parseHttpUrl(input);
        (void)resolveUrl("https://example.org/x/", input);
        (void)isPublicAddress(input, false);
        break;
    }
  } catch (const ApiError&) {
    // A clear refusal is the expected outcome for bad input.
  } catch (const std::runtime_error&) {
    // applyConfigJson reports bad config files this way.
  }
  return 0;
}
