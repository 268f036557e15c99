// The account against the real service over loopback HTTP: registration and sign-in
// with their refusals, the shared refresh under a burst of expired requests, where the
// secrets end up, usage counts and sign-out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "app/account/sign_in.h"
#include "app/account/test_service.h"
#include "app/account/token_store.h"
#include "app/core/command_error.h"
#include "app/core/event_bus.h"
#include "app/core/events.h"
#include "app/fs/key_value_store.h"
#include "app/fs/library_location.h"
#include "app/keys/account_keys.h"
#include "app/keys/keys_commands.h"

namespace tessaron::account {
namespace {

using testing::ClientFixture;

#define REQUIRE_SERVICE() \
  if (!testing::TestService::available()) GTEST_SKIP() << "tessaron-service was not built"

// Runs `f` and returns the CommandError it throws. When nothing is thrown it returns an error
// named "none", so a check on the name fails with a readable value.
core::CommandError errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const core::CommandError& e) {
    return e;
  }
  return core::CommandError("none", "no error was thrown");
}

// Reads a whole file as raw bytes so the secret search also covers binary content.
std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(AccountService, RegisterSignInAndTheirRefusals) {
  REQUIRE_SERVICE();
  ClientFixture f;
  f.signUp("li@example.com");
  EXPECT_TRUE(isSignedIn(f.ctx()));
  EXPECT_TRUE(f.credentials().get(keys::kCredentialService, kAccessTokenEntry));
  EXPECT_EQ(f.invoke("shell.startUp")["state"], "storage");
  EXPECT_EQ(f.invoke("shell.getUser")["email"], "li@example.com");
  EXPECT_EQ(f.invoke("shell.getUser")["displayName"], "li");

  const auto taken = errorOf([&] { f.signUp("li@example.com"); });
  EXPECT_EQ(taken.name(), "ApiException");
  EXPECT_EQ(taken.detail(), Json("该邮箱已注册，请直接登录"));

  // "abcdefgh1234" has the required 12 characters but only two classes (lower case and digits), so
  // the command is refused locally as a ValidationError.
  const auto refused = errorOf([&] { f.invoke("account.signUp", {{"email", "x@example.com"}, {"password", "abcdefgh1234"},
                                                                  {"confirmPassword", "abcdefgh1234"}, {"consent", true}}); });
  EXPECT_EQ(refused.name(), "ValidationError");
  EXPECT_STREQ(refused.what(), "密码需包含至少 3 类字符：大写字母、小写字母、数字、特殊字符");

  // The tokens are cleared first so that the isSignedIn check after the wrong password reflects
  // only that failed attempt.
  clearTokens(f.ctx());
  const auto wrong = errorOf([&] { f.invoke("account.signIn", {{"email", "li@example.com"}, {"password", "Wrong-Password-1"}}); });
  EXPECT_EQ(wrong.name(), "ApiException");
  EXPECT_EQ(wrong.detail(), Json("未登录"));
  EXPECT_FALSE(isSignedIn(f.ctx()));

  // The e-mail is padded with spaces and still signs in, so surrounding blanks are not part of the
  // address.
  EXPECT_EQ(f.invoke("account.signIn", {{"email", "  li@example.com "}, {"password", ClientFixture::kPassword}})["remembered"], true);
  EXPECT_TRUE(isSignedIn(f.ctx()));
}

TEST(AccountService, TwentyConcurrentExpiredCommandsCauseOneRefresh) {
  REQUIRE_SERVICE();
  ClientFixture f(20);
  f.signUp("burst@example.com");
  ASSERT_EQ(f.invoke("shell.startUp")["state"], "storage");
  // Every access token of the account is made stale, and the counters are reset so that only the
  // burst below is counted.
  f.service().expireAccessTokens("burst@example.com");
  f.service().resetCounts();

  std::vector<std::future<Json>> calls;
  // Twenty refreshUser commands are submitted at once. Each one meets a 401, yet all of them must
  // share a single refresh.
  for (int i = 0; i < 20; ++i) calls.push_back(f.runtime().submit("shell.refreshUser", Json::object()));
  for (auto& c : calls) EXPECT_EQ(c.get()["email"], "burst@example.com");
  EXPECT_EQ(f.service().requestCount("POST /api/auth/refresh"), 1);
  // Each expired request was answered 401 and then sent again.
  EXPECT_GT(f.service().requestCount("GET /api/auth/me"), 20);
  EXPECT_TRUE(isSignedIn(f.ctx()));
}

TEST(AccountService, ARefreshFailingInABurstEndsTheSignInOnce) {
  REQUIRE_SERVICE();
  ClientFixture f(20);
  std::atomic<int> expiredEvents{0};
  f.ctx().events.subscribe([&](const std::string& name, const Json&) { expiredEvents += name == core::kSessionExpired; });
  f.signUp("gone@example.com");
  ASSERT_EQ(f.invoke("shell.startUp")["state"], "storage");
  // The session is revoked on the service: its refresh token no longer works.
  const auto token = getAccessToken(f.ctx());
  f.service().expireAccessTokens("gone@example.com");
  CurlHttpClient http;
  // Logging out on the service with the current access token revokes the session, so the refresh
  // the burst triggers is refused.
  ASSERT_EQ(http.send({"POST", f.service().url() + "/api/auth/logout", {{"Authorization", "Bearer " + *token}}, "", {}}).status, 200);
  f.service().resetCounts();

  std::vector<std::future<Json>> calls;
  for (int i = 0; i < 20; ++i) calls.push_back(f.runtime().submit("shell.refreshUser", Json::object()));
  for (auto& c : calls) {
    const auto e = errorOf([&] { c.get(); });
    EXPECT_EQ(e.status(), 401) << e.what();
    // Every call must fail with status 401, carrying one of the two service texts.
    EXPECT_TRUE(std::string(e.what()) == "[401] 登录已过期，请重新登录" || std::string(e.what()) == "[401] 未登录") << e.what();
  }
  EXPECT_EQ(f.service().requestCount("POST /api/auth/refresh"), 1);
  // The failed shared refresh must end the sign-in exactly once: a single session-expired event,
  // no stored refresh token, the boot state back at login and no current account.
  EXPECT_EQ(expiredEvents.load(), 1);
  EXPECT_FALSE(isSignedIn(f.ctx()));
  EXPECT_FALSE(f.credentials().get(keys::kCredentialService, kRefreshTokenEntry));
  EXPECT_EQ(f.invoke("shell.getBootState")["state"], "login");
  EXPECT_EQ(f.ctx().location.currentAccountId(), std::nullopt);
}

// Tokens and the password never rest in the data folder (library, key-value store and
// its journal) and never reach a log line.
TEST(AccountService, SecretsStayInTheCredentialStore) {
  REQUIRE_SERVICE();
  ClientFixture f;
  // The password plus every token seen after sign-up, after the second sign-in and after the
  // refresh: seven secrets when all six tokens are present.
  std::vector<std::string> secrets = {ClientFixture::kPassword};
  auto remember = [&] {
    for (const char* entry : {kAccessTokenEntry, kRefreshTokenEntry})
      if (auto t = f.credentials().get(keys::kCredentialService, entry)) secrets.push_back(*t);
  };
  f.signUp("secret@example.com");
  remember();
  f.invoke("shell.startUp");
  f.invoke("account.signOut", {{"wipeLocalData", false}});
  f.invoke("account.signIn", {{"email", "secret@example.com"}, {"password", ClientFixture::kPassword}});
  remember();
  const Json run = f.invoke("shell.startUp");
  f.invoke("shell.continueStartUp", {{"runId", run["runId"]}});
  f.service().expireAccessTokens("secret@example.com");
  f.invoke("shell.refreshUser");  // refreshes
  remember();
  // A usage event and a background drain make sure background writes and their log lines exist
  // before the folder and the logs are searched.
  f.invoke("account.track", {{"event", "theme.change"}, {"props", {{"mode", "dark"}}}});
  f.drainBackground();
  ASSERT_GE(secrets.size(), 6u);

  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(f.dataDir())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const std::string content = readAll(entry.path());
    for (const auto& s : secrets) EXPECT_EQ(content.find(s), std::string::npos) << entry.path() << " holds a secret";
  }
  EXPECT_GE(files, 3u);  // the key-value store and the library's manifest at least
  const auto logs = f.logs();
  EXPECT_FALSE(logs.empty());
  for (const auto& line : logs)
    for (const auto& s : secrets) EXPECT_EQ(line.find(s), std::string::npos) << line;
}

TEST(AccountService, UsageCountsFollowTheSetting) {
  REQUIRE_SERVICE();
  ClientFixture f;
  f.signUp("count@example.com");
  const Json run = f.invoke("shell.startUp");
  f.invoke("shell.continueStartUp", {{"runId", run["runId"]}});
  auto sendAndCount = [&] {
    // Sends one event, waits for the background queue and reads the service's count. The expected
    // counts are 1, then still 1 while telemetry is off, then 2.
    f.invoke("account.track", {{"event", "theme.resolved"}, {"props", {{"resolved", "light"}}}});
    f.drainBackground();
    return f.service().telemetryCount("theme.resolved");
  };
  EXPECT_EQ(sendAndCount(), 1);
  f.invoke("shell.updateTelemetryEnabled", {{"enabled", false}});
  EXPECT_EQ(sendAndCount(), 1);
  f.invoke("shell.updateTelemetryEnabled", {{"enabled", true}});
  EXPECT_EQ(sendAndCount(), 2);
  // An event outside the catalogue is accepted and then dropped. The catalogue itself must list
  // exactly 19 events.
  f.invoke("account.track", {{"event", "not.in.catalogue"}});  // dropped, never an error
  EXPECT_EQ(f.invoke("account.telemetryCatalog").size(), 19u);
}

TEST(AccountService, SignOutKeepsOrWipesTheLocalCopy) {
  REQUIRE_SERVICE();
  // Each case gets a fresh fixture, so the kept and the wiped sign-outs start from the same state.
  for (bool wipe : {false, true}) {
    ClientFixture f;
    f.signUp("out@example.com");
    const Json run = f.invoke("shell.startUp");
    ASSERT_EQ(f.invoke("shell.continueStartUp", {{"runId", run["runId"]}})["state"], "ready");
    const std::string id = run["user"]["id"];
    const std::string library = f.ctx().location.getActiveLibraryPath();
    // A wrapped key, a model key and a changed theme give the sign-out something to keep or
    // remove.
    keys::storeWrappedKey(f.ctx(), {1, 2, 3});
    keys::storeByokKey(f.ctx(), "sk-model");
    f.invoke("shell.updateTheme", {{"mode", "dark"}});
    f.service().resetCounts();

    f.invoke("account.signOut", {{"wipeLocalData", wipe}});
    f.drainBackground();
    // Exactly one logout reaches the service, after the drain lets the background call go out.
    EXPECT_EQ(f.service().requestCount("POST /api/auth/logout"), 1);
    EXPECT_FALSE(isSignedIn(f.ctx()));
    EXPECT_FALSE(f.credentials().get(keys::kCredentialService, kAccessTokenEntry));
    // The model key and the user-id hint go in both cases. Only the library manifest, the settings
    // record and the master key depend on the wipe.
    EXPECT_FALSE(f.credentials().get(keys::kCredentialService, "byok-key:" + id));
    EXPECT_EQ(f.ctx().kv.get("tessaron.user_id_hint"), std::nullopt);
    EXPECT_EQ(f.ctx().location.currentAccountId(), std::nullopt);
    EXPECT_EQ(f.invoke("shell.getBootState")["state"], "login");
    // Kept without the wipe, gone with it: library, settings record, master key.
    EXPECT_EQ(std::filesystem::exists(library + "/manifest.json"), !wipe);
    EXPECT_EQ(f.ctx().kv.get("tessaron.settings." + id).has_value(), !wipe);
    EXPECT_EQ(f.credentials().get(keys::kCredentialService, "backup-mk:" + id).has_value(), !wipe);
    // The session really ended on the service: the old refresh cannot renew it.
    EXPECT_EQ(f.invoke("shell.startUp")["state"], "login");
  }
}

TEST(AccountService, AnUnreachableServiceSaysSoAndRecovers) {
  REQUIRE_SERVICE();
  ClientFixture f;
  f.signUp("net@example.com");
  clearTokens(f.ctx());
  // With the service stopped, both sign-in and sign-up must report the network failure instead of
  // an API error.
  f.service().stop();
  const auto in = errorOf([&] { f.invoke("account.signIn", {{"email", "net@example.com"}, {"password", ClientFixture::kPassword}}); });
  EXPECT_EQ(in.name(), "NetworkError");
  EXPECT_STREQ(in.what(), kSignInNetworkText);
  const auto up = errorOf([&] { f.signUp("other@example.com"); });
  // `rfind(prefix, 0) == 0` checks that the message starts with the text that names the service's
  // URL.
  EXPECT_EQ(std::string(up.what()).rfind("注册失败：无法连接到服务（" + f.service().url() + "）：", 0), 0u) << up.what();
  f.service().restart();
  EXPECT_EQ(f.invoke("account.signIn", {{"email", "net@example.com"}, {"password", ClientFixture::kPassword}})["remembered"], true);
}

// A locked or missing keyring: the sign-in works for this run and says it will not be
// remembered; a later load that fails keeps it.
TEST(AccountService, ALockedKeyringSignsInForThisRunOnly) {
  REQUIRE_SERVICE();
  ClientFixture f;
  f.signUp("lock@example.com");
  clearTokens(f.ctx());
  // From here on, every credential-store access throws. The sign-in still succeeds but reports
  // `remembered` false, with the store's message in `warning`.
  f.credentials().setFaultHook([](const std::string&) {
    throw keys::CredentialError(keys::CredentialError::Stage::Action, "the keyring is locked");
  });
  const Json result = f.invoke("account.signIn", {{"email", "lock@example.com"}, {"password", ClientFixture::kPassword}});
  EXPECT_EQ(result["remembered"], false);
  EXPECT_NE(result["warning"].get<std::string>().find("the keyring is locked"), std::string::npos);
  const Json run = f.invoke("shell.startUp");  // loads the tokens again: the store fails, the sign-in stays
  EXPECT_EQ(run["state"], "storage");
  EXPECT_EQ(f.invoke("shell.continueStartUp", {{"runId", run["runId"]}})["state"], "ready");
  f.credentials().setFaultHook(nullptr);
  // After the hook is removed and the fixture is reopened, startUp finds no tokens, because none
  // were ever written.
  f.reopen();  // a new run of the application: nothing was stored
  EXPECT_EQ(f.invoke("shell.startUp")["state"], "login");
}

TEST(AccountService, EarlierTokensInTheKeyValueStoreMoveToTheCredentialStore) {
  REQUIRE_SERVICE();
  ClientFixture f;
  f.signUp("legacy@example.com");
  const auto access = getAccessToken(f.ctx());
  const auto refresh = getRefreshToken(f.ctx());
  clearTokens(f.ctx());
  // Tokens are placed under the old key-value keys, with the credential store emptied. Reopening
  // and starting up must move them into the credential store and delete the old keys.
  f.ctx().kv.set(kLegacyAccessTokenKey, *access);
  f.ctx().kv.set(kLegacyRefreshTokenKey, *refresh);
  f.reopen();
  EXPECT_EQ(f.invoke("shell.startUp")["state"], "storage");
  EXPECT_EQ(f.credentials().get(keys::kCredentialService, kAccessTokenEntry), access);
  EXPECT_EQ(f.credentials().get(keys::kCredentialService, kRefreshTokenEntry), refresh);
  EXPECT_EQ(f.ctx().kv.get(kLegacyAccessTokenKey), std::nullopt);
  EXPECT_EQ(f.ctx().kv.get(kLegacyRefreshTokenKey), std::nullopt);
}

}  // namespace
}  // namespace tessaron::account
