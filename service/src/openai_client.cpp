/*
 * Sends one non-streaming chat-completions request through libcurl and returns either the reply
 * text or an ApiError. openAiChat builds the JSON body and posts it to the base URL plus
 * /chat/completions, with a bearer key when one is set. collect gathers the body up to 8 MB.
 * Transport errors and HTTP statuses map to service statuses. Error bodies are shortened by
 * describeReply and passed through redactKey, and a 2xx body is unpacked by replyContent.
 */
#include "openai_client.hpp"

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <nlohmann/json.hpp>

#include "api_error.hpp"
#include "text_terms.hpp"

namespace tessaron::service {
namespace {

constexpr std::size_t kMaxReplyBytes = 8u * 1024 * 1024;

std::size_t collect(char* data, std::size_t size, std::size_t n, void* user) {
  auto* out = static_cast<std::string*>(user);
  // Returning fewer bytes than offered makes libcurl abort with CURLE_WRITE_ERROR, which
  // openAiChat reports as the 8 MB error.
  if (out->size() + size * n > kMaxReplyBytes) return 0;
  out->append(data, size * n);
  return size * n;
}

// These deleters let unique_ptr free the handle and header list on every exit, including the
// throws in openAiChat.
struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Text of a provider's error or unusable reply, short and readable: the JSON error
// message when there is one, the title of an HTML page (a proxy's or gateway's error
// page), else the start of the text.
std::string describeReply(const std::string& body, const std::string& contentType) {
  // This parse does not throw: invalid JSON gives a discarded value, is_object is false, and the
  // text fallbacks below apply.
  const auto j = nlohmann::json::parse(body, nullptr, false);
  if (j.is_object()) {
    if (j.contains("error")) {
      const auto& e = j["error"];
      if (e.is_object() && e.contains("message") && e["message"].is_string()) return e["message"].get<std::string>();
      if (e.is_string()) return e.get<std::string>();
    }
    for (const char* k : {"detail", "message"}) {
      if (j.contains(k) && j[k].is_string()) return j[k].get<std::string>();
    }
  }
  const std::string text = collapseSpace(body);
  if (text.empty()) return "空回复";
  // Only the first 4096 bytes are lower-cased. ASCII lower-casing keeps byte lengths, so offsets
  // found in lower index the same spot in text.
  std::string lower = text.substr(0, 4096);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (contentType.find("html") != std::string::npos || lower.rfind("<!doctype html", 0) == 0 ||
      lower.rfind("<html", 0) == 0) {
    const auto open = lower.find("<title");
    // Each step passes npos along, so a missing "<title", closing '>' or "</title>" yields an
    // empty title.
    const auto start = open == std::string::npos ? open : lower.find('>', open);
    const auto end = start == std::string::npos ? start : lower.find("</title>", start);
    // For "<title>502 Bad Gateway</title>", start is the '>' and the bytes from start+1 up to end
    // are taken from the original-case text.
    std::string title = end == std::string::npos ? std::string() : collapseSpace(text.substr(start + 1, end - start - 1));
    return title.empty() ? "HTML 页面,不是 JSON" : "HTML 页面「" + truncateChars(title, 80) + "」,不是 JSON";
  }
  return truncateChars(text, 200);
}

// The provider's words may quote the key back (some echo the Authorization header).
std::string redactKey(std::string text, const std::string& key) {
  // Keys under four characters are not searched for, since such short strings would match ordinary
  // words.
  if (key.size() < 4) return text;
  // The search resumes just past the three-character "***", so the mask just written is not
  // rescanned.
  for (std::size_t pos = 0; (pos = text.find(key, pos)) != std::string::npos; pos += 3) text.replace(pos, key.size(), "***");
  return text;
}

// choices[0].message.content as text: a string, or the text parts of a list.
std::optional<std::string> replyContent(const nlohmann::json& j) {
  // Every shape check returns nullopt rather than throwing, so a malformed reply becomes the
  // missing-content error.
  if (!j.is_object() || !j.contains("choices") || !j["choices"].is_array() || j["choices"].empty()) return std::nullopt;
  const auto& choice = j["choices"][0];
  if (!choice.is_object() || !choice.contains("message") || !choice["message"].is_object()) return std::nullopt;
  const auto& message = choice["message"];
  if (!message.contains("content")) return std::nullopt;
  const auto& content = message["content"];
  if (content.is_string()) return content.get<std::string>();
  if (content.is_array()) {
    std::string out;
    for (const auto& part : content) {
      if (part.is_object() && part.contains("text") && part["text"].is_string()) out += part["text"].get<std::string>();
    }
    return out;
  }
  // A null content counts as an empty reply, not a failure.
  if (content.is_null()) return std::string();
  return std::nullopt;
}

}  // namespace

std::string openAiChat(const ResolvedProvider& p, const ChatRequest& req, long timeoutSeconds) {
  nlohmann::json body{{"model", p.model}, {"temperature", req.temperature}, {"stream", false}};
  body["messages"] = nlohmann::json::array();
  for (const auto& m : req.messages) body["messages"].push_back({{"role", m.role}, {"content", m.content}});
  // max_tokens is sent only when positive; zero or less leaves the provider's default.
  if (req.maxTokens > 0) body["max_tokens"] = req.maxTokens;
  const std::string payload = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

  std::string base = p.baseUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string url = base + "/chat/completions";

  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) throw ApiError(500, "无法初始化网络请求");
  std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Content-Type: application/json"));
  if (!p.apiKey.empty()) {
    // release hands the list to curl_slist_append and reset takes back the returned head, so
    // ownership stays with the unique_ptr.
    headers.reset(curl_slist_append(headers.release(), ("Authorization: Bearer " + p.apiKey).c_str()));
  }
  std::string reply;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  // POSTFIELDS stores the pointer without copying, so payload must outlive curl_easy_perform,
  // which it does as a local.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, payload.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // NOSIGNAL stops libcurl from using signals for its timeouts, which multi-threaded callers need.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // The overall limit covers the whole transfer; connecting has its own 15-second limit.
  curl_easy_setopt(c, CURLOPT_TIMEOUT, timeoutSeconds);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OPERATION_TIMEDOUT) {
    throw ApiError(504, "LLM provider timeout: " + std::to_string(timeoutSeconds) + " 秒内没有回复");
  }
  if (rc == CURLE_WRITE_ERROR) throw ApiError(502, "provider 的回复超过 8 MB");
  if (rc != CURLE_OK) throw ApiError(502, std::string("无法连接到 provider: ") + curl_easy_strerror(rc));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  const char* type = nullptr;
  curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
  const std::string contentType = type ? type : "";
  // Each failure message is the given prefix plus the described reply, with the key redacted from
  // both.
  auto failure = [&](int serviceStatus, const std::string& what) {
    return ApiError(serviceStatus, redactKey(what + describeReply(reply, contentType), p.apiKey));
  };
  const std::string code = std::to_string(status);
  // 403, not 401: a 401 tells the client its own sign-in has expired, and a wrong model
  // key must not sign the user out.
  if (status == 401 || status == 403) throw failure(403, "provider 返回 " + code + "(API Key 无效或无权限): ");
  if (status == 402) throw failure(402, "provider 返回 402(账户欠费): ");
  if (status == 429) throw failure(429, "provider 返回 429(限流): ");
  if (status == 404) throw failure(502, "provider 返回 404(地址或模型不存在,请检查 base_url 与模型名): ");
  // Any other non-2xx status, including redirects and 5xx, becomes 502.
  if (status < 200 || status >= 300) throw failure(502, "provider 返回 " + code + ": ");
  const auto j = nlohmann::json::parse(reply, nullptr, false);
  if (j.is_discarded()) throw failure(502, "provider 的回复不是 JSON: ");
  if (const auto content = replyContent(j)) return *content;
  throw failure(502, "provider 的回复缺少 choices[0].message.content: ");
}

}  // namespace tessaron::service
