// The request rules of the service client, against a scripted HTTP seam: addresses,
// headers and bodies, how answers become values or errors, and the one refresh that
// answers a 401.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "app/account/service_requester.h"
#include "app/account/service_url.h"
#include "app/account/token_store.h"
#include "app/api/runtime_for_tests.h"
#include "app/core/command_error.h"
#include "app/core/event_bus.h"
#include "app/core/events.h"
#include "app/keys/keys_commands.h"
#include "app/keys/memory_credential_store.h"

namespace tessaron::account {
namespace {

// Answers each request with the handler's reply and records what was sent.
class ScriptedHttp final : public HttpClient {
 public:
  // Each test sets this before making requests. It is called outside the lock, so a handler may
  // sleep while other threads record their requests.
  std::function<HttpResponse(const HttpRequest&)> handler;
  HttpResponse send(const HttpRequest& request) override {
    {
      std::lock_guard lock(mutex);
      sent.push_back(request);
    }
    return handler(request);
  }
  // Returns a copy taken under the lock, since other threads may still be recording requests.
  std::vector<HttpRequest> requests() {
    std::lock_guard lock(mutex);
    return sent;
  }
  // Counts recorded requests whose URL ends with the suffix; the tests use it to count refresh
  // calls.
  int countPath(const std::string& suffix) {
    int n = 0;
    for (const auto& r : requests()) n += r.url.ends_with(suffix) ? 1 : 0;
    return n;
  }
  std::mutex mutex;
  std::vector<HttpRequest> sent;
};

HttpResponse json(int status, const std::string& body) { return {status, "application/json", body}; }

class Requests : public ::testing::Test {
 protected:
  // Records the reason of each session-expired event, under a lock because events can be published
  // from request threads.
  Requests() : runtime_(options()), ctx_(runtime_.context()) {
    ctx_.events.subscribe([this](const std::string& name, const Json& payload) {
      if (name == core::kSessionExpired) {
        std::lock_guard lock(eventsMutex_);
        expired_.push_back(payload["reason"].get<std::string>());
      }
    });
  }
  // Points the runtime at the in-memory credential store and the scripted client. The base URL's
  // trailing "/" checks that one slash is dropped.
  api::RuntimeOptions options() {
    api::RuntimeOptions o = api::testing::inMemoryOptions(&store_);
    o.http = &http_;
    o.serviceUrl = "http://svc.test/";
    return o;
  }
  core::ServiceReply call(core::ServiceRequest r) { return ctx_.service->request(r); }
  core::ServiceReply get(const std::string& path) {
    core::ServiceRequest r;
    r.path = path;
    return call(r);
  }
  std::vector<std::string> expired() {
    std::lock_guard lock(eventsMutex_);
    return expired_;
  }
  std::optional<std::string> stored(const char* entry) { return store_.get(keys::kCredentialService, entry); }

  // store_ and http_ are declared before runtime_, so both are constructed when options() hands
  // their addresses to it.
  keys::MemoryCredentialStore store_{keys::MemoryCredentialStore::ForTests{}};
  ScriptedHttp http_;
  api::Runtime runtime_;
  core::Context& ctx_;
  std::mutex eventsMutex_;
  std::vector<std::string> expired_;
};

// A base ending in "//" loses only one slash, and empty query values are dropped. "x y&z" becomes
// "x%20y%26z". A path already holding "?" continues with "&", and non-ASCII values are
// percent-encoded as UTF-8 bytes.
TEST(ServiceUrl, Cases) {
  struct Case {
    std::string base, path;
    std::vector<std::pair<std::string, std::string>> query;
    std::string want;
  } cases[] = {
      {"http://h:1/", "/api/x", {}, "http://h:1/api/x"},
      {"http://h:1", "api/x", {}, "http://h:1/api/x"},
      {"http://h:1//", "/api/x", {}, "http://h:1//api/x"},  // one trailing "/" only
      {"http://h", "/q", {{"a", "1"}, {"empty", ""}, {"b", "x y&z"}}, "http://h/q?a=1&b=x%20y%26z"},
      {"http://h", "/q", {{"empty", ""}}, "http://h/q"},
      {"http://h", "/q?x=1", {{"id", "中"}}, "http://h/q?x=1&id=%E4%B8%AD"},
  };
  for (const auto& c : cases) EXPECT_EQ(buildServiceUrl(c.base, c.path, c.query), c.want) << c.path;
}

// Three calls, one per body kind: JSON with a token, a blob with a caller's Accept, and a noAuth
// multipart form.
TEST_F(Requests, HeadersAndBodies) {
  http_.handler = [](const HttpRequest&) { return json(200, "{}"); };
  setTokens(ctx_, "acc-1", "ref-1");

  core::ServiceRequest withJson;
  withJson.method = "POST";
  withJson.path = "/api/a";
  withJson.json = Json{{"k", "中文"}};
  call(withJson);
  core::ServiceRequest blob;
  blob.path = "/api/img";
  blob.blob = true;
  blob.headers = {{"accept", "image/png"}};  // a caller's header replaces the default, whatever its case
  call(blob);
  core::ServiceRequest form;
  form.method = "POST";
  form.path = "/api/upload";
  form.noAuth = true;
  // The first part has no file name, so it gets neither a filename nor a Content-Type line.
  form.form = std::vector<core::FormPart>{{"note", "hello", std::nullopt, ""}, {"file", "BYTES", "a.png", "image/png"}};
  call(form);

  const auto sent = http_.requests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].url, "http://svc.test/api/a");
  EXPECT_EQ(headerValue(sent[0].headers, "Accept"), "application/json");
  EXPECT_EQ(headerValue(sent[0].headers, "Content-Type"), "application/json");
  EXPECT_EQ(headerValue(sent[0].headers, "Authorization"), "Bearer acc-1");
  EXPECT_EQ(Json::parse(sent[0].body), (Json{{"k", "中文"}}));
  EXPECT_EQ(headerValue(sent[1].headers, "Accept"), "image/png");
  // A request with no method defaults to GET, and one without a form or JSON has an empty body.
  EXPECT_EQ(sent[1].method, "GET");
  EXPECT_EQ(sent[1].body, "");
  // noAuth leaves out Authorization even though tokens are stored.
  EXPECT_EQ(headerValue(sent[2].headers, "Authorization"), "");
  const std::string type = headerValue(sent[2].headers, "Content-Type");
  // rfind with position 0 is a prefix test. The boundary is random, so it is read back from the
  // header.
  ASSERT_EQ(type.rfind("multipart/form-data; boundary=", 0), 0u) << type;
  const std::string boundary = type.substr(type.find('=') + 1);
  EXPECT_NE(sent[2].body.find("--" + boundary + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n"),
            std::string::npos);
  EXPECT_NE(sent[2].body.find("name=\"file\"; filename=\"a.png\"\r\nContent-Type: image/png\r\n\r\nBYTES\r\n"),
            std::string::npos);
  EXPECT_TRUE(sent[2].body.ends_with("--" + boundary + "--\r\n"));
}

// Each answer goes through a plain or a blob request. An expected error checks the name, message
// and status; an expected value checks the parsed JSON.
TEST_F(Requests, AnswersBecomeValuesOrErrors) {
  struct Case {
    const char* name;
    HttpResponse answer;
    bool blob;
    std::optional<Json> value;  // expected JSON value on success
    std::optional<std::string> error;  // expected message of the ApiException
  } cases[] = {
      {"object", json(200, R"({"a":1})"), false, Json{{"a", 1}}, std::nullopt},
      {"204", {204, "", ""}, false, std::nullopt, std::nullopt},
      {"success that is not JSON", {200, "text/html", "<html>"}, false, std::nullopt, std::nullopt},
      {"empty success", {200, "application/json", ""}, false, std::nullopt, std::nullopt},
      {"detail text", json(409, R"({"detail":"该邮箱已注册，请直接登录"})"), false, std::nullopt, "[409] 该邮箱已注册，请直接登录"},
      {"detail list", json(422, R"({"detail":[{"msg":"x"}]})"), false, std::nullopt, "[422] 请求失败 (422)"},
      {"5xx with a page", {502, "text/html", "<h1>Bad gateway</h1>"}, false, std::nullopt, "[502] 请求失败 (502)"},
      {"malformed JSON error", json(500, R"({"detail": "half)"), false, std::nullopt, "[500] 请求失败 (500)"},
      {"blob error", json(415, R"({"detail":"不支持的图片格式"})"), true, std::nullopt, "[415] 不支持的图片格式"},
  };
  for (const auto& c : cases) {
    // The handler holds c by reference, which stays valid for the request made in this iteration.
    http_.handler = [&](const HttpRequest&) { return c.answer; };
    core::ServiceRequest r;
    r.path = "/api/x";
    r.blob = c.blob;
    try {
      const auto reply = call(r);
      EXPECT_FALSE(c.error) << c.name << ": expected an error";
      EXPECT_EQ(reply.json, c.value) << c.name;
    } catch (const core::CommandError& e) {
      ASSERT_TRUE(c.error) << c.name << ": unexpected " << e.what();
      EXPECT_EQ(e.name(), "ApiException") << c.name;
      EXPECT_EQ(e.what(), *c.error) << c.name;
      EXPECT_EQ(e.status(), c.answer.status) << c.name;
    }
  }
  // Six raw bytes, one of them zero, must come back unchanged in bytes for a successful blob.
  http_.handler = [](const HttpRequest&) { return HttpResponse{200, "image/png", std::string("\x89PNG\0\1", 6)}; };
  core::ServiceRequest r;
  r.path = "/api/img";
  r.blob = true;
  EXPECT_EQ(call(r).bytes, (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 0, 1}));
}

// The handler throws as the client would when no connection is made, and the message must carry
// the configured base URL.
TEST_F(Requests, UnreachableServiceIsANetworkError) {
  http_.handler = [](const HttpRequest&) -> HttpResponse { throw NetworkFailure("Couldn't connect to server"); };
  try {
    get("/api/auth/me");
    FAIL() << "no error";
  } catch (const core::CommandError& e) {
    EXPECT_EQ(e.name(), "NetworkError");
    EXPECT_STREQ(e.what(), "无法连接到服务（http://svc.test/）：Couldn't connect to server");
  }
}

// The first pass runs signed out, the second signed in but noAuth. In both, the service's own 401
// detail is replaced by the not-signed-in text.
TEST_F(Requests, A401WithoutTokenOrOnANoAuthCallIsNotSignedIn) {
  http_.handler = [](const HttpRequest&) { return json(401, R"({"detail":"邮箱或密码错误"})"); };
  for (bool signedIn : {false, true}) {
    if (signedIn) setTokens(ctx_, "acc", "ref");
    core::ServiceRequest r;
    r.method = "POST";
    r.path = "/api/auth/login";
    r.noAuth = signedIn;  // signed out: any call; signed in: a noAuth call
    try {
      call(r);
      FAIL() << "no error";
    } catch (const core::CommandError& e) {
      EXPECT_STREQ(e.what(), "[401] 未登录");
    }
  }
  // No refresh was attempted, no event was published and the stored token survives.
  EXPECT_EQ(http_.countPath("/api/auth/refresh"), 0);
  EXPECT_TRUE(expired().empty());
  EXPECT_EQ(getAccessToken(ctx_), "acc");
}

// Each case answers the first request with 401 on acc-1; then the refresh answer or the retry
// status decides the result.
TEST_F(Requests, RefreshOutcomes) {
  struct Case {
    const char* name;
    HttpResponse refreshAnswer;
    int retryStatus;           // the answer to the retried request
    std::optional<std::string> expiredReason;
  } cases[] = {
      {"refreshed, retry answered", json(200, R"({"access_token":"acc-2","refresh_token":"ignored"})"), 200, std::nullopt},
      {"refresh refused", json(401, R"({"detail":"invalid"})"), 200, "refresh_failed"},
      {"refresh without a token", json(200, R"({"token_type":"bearer"})"), 200, "refresh_failed"},
      {"refresh not JSON", {200, "text/plain", "ok"}, 200, "refresh_failed"},
      {"retry refused again", json(200, R"({"access_token":"acc-2"})"), 401, "retry_still_401"},
  };
  for (const auto& c : cases) {
    // Tokens and recorded events are reset each time, because the failing cases clear the tokens
    // and record an event.
    setTokens(ctx_, "acc-1", "ref-1");
    expired_.clear();
    // The refresh call must carry no Authorization and must send the stored refresh token.
    // Requests with the old token get 401, and any other request gets the case's retry status.
    http_.handler = [&](const HttpRequest& r) {
      if (r.url.ends_with("/api/auth/refresh")) {
        EXPECT_EQ(headerValue(r.headers, "Authorization"), "") << c.name;
        EXPECT_EQ(Json::parse(r.body), (Json{{"refresh_token", "ref-1"}})) << c.name;
        return c.refreshAnswer;
      }
      const auto auth = headerValue(r.headers, "Authorization");
      if (auth == "Bearer acc-1") return json(401, "{}");
      return c.retryStatus == 200 ? json(200, R"({"ok":true})") : json(c.retryStatus, "{}");
    };
    try {
      const auto reply = get("/api/thing");
      EXPECT_FALSE(c.expiredReason) << c.name;
      EXPECT_EQ(reply.json, (Json{{"ok", true}})) << c.name;
      EXPECT_EQ(getAccessToken(ctx_), "acc-2") << c.name;
      EXPECT_EQ(stored(kAccessTokenEntry), "acc-2") << c.name;
      EXPECT_EQ(stored(kRefreshTokenEntry), "ref-1") << c.name << ": the refresh token sent stays";
    } catch (const core::CommandError& e) {
      ASSERT_TRUE(c.expiredReason) << c.name << ": " << e.what();
      EXPECT_STREQ(e.what(), "[401] 登录已过期，请重新登录") << c.name;
      EXPECT_EQ(expired(), std::vector<std::string>{*c.expiredReason}) << c.name;
      // A failure must leave the user signed out and nothing in the credential store.
      EXPECT_FALSE(isSignedIn(ctx_)) << c.name;
      EXPECT_EQ(stored(kAccessTokenEntry), std::nullopt) << c.name;
      EXPECT_EQ(stored(kRefreshTokenEntry), std::nullopt) << c.name;
    }
  }
}

// Requests whose 401 arrives while a refresh runs wait for it; one whose 401 arrives
// after it ended is answered with the renewed token. Either way: one refresh.
TEST_F(Requests, ConcurrentExpiredRequestsShareOneRefresh) {
  setTokens(ctx_, "old", "ref");
  std::atomic<int> refreshing{0};
  std::atomic<int> expiredAnswers{0};
  http_.handler = [&](const HttpRequest& r) {
    if (r.url.ends_with("/api/auth/refresh")) {
      ++refreshing;
      // The 100 ms delay keeps the refresh running while the undelayed 401s arrive and join it.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return json(200, R"({"access_token":"new"})");
    }
    if (headerValue(r.headers, "Authorization") == "Bearer new") return json(200, "{}");
    // Half of the 401s arrive while the refresh runs, half after it has ended.
    if (expiredAnswers++ % 2 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return json(401, "{}");
  };
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      try {
        get("/api/x");
        ++ok;
      } catch (const std::exception&) {
      }
    });
  for (auto& t : threads) t.join();
  // All eight succeed, one refresh ran and no session-expired event was published.
  EXPECT_EQ(ok.load(), 8);
  EXPECT_EQ(refreshing.load(), 1);
  EXPECT_TRUE(expired().empty());
}

// A refresh that fails in the middle of a burst ends the sign-in once, and every
// request of the burst gets a defined error.
TEST_F(Requests, AFailedRefreshInABurstEndsTheSignInOnce) {
  setTokens(ctx_, "old", "ref");
  http_.handler = [&](const HttpRequest& r) {
    if (r.url.ends_with("/api/auth/refresh")) {
      // The delay lets several 401s join the refresh before it fails.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return json(401, R"({"detail":"会话已失效"})");
    }
    return json(401, "{}");
  };
  std::vector<std::thread> threads;
  std::mutex m;
  std::vector<std::string> messages;
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&] {
      try {
        get("/api/x");
      } catch (const core::CommandError& e) {
        std::lock_guard lock(m);
        messages.push_back(e.what());
      }
    });
  for (auto& t : threads) t.join();
  ASSERT_EQ(messages.size(), 6u);
  // Requests that joined the refresh get the session-expired text. A request whose 401 arrives
  // after the tokens were cleared finds no current token and gets the not-signed-in text.
  for (const auto& msg : messages) EXPECT_TRUE(msg == "[401] 登录已过期，请重新登录" || msg == "[401] 未登录") << msg;
  // Only the refresh leader ends the sign-in, so exactly one event is expected.
  EXPECT_EQ(expired(), std::vector<std::string>{"refresh_failed"});
  EXPECT_FALSE(isSignedIn(ctx_));
}

}  // namespace
}  // namespace tessaron::account
