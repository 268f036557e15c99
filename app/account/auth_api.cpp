/*
 * Wraps the service's account endpoints (login, register, me, logout) as typed calls over the
 * context's service client, with a 20-second limit on each. Replies are checked before use: token
 * pairs and profiles need non-empty string fields and fail with a plain error naming what is
 * missing. Optional profile fields get defaults instead. Login and register go out without a
 * bearer token, and logout carries the token it is given explicitly.
 */
#include "app/account/auth_api.h"

#include "app/core/command_error.h"
#include "app/core/service_client.h"
#include "app/text/trim.h"

namespace tessaron::account {

namespace {

constexpr std::chrono::seconds kAuthTimeout{20};

// Never returns: core::fail throws, naming the missing item after a fixed prefix.
[[noreturn]] void incomplete(const std::string& what) { core::fail("服务的回复不完整：缺少 " + what); }

std::string requiredText(const Json& body, const char* field) {
  const auto it = body.find(field);
  // A field that is absent, not a string, or an empty string all count as missing.
  if (it == body.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) incomplete(field);
  return it->get<std::string>();
}

core::ServiceRequest authCall(const char* method, const char* path) {
  core::ServiceRequest r;
  r.method = method;
  r.path = path;
  r.timeout = kAuthTimeout;
  return r;
}

}  // namespace

core::ServiceClient& serviceOf(core::Context& ctx) {
  if (ctx.service == nullptr) core::fail("没有配置服务地址");
  return *ctx.service;
}

// A body that is absent or not a JSON object fails before any field is looked at.
TokenPair parseTokenPair(const std::optional<Json>& body) {
  if (!body || !body->is_object()) incomplete("登录令牌");
  return TokenPair{requiredText(*body, "access_token"), requiredText(*body, "refresh_token")};
}

Json parseUserProfile(const std::optional<Json>& body) {
  if (!body || !body->is_object()) incomplete("用户资料");
  const Json& b = *body;
  // The profile always has all five keys. A nickname, admin flag or creation time that is absent
  // or of the wrong type keeps its default (null, false, empty text).
  Json profile{{"id", requiredText(b, "id")}, {"email", requiredText(b, "email")}, {"nickname", nullptr},
               {"is_admin", false}, {"created_at", ""}};
  if (auto it = b.find("nickname"); it != b.end() && it->is_string()) profile["nickname"] = *it;
  if (auto it = b.find("is_admin"); it != b.end() && it->is_boolean()) profile["is_admin"] = *it;
  if (auto it = b.find("created_at"); it != b.end() && it->is_string()) profile["created_at"] = *it;
  return profile;
}

std::string displayName(const Json& profile) {
  const auto nickname = profile.find("nickname");
  if (nickname != profile.end() && nickname->is_string() && !text::isBlank(nickname->get_ref<const std::string&>()))
    return nickname->get<std::string>();
  const std::string email = profile.value("email", std::string());
  return email.substr(0, email.find('@'));
}

TokenPair login(core::Context& ctx, const std::string& email, const std::string& password) {
  auto r = authCall("POST", "/api/auth/login");
  // `noAuth` keeps the client from attaching a stored bearer token, since there is no session yet.
  r.noAuth = true;
  r.json = Json{{"email", email}, {"password", password}};
  return parseTokenPair(serviceOf(ctx).request(r).json);
}

TokenPair registerAccount(core::Context& ctx, const std::string& email, const std::string& password,
                          const std::optional<std::string>& nickname) {
  auto r = authCall("POST", "/api/auth/register");
  r.noAuth = true;
  r.json = Json{{"email", email}, {"password", password}};
  if (nickname) (*r.json)["nickname"] = *nickname;
  return parseTokenPair(serviceOf(ctx).request(r).json);
}

// Unlike login, this call goes out with the client's normal authorisation.
Json me(core::Context& ctx) { return parseUserProfile(serviceOf(ctx).request(authCall("GET", "/api/auth/me")).json); }

void logoutInBackground(core::Context& ctx, const std::optional<std::string>& accessToken) {
  // With no service configured the logout is skipped silently, unlike the other calls, which fail
  // through serviceOf.
  if (ctx.service == nullptr) return;
  auto r = authCall("POST", "/api/auth/logout");
  // Sent with the token held now: the stored one is cleared before this goes out.
  r.noAuth = true;
  if (accessToken) r.headers.emplace_back("Authorization", "Bearer " + *accessToken);
  ctx.service->requestInBackground(std::move(r));
}

}  // namespace tessaron::account
