/*
 * Registers the account endpoints and two helpers that other route files use: requireAccount turns
 * the request's bearer token into an Account through AccountService, and isoTime renders stored
 * epoch seconds as UTC text. Register and login both answer with the same access/refresh token
 * pair. Refresh issues only a new access token, while /me and logout work from the bearer header
 * rather than the body.
 */
#include "api_error.hpp"
#include "routes.hpp"

namespace tessaron::service {
namespace {
constexpr std::size_t kAuthBodyLimit = 16 * 1024;

Json tokenJson(const TokenPair& t) {
  return Json{{"access_token", t.accessToken}, {"refresh_token", t.refreshToken}, {"token_type", "bearer"}};
}
}  // namespace

// Whatever authenticate does with a missing or bad token decides the failure. Every protected
// route calls this first, and some call it only for that check.
Account requireAccount(ServiceContext& ctx, const HttpRequest& req) {
  return ctx.accounts->authenticate(bearerToken(req.raw));
}

// Formats epoch seconds as UTC ISO 8601 with a Z suffix; for example, 0 gives
// 1970-01-01T00:00:00Z. The 32-byte buffer leaves room for the 20-character result.
std::string isoTime(std::int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

void registerAuthRoutes(Router& r, ServiceContext& ctx) {
  r.post("/api/auth/register", kAuthBodyLimit, [&ctx](const HttpRequest& req, httplib::Response& res) {
    const Json body = parseJsonObject(req.body);
    const auto pair = ctx.accounts->registerAccount(requireString(body, "email", 320),
                                                    requireString(body, "password", 1024),
                                                    optionalString(body, "nickname", 512));
    sendJson(res, 200, tokenJson(pair));
  });

  r.post("/api/auth/login", kAuthBodyLimit, [&ctx](const HttpRequest& req, httplib::Response& res) {
    const Json body = parseJsonObject(req.body);
    const auto pair = ctx.accounts->login(requireString(body, "email", 320), requireString(body, "password", 1024),
                                          req.raw.remote_addr);
    sendJson(res, 200, tokenJson(pair));
  });

  r.post("/api/auth/refresh", kAuthBodyLimit, [&ctx](const HttpRequest& req, httplib::Response& res) {
    const Json body = parseJsonObject(req.body);
    const std::string access = ctx.accounts->refresh(requireString(body, "refresh_token", 512));
    sendJson(res, 200, Json{{"access_token", access}, {"token_type", "bearer"}});
  });

  r.get("/api/auth/me", [&ctx](const HttpRequest& req, httplib::Response& res) {
    const Account a = requireAccount(ctx, req);
    Json me{{"id", a.id}, {"email", a.email}, {"is_admin", a.isAdmin}, {"created_at", isoTime(a.createdAt)}};
    // An empty nickname is sent as JSON null, not as an empty string.
    me["nickname"] = a.nickname.empty() ? Json(nullptr) : Json(a.nickname);
    sendJson(res, 200, me);
  });

  r.post("/api/auth/logout", kAuthBodyLimit, [&ctx](const HttpRequest& req, httplib::Response& res) {
    // The body is never read here; only the bearer token names the session to end.
    ctx.accounts->logout(bearerToken(req.raw));
    sendJson(res, 200, Json{{"ok", true}});
  });
}

}  // namespace tessaron::service
