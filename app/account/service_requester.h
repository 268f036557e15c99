#pragma once
// The core's client of the service (core::ServiceClient): builds the address from the
// base URL, attaches the signed-in bearer token, and turns every answer into the one
// error type screens understand.
//
// A 401 to an authorised request is answered once: with a fresh access token from the
// refresh call when no other request has renewed it meanwhile, else with the token
// that request stored. Refreshes are single-flight: every request whose 401 arrives
// while one runs waits for it and shares its outcome, so a burst of expired requests
// costs the service one refresh. When the refresh fails, or the retry is refused too,
// the tokens are cleared, "session-expired" is published once ({reason:
// "refresh_failed" | "retry_still_401"}) and the caller gets ApiException 401
// "登录已过期，请重新登录".
//
// Thread-safe; one instance per core (it keeps the pending refresh).
#include <future>
#include <mutex>
#include <optional>
#include <string>

#include "app/account/background_queue.h"
#include "app/account/http_client.h"
#include "app/core/command_error.h"
#include "app/core/context.h"
#include "app/core/service_client.h"

namespace tessaron::account {

inline constexpr const char* kSessionExpiredText = "登录已过期，请重新登录";
inline constexpr const char* kNotSignedInText = "未登录";

class ServiceRequester final : public core::ServiceClient {
 public:
  ServiceRequester(core::Context& ctx, HttpClient& http, std::string baseUrl);

  core::ServiceReply request(const core::ServiceRequest& request) override;
  // Runs on this client's own worker; without a limit of its own a request gets 5 s.
  void requestInBackground(core::ServiceRequest request) override;
  // Waits until the requests sent in the background so far are done.
  void drainBackground() { background_.drain(); }
  // True when a new access token was stored (shared by concurrent callers). When the
  // refresh fails the sign-in ends here ("refresh_failed").
  bool tryRefreshAccessToken();
  const std::string& baseUrl() const { return baseUrl_; }

 private:
  HttpResponse send(const HttpRequest& prepared);
  bool refreshOnce();
  // Clears the tokens and publishes "session-expired", once per sign-in.
  void endSignIn(const char* reason);
  [[noreturn]] void expire(const char* reason);

  core::Context& ctx_;
  HttpClient& http_;
  std::string baseUrl_;
  std::mutex refreshMutex_;
  std::optional<std::shared_future<bool>> pendingRefresh_;
  // Last: its worker stops before anything it uses goes away.
  BackgroundQueue background_;
};

// The error a non-success answer becomes: ApiException with the body's string `detail`,
// else "请求失败 (<status>)"; message "[<status>] <detail>".
core::CommandError apiException(int status, const std::optional<Json>& body);
// The parsed JSON of a body; nullopt when empty or not JSON.
std::optional<Json> parseReplyBody(const std::string& body);

}  // namespace tessaron::account
