/*
 * Exposes the model gateway: free-form chat, a provider test, the provider catalog and the
 * three-stage wiki query (locate, answer, lint). Each call resolves its provider from the request
 * body. Every gateway call carries a record of the body without apiKey. Wiki stages run locally
 * when the provider type is offline. Otherwise they build a prompt, ask the model and parse the
 * first JSON object out of its reply.
 */
#include "api_error.hpp"
#include "json_extract.hpp"
#include "llm_gateway.hpp"
#include "routes.hpp"
#include "wiki_query.hpp"

namespace tessaron::service {
namespace {

// The ingest decision lists every page of the library (id, title, slug and 200
// characters each): about 0.7 KB a page, so 16 MB carries a library of 20,000 pages.
constexpr std::size_t kChatBodyLimit = 16u * 1024 * 1024;
// Caps wiki query bodies at 4 MB, a quarter of the chat cap. Depending on the stage, the body
// holds a question with a catalog or pages, or two lint pages.
constexpr std::size_t kQueryBodyLimit = 4u * 1024 * 1024;

// What the scripted provider records: the request minus any key.
Json recordOf(const std::string& path, Json body) {
  // body is taken by value, so erasing the key leaves the caller's JSON untouched.
  body.erase("apiKey");
  return Json{{"path", path}, {"body", std::move(body)}};
}

Json runStageOnModel(ServiceContext& ctx, const ResolvedProvider& p, const std::string& stage,
                     std::vector<ChatMessage> messages, const Json& record) {
  ChatRequest req;
  req.messages = std::move(messages);
  req.temperature = 0.2;
  // Locate replies are capped at 1000 tokens and answer and lint replies at 4000. The endpoint
  // label is wiki_query_ followed by the stage name.
  req.maxTokens = stage == "locate" ? 1000 : 4000;
  req.endpoint = "wiki_query_" + stage;
  const std::string reply = ctx.llm->chat(p, req, record);
  const auto parsed = extractJsonObject(reply);
  // A reply with no parsable JSON object fails with 422 instead of reaching normaliseStageReply.
  if (!parsed) throw ApiError(422, "模型返回的结果格式异常,请重试一次。");
  return normaliseStageReply(stage, *parsed);
}

}  // namespace

void registerLlmRoutes(Router& r, ServiceContext& ctx) {
  r.post("/api/llm/chat", kChatBodyLimit, [&ctx](const HttpRequest& req, httplib::Response& res) {
    const Account account = requireAccount(ctx, req);
    const Json body = parseJsonObject(req.body);
    const ResolvedProvider provider = ctx.llm->resolve(body);
    const ChatRequest chat = parseChatRequest(body);
    const std::string content = ctx.llm->chat(provider, chat, recordOf("/api/llm/chat", body), account.id);
    // An empty model reply counts as an upstream failure (502), so a 200 response always carries
    // some content.
    if (content.empty()) throw ApiError(502, "LLM 返回内容为空");
    sendJson(res, 200, Json{{"content", content}, {"provider", provider.slug}, {"model", provider.model}});
  });

  r.post("/api/llm/test", 64 * 1024, [&ctx](const HttpRequest& req, httplib::Response& res) {
    requireAccount(ctx, req);
    sendJson(res, 200, ctx.llm->test(parseJsonObject(req.body)));
  });

  r.get("/api/platform/catalog", [&ctx](const HttpRequest&, httplib::Response& res) {
    sendJson(res, 200, ctx.llm->catalog());
  });

  r.post("/api/wiki/query", kQueryBodyLimit, [&ctx](const HttpRequest& req, httplib::Response& res) {
    requireAccount(ctx, req);
    const Json body = parseJsonObject(req.body);
    const ResolvedProvider provider = ctx.llm->resolve(body);
    const std::string stage = optionalString(body, "stage", 16);
    const Json record = recordOf("/api/wiki/query", body);
    // offline is decided once; each stage branch then calls either its local function or
    // runStageOnModel with that stage's prompt.
    const bool offline = provider.type == "offline";
    Json result;
    if (stage == "locate") {
      const std::string q = requireString(body, "question", 4000);
      const auto catalog = parseCatalog(body);
      result = offline ? offlineLocate(q, catalog) : runStageOnModel(ctx, provider, stage, locatePrompt(q, catalog), record);
    } else if (stage == "answer") {
      const std::string q = requireString(body, "question", 4000);
      const auto pages = parseQueryPages(body);
      result = offline ? offlineAnswer(q, pages) : runStageOnModel(ctx, provider, stage, answerPrompt(q, pages), record);
    } else if (stage == "lint") {
      const LintPage a = parseLintPage(body, "pageA");
      const LintPage b = parseLintPage(body, "pageB");
      result = offline ? offlineLint(a, b) : runStageOnModel(ctx, provider, stage, lintPrompt(a, b), record);
    } else {
      throw ApiError(422, "stage 必须是 locate、answer 或 lint");
    }
    // The result is keyed by the stage name, for example {"locate": ...}.
    sendJson(res, 200, Json{{stage, result}});
  });
}

}  // namespace tessaron::service
