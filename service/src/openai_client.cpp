#include "openai_client.hpp"

#include <curl/curl.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "api_error.hpp"

namespace tessaron::service {
namespace {

constexpr std::size_t kMaxReplyBytes = 8u * 1024 * 1024;

std::size_t collect(char* data, std::size_t size, std::size_t n, void* user) {
  auto* out = static_cast<std::string*>(user);
  if (out->size() + size * n > kMaxReplyBytes) return 0;
  out->append(data, size * n);
  return size * n;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

std::string providerMessage(const std::string& body) {
  const auto j = nlohmann::json::parse(body, nullptr, false);
  if (j.is_object()) {
    if (j.contains("error")) {
      const auto& e = j["error"];
      if (e.is_object() && e.contains("message") && e["message"].is_string()) return e["message"].get<std::string>();
      if (e.is_string()) return e.get<std::string>();
    }
    if (j.contains("detail") && j["detail"].is_string()) return j["detail"].get<std::string>();
  }
  return body.substr(0, 200);
}

}  // namespace

std::string openAiChat(const ResolvedProvider& p, const ChatRequest& req, long timeoutSeconds) {
  nlohmann::json body{{"model", p.model}, {"temperature", req.temperature}, {"stream", false}};
  body["messages"] = nlohmann::json::array();
  for (const auto& m : req.messages) body["messages"].push_back({{"role", m.role}, {"content", m.content}});
  if (req.maxTokens > 0) body["max_tokens"] = req.maxTokens;
  const std::string payload = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

  std::string base = p.baseUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string url = base + "/chat/completions";

  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) throw ApiError(500, "无法初始化网络请求");
  std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Content-Type: application/json"));
  if (!p.apiKey.empty()) {
    headers.reset(curl_slist_append(headers.release(), ("Authorization: Bearer " + p.apiKey).c_str()));
  }
  std::string reply;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, payload.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, timeoutSeconds);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OPERATION_TIMEDOUT) throw ApiError(504, "LLM provider timeout");
  if (rc != CURLE_OK) throw ApiError(502, std::string("无法连接到 provider: ") + curl_easy_strerror(rc));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status == 401 || status == 403) throw ApiError(401, "provider 返回 401: " + providerMessage(reply));
  if (status == 402) throw ApiError(402, "provider 返回 402: " + providerMessage(reply));
  if (status == 429) throw ApiError(429, "provider 返回 429: " + providerMessage(reply));
  if (status < 200 || status >= 300) {
    throw ApiError(502, "provider 返回 " + std::to_string(status) + ": " + providerMessage(reply));
  }
  const auto j = nlohmann::json::parse(reply, nullptr, false);
  try {
    const auto& content = j.at("choices").at(0).at("message").at("content");
    if (content.is_string()) return content.get<std::string>();
  } catch (const nlohmann::json::exception&) {
  }
  throw ApiError(502, "provider 的回复缺少 choices[0].message.content");
}

}  // namespace tessaron::service
