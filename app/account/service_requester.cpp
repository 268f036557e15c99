/*
 * Turns core service requests into HTTP calls, and turns their answers into replies or
 * CommandErrors. request builds the address, the Accept and Content-Type headers, a multipart or
 * JSON body and the bearer header. A 401 on an authorised call is retried once: either with a
 * token another request stored after this one read its own, or with one obtained by
 * tryRefreshAccessToken. refreshMutex_ and pendingRefresh_ let the first caller run refreshOnce
 * while later callers wait on its shared future and get the same result. When no token is obtained
 * or the retry is refused, expire ends the sign-in through endSignIn and throws.
 */
#include "app/account/service_requester.h"

#include "app/account/service_url.h"
#include "app/account/token_store.h"
#include "app/core/command_error.h"
#include "app/core/event_bus.h"
#include "app/core/events.h"
#include "app/core/log.h"
#include "app/core/random.h"

namespace tessaron::account {

namespace {

// The refresh is a small exchange: a service that does not answer it within this time
// is treated like one that refused it.
constexpr std::chrono::seconds kRefreshTimeout{20};

bool isSuccess(int status) { return status >= 200 && status < 300; }

// Each of the 12 random bytes becomes two lowercase hex digits, high nibble first, so the boundary
// is the fixed prefix plus 24 digits; for example, a byte 0xA3 adds "a3".
std::string multipartBoundary(core::Random& random) {
  std::uint8_t bytes[12];
  random.fill(bytes, sizeof bytes);
  static const char* hex = "0123456789abcdef";
  std::string out = "----tessaron-";
  for (auto b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

// Every part opens with "--", the boundary and a Content-Disposition line. The filename and a
// Content-Type line appear only for parts with a file name, and the type falls back to
// application/octet-stream when empty. A blank line separates the headers from the value, and the
// final delimiter ends with "--".
std::string multipartBody(const std::vector<core::FormPart>& parts, const std::string& boundary) {
  std::string body;
  for (const auto& part : parts) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + part.name + "\"";
    if (part.fileName) body += "; filename=\"" + *part.fileName + "\"";
    body += "\r\n";
    if (part.fileName) body += "Content-Type: " + (part.contentType.empty() ? std::string("application/octet-stream") : part.contentType) + "\r\n";
    body += "\r\n" + part.value + "\r\n";
  }
  body += "--" + boundary + "--\r\n";
  return body;
}

core::CommandError networkError(const std::string& baseUrl, const std::string& why) {
  return core::CommandError("NetworkError", "无法连接到服务（" + baseUrl + "）：" + why);
}

}  // namespace

// The third argument turns off exceptions, so text that is not JSON yields a discarded value,
// which becomes nullopt instead of an error.
std::optional<Json> parseReplyBody(const std::string& body) {
  if (body.empty()) return std::nullopt;
  Json parsed = Json::parse(body, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

// Only a string detail in an object body is shown. A list detail, as in a 422 answer, or a
// non-JSON page falls back to the generic text: status 422 gives "[422] 请求失败 (422)". The status
// and the detail also travel as fields of the error.
core::CommandError apiException(int status, const std::optional<Json>& body) {
  std::string detail = "请求失败 (" + std::to_string(status) + ")";
  if (body && body->is_object()) {
    const auto it = body->find("detail");
    if (it != body->end() && it->is_string()) detail = it->get<std::string>();
  }
  return core::CommandError("ApiException", "[" + std::to_string(status) + "] " + detail, status, Json(detail));
}

ServiceRequester::ServiceRequester(core::Context& ctx, HttpClient& http, std::string baseUrl)
    : ctx_(ctx), http_(http), baseUrl_(std::move(baseUrl)) {}

// Only NetworkFailure is translated to a NetworkError; any other exception from the client passes
// through unchanged.
HttpResponse ServiceRequester::send(const HttpRequest& prepared) {
  try {
    return http_.send(prepared);
  } catch (const NetworkFailure& e) {
    throw networkError(baseUrl_, e.what());
  }
}

core::ServiceReply ServiceRequester::request(const core::ServiceRequest& request) {
  HttpRequest prepared;
  prepared.method = request.method.empty() ? "GET" : request.method;
  prepared.url = buildServiceUrl(baseUrl_, request.path, request.query);
  prepared.timeout = request.timeout;
  // The defaults are set before the caller's headers, which setHeader then applies; the tests show
  // a caller's "accept" replacing this Accept.
  prepared.headers.emplace_back("Accept", request.blob ? "image/*" : "application/json");
  // A form wins over JSON, and a null JSON value sends neither a body nor a Content-Type.
  if (request.form) {
    const std::string boundary = multipartBoundary(ctx_.random);
    prepared.body = multipartBody(*request.form, boundary);
    prepared.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
  } else if (request.json && !request.json->is_null()) {
    // Compact output with non-ASCII kept as UTF-8; the replace handler substitutes invalid UTF-8
    // instead of letting dump throw.
    prepared.body = request.json->dump(-1, ' ', false, Json::error_handler_t::replace);
    prepared.headers.emplace_back("Content-Type", "application/json");
  }
  for (const auto& [name, value] : request.headers) setHeader(prepared.headers, name, value);

  // The token is read now, before anything waits, so a request that starts while a
  // refresh runs still goes out with the token it saw.
  std::optional<std::string> sentToken;
  if (!request.noAuth) {
    sentToken = getAccessToken(ctx_);
    if (sentToken) setHeader(prepared.headers, "Authorization", "Bearer " + *sentToken);
  }

  HttpResponse response = send(prepared);
  if (response.status == 401) {
    // When there is no current token, or the call is noAuth, a 401 is reported as not signed in
    // and no refresh is tried.
    const auto current = request.noAuth ? std::nullopt : getAccessToken(ctx_);
    if (!current) throw apiException(401, Json{{"detail", kNotSignedInText}});
    // Another request may have renewed the token since this one was sent; its 401 is
    // then answered with that token instead of a second refresh.
    std::optional<std::string> retryToken;
    // Differing tokens mean a refresh finished after this request read its token, so the stored
    // token is reused.
    if (sentToken && *current != *sentToken) {
      retryToken = current;
    } else if (tryRefreshAccessToken()) {
      retryToken = getAccessToken(ctx_);
    }
    // expire never returns, so the dereference below runs only when a token exists.
    if (!retryToken) expire("refresh_failed");
    setHeader(prepared.headers, "Authorization", "Bearer " + *retryToken);
    response = send(prepared);
    if (response.status == 401) expire("retry_still_401");
  }

  core::ServiceReply reply;
  reply.status = response.status;
  reply.contentType = response.contentType;
  // Bytes are returned only for a successful blob request. A failed blob request falls through to
  // JSON error parsing, so its detail is shown.
  if (request.blob && isSuccess(response.status)) {
    reply.bytes.assign(response.body.begin(), response.body.end());
    return reply;
  }
  if (response.status == 204) return reply;
  // A successful body that is empty or not JSON leaves json empty without raising an error.
  reply.json = parseReplyBody(response.body);
  if (!isSuccess(response.status)) throw apiException(response.status, reply.json);
  return reply;
}

void ServiceRequester::requestInBackground(core::ServiceRequest request) {
  // A zero timeout means the caller set none, so background calls then get 5 seconds.
  if (request.timeout.count() == 0) request.timeout = std::chrono::seconds(5);
  // The reply is discarded; the lambda owns the moved request.
  background_.post([this, request = std::move(request)] { (void)this->request(request); });
}

void ServiceRequester::endSignIn(const char* reason) {
  // Several requests of one burst end here; the sign-in ends once.
  if (clearTokens(ctx_)) {
    core::logWarning(std::string("[auth] the sign-in could not be renewed (") + reason + ")");
    ctx_.events.publish(core::kSessionExpired, Json{{"reason", reason}});
  }
}

void ServiceRequester::expire(const char* reason) {
  endSignIn(reason);
  throw apiException(401, Json{{"detail", kSessionExpiredText}});
}

bool ServiceRequester::tryRefreshAccessToken() {
  // Under the lock, the first caller installs its promise's shared future and becomes leader;
  // callers arriving while it is set take the same future.
  std::shared_future<bool> pending;
  std::promise<bool> mine;
  bool leader = false;
  {
    std::lock_guard lock(refreshMutex_);
    if (pendingRefresh_) {
      pending = *pendingRefresh_;
    } else {
      pending = mine.get_future().share();
      pendingRefresh_ = pending;
      leader = true;
    }
  }
  // Followers block until the leader sets the value, then return the same result, true or false.
  if (!leader) return pending.get();
  bool ok = false;
  // Every exception from refreshOnce counts as failure, so the promise is always fulfilled and
  // waiters never receive broken_promise.
  try {
    ok = refreshOnce();
  } catch (...) {
    ok = false;
  }
  // The sign-in ends before the attempt does: a 401 arriving in between must not find
  // the old tokens and start a second refresh.
  if (!ok) endSignIn("refresh_failed");
  {
    // The attempt is over: the next 401 starts a new one.
    std::lock_guard lock(refreshMutex_);
    pendingRefresh_.reset();
  }
  // Waiters wake only now, after the tokens were stored or cleared, so a follower's retry reads
  // the outcome's token.
  mine.set_value(ok);
  return ok;
}

bool ServiceRequester::refreshOnce() {
  // Without a stored refresh token nothing is sent, and the leader then ends the sign-in.
  const auto refresh = getRefreshToken(ctx_);
  if (!refresh) return false;
  HttpRequest call;
  call.method = "POST";
  call.url = buildServiceUrl(baseUrl_, "/api/auth/refresh");
  call.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
  call.body = Json{{"refresh_token", *refresh}}.dump();
  call.timeout = kRefreshTimeout;
  HttpResponse response;
  try {
    response = http_.send(call);
  } catch (const NetworkFailure& e) {
    core::logWarning(std::string("[auth] token refresh failed: ") + e.what());
    return false;
  }
  // A non-2xx status, a body that is not a JSON object, or an access_token that is missing, not a
  // string or empty all count as a failed refresh.
  if (!isSuccess(response.status)) return false;
  const auto body = parseReplyBody(response.body);
  if (!body || !body->is_object()) return false;
  const auto it = body->find("access_token");
  if (it == body->end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return false;
  // The refresh token that was sent stays; one in the answer is not used.
  setTokens(ctx_, it->get<std::string>(), *refresh);
  return true;
}

}  // namespace tessaron::account
