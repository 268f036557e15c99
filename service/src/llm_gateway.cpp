/*
 * Maps a request's mode fields to a configured provider and dispatches chat calls to the offline
 * engine, an OpenAI-style client or, in test mode, a queue of scripted replies. resolve validates
 * the body into a ResolvedProvider, and chat switches on its type. test chains the two with a
 * one-token probe and turns any ApiError into a success flag. parseChatRequest validates messages
 * and sampling options independently of the provider choice.
 */
#include "llm_gateway.hpp"

#include <chrono>
#include <thread>

#include "api_error.hpp"
#include "offline_engine.hpp"
#include "openai_client.hpp"

namespace tessaron::service {

using nlohmann::json;

// Searches in configuration order, so the first provider with a matching slug wins. nullptr lets
// each caller pick its own error status.
const ProviderConfig* LlmGateway::find(const std::string& slug) const {
  for (const auto& p : config_.providers) {
    if (p.slug == slug) return &p;
  }
  return nullptr;
}

ResolvedProvider LlmGateway::resolve(const json& body) const {
  // Absent and null fields both read as empty, so an omitted mode means platform. A non-string
  // value is rejected with 422 instead of being coerced.
  auto field = [&](const char* k) -> std::string {
    if (!body.contains(k) || body[k].is_null()) return {};
    if (!body[k].is_string()) throw ApiError(422, std::string("字段 ") + k + " 必须是字符串");
    return body[k].get<std::string>();
  };
  const std::string mode = field("mode");
  ResolvedProvider r;
  const ProviderConfig* p = nullptr;
  std::string model;
  if (mode.empty() || mode == "platform") {
    p = find(config_.platformProvider);
    if (!p) throw ApiError(503, "服务端未配置可用的模型");
    model = config_.platformModel;
    r.apiKey = p->apiKey;
  } else if (mode == "byok") {
    const std::string slug = field("provider");
    if (slug.empty()) throw ApiError(422, "BYOK 模式需要指定 provider");
    p = find(slug);
    if (!p) throw ApiError(422, "未知的 provider: " + slug);
    model = field("model");
    r.apiKey = field("apiKey");
    // 403, never 401: the client reads 401 as its own sign-in having expired.
    if (p->type == "openai" && r.apiKey.empty()) throw ApiError(403, "BYOK 模式但 apiKey 为空");
  } else {
    throw ApiError(422, "未知的 mode: " + mode);
  }
  // An empty model falls back to the provider's first listed model. OpenAI-type providers pass any
  // named model through unchecked; other types must name one of their configured models.
  if (model.empty()) {
    model = p->models.front().slug;
  } else if (p->type != "openai") {
    bool known = false;
    for (const auto& m : p->models) known = known || m.slug == model;
    if (!known) throw ApiError(422, "未知的模型: " + model);
  }
  r.slug = p->slug;
  r.type = p->type;
  r.baseUrl = p->baseUrl;
  r.timeoutSeconds = p->timeoutSeconds;
  r.model = model;
  return r;
}

std::string LlmGateway::chat(const ResolvedProvider& p, const ChatRequest& req, const json& record,
                             const std::string& accountId) const {
  if (p.type == "offline") return offlineChat(req.messages, OfflineContext{accountId, &titles_});
  if (p.type == "openai") return openAiChat(p, req, p.timeoutSeconds);
  // Scripted replies are served only in test mode; otherwise a scripted provider falls through to
  // the 503. A non-2xx scripted status is raised as an ApiError, so callers handle it like an
  // upstream failure.
  if (p.type == "scripted" && config_.testMode) {
    ScriptedReply reply = scripted_.take(record);
    if (reply.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
    if (reply.status < 200 || reply.status >= 300) throw ApiError(reply.status, reply.detail);
    return reply.content;
  }
  throw ApiError(503, "该模型服务不可用");
}

json LlmGateway::catalog() const {
  json providers = json::array();
  for (const auto& p : config_.providers) {
    json models = json::array();
    for (const auto& m : p.models) models.push_back({{"slug", m.slug}, {"name", m.name}});
    providers.push_back({{"slug", p.slug}, {"name", p.name}, {"models", models}});
  }
  return {{"providers", providers}};
}

json LlmGateway::test(const json& body) const {
  json resolveBody = body;
  // The test call carries `provider` and `apiKey` without `mode`: a provider means
  // the user's own key is being tested.
  if (!body.contains("mode") && body.contains("provider") && body["provider"].is_string() &&
      !body["provider"].get<std::string>().empty()) {
    resolveBody["mode"] = "byok";
  }
  try {
    const ResolvedProvider p = resolve(resolveBody);
    if (p.type == "offline") return {{"success", true}};
    // A single token at temperature 0 keeps the check cheap. The reply is discarded; only whether
    // chat throws matters.
    ChatRequest probe;
    probe.messages = {{"user", "ping"}};
    probe.maxTokens = 1;
    probe.temperature = 0;
    chat(p, probe, json{{"kind", "test"}});
    return {{"success", true}};
  } catch (const ApiError& e) {
    // The status leads the text as a separate word so the client can classify it.
    return {{"success", false}, {"error", std::to_string(e.status()) + " " + e.detail()}};
  }
}

ChatRequest parseChatRequest(const json& body) {
  ChatRequest r;
  const auto it = body.find("messages");
  // A missing, non-array or empty list is one error. More than 100 entries is rejected before any
  // entry is inspected.
  if (it == body.end() || !it->is_array() || it->empty()) throw ApiError(422, "messages 必须是非空列表");
  if (it->size() > 100) throw ApiError(422, "messages 最多 100 条");
  for (const auto& m : *it) {
    if (!m.is_object() || !m.contains("role") || !m["role"].is_string() || !m.contains("content") ||
        !m["content"].is_string()) {
      throw ApiError(422, "每条 message 需要字符串 role 和 content");
    }
    const std::string role = m["role"].get<std::string>();
    if (role != "system" && role != "user" && role != "assistant") throw ApiError(422, "未知的 role: " + role);
    r.messages.push_back({role, m["content"].get<std::string>()});
  }
  if (body.contains("temperature") && !body["temperature"].is_null()) {
    if (!body["temperature"].is_number()) throw ApiError(422, "temperature 必须是数字");
    r.temperature = body["temperature"].get<double>();
    if (r.temperature < 0 || r.temperature > 2) throw ApiError(422, "temperature 超出范围 0–2");
  }
  if (body.contains("maxTokens") && !body["maxTokens"].is_null()) {
    // Only JSON integers pass, so 1.0 is rejected. The range is checked on a long long before
    // narrowing to int.
    if (!body["maxTokens"].is_number_integer()) throw ApiError(422, "maxTokens 必须是整数");
    const auto v = body["maxTokens"].get<long long>();
    if (v < 1 || v > 200000) throw ApiError(422, "maxTokens 超出范围");
    r.maxTokens = static_cast<int>(v);
  }
  // endpoint is not validated; a non-string value is silently ignored.
  if (body.contains("endpoint") && body["endpoint"].is_string()) r.endpoint = body["endpoint"].get<std::string>();
  return r;
}

}  // namespace tessaron::service
