// Start-up against the real service: which screen each situation leads to, what the
// run leaves behind (current account, claimed library, hint), abandoned runs, the end
// of a session, and the seams later subsystems fill.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/account/test_service.h"
#include "app/account/token_store.h"
#include "app/fs/key_value_store.h"
#include "app/fs/library_location.h"
#include "app/shell/settings.h"
#include "app/shell/startup.h"
#include "app/store/pages.h"

namespace tessaron::shell {
namespace {

using account::testing::ClientFixture;

// Tests that need the service binary are skipped when it was not built. Only the command-line
// library test runs without it.
#define REQUIRE_SERVICE() \
  if (!account::testing::TestService::available()) GTEST_SKIP() << "tessaron-service was not built"

// Runs both halves and returns the final state, or the first half's state when that is not
// "storage".
Json startToEnd(ClientFixture& f) {
  const Json begun = f.invoke("shell.startUp");
  if (begun["state"] != "storage") return begun["state"];
  return f.invoke("shell.continueStartUp", {{"runId", begun["runId"]}})["state"];
}

TEST(StartUp, FromSignInToReadyAndBackAfterARestart) {
  REQUIRE_SERVICE();
  ClientFixture f;
  EXPECT_EQ(f.invoke("shell.startUp")["state"], "login");
  EXPECT_EQ(f.invoke("shell.getBootState")["state"], "login");

  f.signUp("wang@example.com");
  const Json begun = f.invoke("shell.startUp");
  ASSERT_EQ(begun["state"], "storage");
  const std::string id = begun["user"]["id"];
  // shortId is the first eight characters of the id followed by "…".
  EXPECT_EQ(begun["user"]["shortId"], id.substr(0, 8) + "…");
  EXPECT_EQ(f.ctx().location.currentAccountId(), id);
  EXPECT_EQ(f.ctx().kv.get("tessaron.user_id_hint"), id);
  EXPECT_EQ(f.invoke("shell.continueStartUp", {{"runId", begun["runId"]}})["state"], "ready");
  // The claimed library lives under the data directory in accounts/<id>/library.
  const std::string library = f.dataDir() + "/accounts/" + id + "/library";
  EXPECT_EQ(f.ctx().location.getActiveLibraryPath(), library);
  EXPECT_TRUE(std::filesystem::exists(library + "/manifest.json"));
  EXPECT_EQ(f.invoke("shell.getBootState")["state"], "ready");
  const auto logs = f.logs();
  // The claim logs that it created a fresh library, naming the account by its short id.
  EXPECT_NE(std::find(logs.begin(), logs.end(), "[account] library init: created-fresh (userId=" + id.substr(0, 8) + "…)"),
            logs.end());

  // Quit and start again: still signed in, on the same library.
  f.reopen();
  // After reopening, the stored tokens lead through both halves to "ready" on the same library.
  EXPECT_EQ(startToEnd(f), "ready");
  EXPECT_EQ(f.ctx().location.getActiveLibraryPath(), library);
}

TEST(StartUp, ANewerRunAbandonsAnOlderOne) {
  REQUIRE_SERVICE();
  ClientFixture f;
  f.signUp("runs@example.com");
  const Json first = f.invoke("shell.startUp");
  const Json second = f.invoke("shell.startUp");
  ASSERT_EQ(second["state"], "storage");
  // The first run's id is older than the second's, so its second half is abandoned and leaves the
  // boot state at "storage".
  EXPECT_EQ(f.invoke("shell.continueStartUp", {{"runId", first["runId"]}})["state"], "abandoned");
  EXPECT_EQ(f.invoke("shell.getBootState")["state"], "storage");
  EXPECT_EQ(f.invoke("shell.continueStartUp", {{"runId", second["runId"]}})["state"], "ready");
}

TEST(StartUp, AnExpiredSignInEndsTheSession) {
  REQUIRE_SERVICE();
  ClientFixture f;
  f.signUp("expire@example.com");
  ASSERT_EQ(startToEnd(f), "ready");
  // The refresh token no longer works: the next service call ends the sign-in.
  account::setTokens(f.ctx(), "not-a-token", "not-a-refresh-token");
  EXPECT_THROW(f.invoke("shell.refreshUser"), std::exception);
  const Json status = f.invoke("shell.getBootState");
  EXPECT_EQ(status["state"], "login");
  EXPECT_EQ(status["user"], nullptr);
  EXPECT_EQ(f.ctx().location.currentAccountId(), std::nullopt);
  const auto logs = f.logs();
  EXPECT_NE(std::find(logs.begin(), logs.end(), "[auth] session expired, reason = refresh_failed"), logs.end());
}

TEST(StartUp, AnUnreachableServiceLeadsToSignInWithANotice) {
  REQUIRE_SERVICE();
  ClientFixture f;
  f.signUp("offline@example.com");
  f.service().stop();
  const Json begun = f.invoke("shell.startUp");
  // With the service stopped, start-up lands on sign-in with a notice while the tokens stay. Once
  // the service is back, start-up reaches "ready".
  EXPECT_EQ(begun["state"], "login");
  EXPECT_NE(begun.value("notice", std::string()).find("无法连接到服务"), std::string::npos) << begun.dump();
  EXPECT_TRUE(account::isSignedIn(f.ctx())) << "a service out of reach does not end the sign-in";
  f.service().restart();
  EXPECT_EQ(startToEnd(f), "ready");
}

TEST(StartUp, ABackupAndAnEmptyLibraryLeadToRestore) {
  REQUIRE_SERVICE();
  ClientFixture f;
  f.signUp("restore@example.com");
  ASSERT_EQ(startToEnd(f), "ready");
  // A salt marks a backup, and with the library empty start-up offers restore; the session-only
  // dismissal is reset along the way.
  updateBackup(f.ctx(), Json{{"salt", "c2FsdA=="}, {"dismissedInSession", true}});
  EXPECT_EQ(startToEnd(f), "restore");
  EXPECT_EQ(loadSettings(f.ctx())["backup"]["dismissedInSession"], false);
  // With a page in the library there is nothing to restore into.
  store::createPage(f.ctx(), {{"id", "00000000-0000-4000-8000-000000000001"}, {"title", "一页"}, {"html", "<p>正文</p>"}});
  EXPECT_EQ(startToEnd(f), "ready");
}

TEST(StartUp, SeamsRunInOrderAndTheSchedulerStopsWithTheSession) {
  REQUIRE_SERVICE();
  ClientFixture f;
  std::vector<std::string> calls;
  auto& seams = startupSeams(f.ctx());
  seams.migrateImageRefs = [&](core::Context&) { calls.push_back("images"); };
  seams.serviceHasBackup = [&](core::Context&) {
    calls.push_back("backup?");
    return false;
  };
  seams.startSyncScheduler = [&](core::Context&) {
    calls.push_back("sync");
    return std::function<void()>([&] { calls.push_back("sync stopped"); });
  };
  f.signUp("seams@example.com");
  ASSERT_EQ(startToEnd(f), "ready");
  // The backup seam is asked because the settings hold no salt. The order matches finishStartUp:
  // image migration, then the backup check, then the scheduler.
  EXPECT_EQ(calls, (std::vector<std::string>{"images", "backup?", "sync"}));
  f.invoke("account.signOut", {{"wipeLocalData", false}});
  // Signing out ends the session, which calls the stop function that the scheduler seam returned.
  EXPECT_EQ(calls.back(), "sync stopped");
}

TEST(StartUp, ACommandLineLibraryNeedsNoSignIn) {
  // No service is needed here: a library override with no sign-in goes straight to "ready".
  ClientFixture f;
  f.ctx().location.setLibraryOverride(f.dataDir() + "/cli-library");
  EXPECT_EQ(f.invoke("shell.startUp")["state"], "ready");
}

}  // namespace
}  // namespace tessaron::shell
