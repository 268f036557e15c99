/*
 * Sends a test to /api/llm/test built from the arguments or the saved settings, and turns any
 * non-success into a message for the user. describeConnectionFailure maps a status found by
 * statusInText, or a network word, to a fixed message. When neither is found it falls back to a
 * message that embeds the raw error.
 */
#include "app/llm/connection_check.h"

#include <sodium.h>

#include <algorithm>

#include "app/core/command_error.h"
#include "app/core/service_client.h"
#include "app/llm/llm_errors.h"
#include "app/llm/mode_fields.h"
#include "app/shell/settings.h"

namespace tessaron::llm {

namespace {

bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// A "word" character in the sense of a regular expression's \b: ASCII letters, digits
// and the underscore; everything else (spaces, punctuation, CJK) is a boundary.
bool isWordChar(unsigned char c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// Lower-cases only A–Z by adding 32, leaving other bytes, UTF-8 included, unchanged, so the listed
// English words match in any case.
bool mentionsNetworkFailure(const std::string& text) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  for (const char* word : {"network", "timeout", "fetch failed", "enotfound", "econnrefused", "econnreset"})
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

}  // namespace

std::optional<int> statusInText(const std::string& text) {
  const auto n = text.size();
  // Checks every three-byte window. A window counts only if all three are digits and neither
  // neighbour is a word character. Example: "HTTP 401: Unauthorized" gives 401, while "1234" gives
  // nothing because each window has a digit neighbour. "099" fails the range check, and scanning
  // continues.
  for (std::size_t i = 0; i + 3 <= n; ++i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    if (!isAsciiDigit(at(i)) || !isAsciiDigit(at(i + 1)) || !isAsciiDigit(at(i + 2))) continue;
    if (i > 0 && isWordChar(at(i - 1))) continue;
    if (i + 3 < n && isWordChar(at(i + 3))) continue;
    const int value = (at(i) - '0') * 100 + (at(i + 1) - '0') * 10 + (at(i + 2) - '0');
    if (value >= 100 && value <= 599) return value;
  }
  return std::nullopt;
}

std::string describeConnectionFailure(const std::string& errorText) {
  if (errorText.empty()) return "测试未通过，原因未知。请检查网络后重试，或联系 Tessaron 客服。";
  const auto status = statusInText(errorText);
  // Status is checked before the network words, so "timeout 504" yields the service-unavailable
  // message.
  if (status == 401 || status == 403)
    return "API Key 无效或权限不足。请检查：\n• key 是否拼写正确(注意前后空格)\n• key 是否已过期或被吊销\n"
           "• 该 provider 账号余额/状态是否正常";
  if (status == 429) return "请求过于频繁(provider 限流)。请稍后再试，或联系 provider 提升配额。";
  if (status == 402) return "provider 账户欠费或需付费升级。请登录 provider 后台充值或更换 API Key。";
  if (status && *status >= 500) return "LLM 服务暂不可用。请稍后再试。";
  if (mentionsNetworkFailure(errorText)) return "无法连接到 provider 服务。请检查网络后重试。";
  return "测试未通过(原始错误：" + errorText + ")。如持续失败，请检查 API Key 有效性或联系 provider 客服。";
}

ConnectionTestResult testLlmConnection(core::Context& ctx, const std::optional<std::string>& apiKey,
                                       const std::optional<std::string>& provider,
                                       const std::optional<std::string>& mode) {
  const Json llm = shell::loadSettings(ctx)["llm"];
  std::optional<std::string> chosenProvider = provider;
  if (!chosenProvider && llm["provider"].is_string()) chosenProvider = llm["provider"].get<std::string>();
  std::string key = apiKey ? *apiKey : (llm["apiKey"].is_string() ? llm["apiKey"].get<std::string>() : std::string());
  // The mode argument overrides the saved mode; only "byok" demands a key, so other modes may send
  // no apiKey.
  const bool byok = (mode ? *mode : llm["mode"].get<std::string>()) == "byok";
  if (byok && key.empty()) return {false, "BYOK 模式但 apiKey 为空"};

  core::ServiceRequest request;
  request.method = "POST";
  request.path = "/api/llm/test";
  Json body = Json::object();
  if (!key.empty()) body["apiKey"] = key;
  if (chosenProvider) body["provider"] = *chosenProvider;
  // Zeroes the local copy once it is in the body; wipeApiKey clears the body's copy on both the
  // success and the failure path.
  sodium_memzero(key.data(), key.size());
  request.json = std::move(body);
  std::string failure;
  try {
    if (!ctx.service) throw llmError(503, "服务未连接");
    const core::ServiceReply reply = ctx.service->request(request);
    const Json answer = reply.json && reply.json->is_object() ? *reply.json : Json::object();
    if (answer.contains("success") && answer["success"] == true) {
      wipeApiKey(*request.json);
      return {true, "连接成功"};
    }
    // A reply with neither success true nor a string error leaves failure empty, which gives the
    // unknown-reason message.
    if (answer.contains("error") && answer["error"].is_string()) failure = answer["error"].get<std::string>();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  wipeApiKey(*request.json);
  return {false, describeConnectionFailure(failure)};
}

}  // namespace tessaron::llm
