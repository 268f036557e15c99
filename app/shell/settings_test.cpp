// The settings record: defaults without an account, field-by-field fallbacks, the model
// key kept out of storage, corrupt records kept aside, and the pre-account record.
#include <gtest/gtest.h>

#include <thread>

#include "app/api/runtime_for_tests.h"
#include "app/fs/key_value_store.h"
#include "app/fs/library_location.h"
#include "app/keys/memory_credential_store.h"
#include "app/shell/settings.h"
#include "app/shell/settings_commands.h"

namespace tessaron::shell {
namespace {

// Each test gets a fresh in-memory runtime whose credential store is store_. Members are built in
// declaration order, so store_ comes before runtime_ and ctx_ comes after it.
class Settings : public ::testing::Test {
 protected:
  Settings() : runtime_(api::testing::inMemoryOptions(&store_)), ctx_(runtime_.context()) {}
  void signIn(const std::string& id) { ctx_.location.setCurrentAccountId(id); }
  // Parses the raw stored record for an account. It dereferences the lookup, so it is only used
  // after a record has been written.
  Json stored(const std::string& id) { return Json::parse(*ctx_.kv.get(kSettingsKeyPrefix + id)); }

  keys::MemoryCredentialStore store_{keys::MemoryCredentialStore::ForTests{}};
  api::Runtime runtime_;
  core::Context& ctx_;
};

// Without a signed-in account, reads give the defaults and the theme change lands only in the
// mirror, leaving no key under the settings prefix.
TEST_F(Settings, WithoutAnAccountDefaultsAndOnlyTheThemeMirrorIsWritten) {
  const Json s = loadSettings(ctx_);
  EXPECT_EQ(s["theme"], "system");
  EXPECT_EQ(s["telemetryEnabled"], true);
  EXPECT_TRUE(s["libraryPath"].is_null());
  updateTheme(ctx_, "dark");
  EXPECT_EQ(ctx_.kv.get(kThemeMirrorKey), "dark");
  EXPECT_TRUE(ctx_.kv.keysWithPrefix(kSettingsKeyPrefix).empty());
}

// Each bad field falls back to its own default while valid neighbours survive. "blue" is no theme,
// [1,2] is not a list of text and 7 is no mode, yet "p", "s" and "/lib" are kept and the unknown
// "extra" is dropped.
TEST_F(Settings, FieldsOfTheWrongTypeFallBackOneByOne) {
  signIn("u1");
  ctx_.kv.set("tessaron.settings.u1",
              R"({"theme":"blue","sidebarExpandedGroupIds":[1,2],"llm":{"mode":7,"provider":"p"},)"
              R"("backup":{"enabled":"yes","salt":"s"},"libraryPath":"/lib","wikilinkFirstLinkAt":5,"extra":1})");
  const Json s = loadSettings(ctx_);
  EXPECT_EQ(s["theme"], "system");
  EXPECT_TRUE(s["sidebarExpandedGroupIds"].is_null());
  EXPECT_EQ(s["telemetryEnabled"], true);
  EXPECT_EQ(s["llm"]["mode"], "platform");
  EXPECT_EQ(s["llm"]["provider"], "p");
  EXPECT_EQ(s["backup"]["enabled"], false);
  EXPECT_EQ(s["backup"]["salt"], "s");
  EXPECT_EQ(s["libraryPath"], "/lib");
  EXPECT_TRUE(s["wikilinkFirstLinkAt"].is_null());
  EXPECT_FALSE(s.contains("extra"));
}

TEST_F(Settings, TheModelKeyNeverRestsInTheRecord) {
  signIn("u1");
  // The returned record carries the key in the clear from memory. The stored record holds null,
  // and the command's answer shows only the last four of the key's 14 characters.
  const Json s = updateLlm(ctx_, {{"mode", "byok"}, {"apiKey", "sk-secret-1234"}});
  EXPECT_EQ(s["llm"]["apiKey"], "sk-secret-1234");
  EXPECT_TRUE(stored("u1")["llm"]["apiKey"].is_null());
  EXPECT_EQ(stored("u1")["llm"]["mode"], "byok");
  // What screens see is masked.
  EXPECT_EQ(runtime_.invoke("shell.loadSettings", Json::object())["llm"]["apiKey"], "••••••••1234");
  clearSensitiveSettings(ctx_);
  EXPECT_TRUE(loadSettings(ctx_)["llm"]["apiKey"].is_null());
}

TEST_F(Settings, ConcurrentChangesToDifferentFieldsAllSurvive) {
  // A background job stamping its date while the user saves choices: neither may put back
  // a record read before the other's write.
  signIn("u1");
  // Each side writes 200 times, and the final record must hold the last value from both. That
  // fails if either update saves over a record it read before the other side's write.
  constexpr int kRounds = 200;
  std::thread stamper([this] {
    for (int i = 0; i < kRounds; ++i) updateWikilinkFirstLink(ctx_, "2026-01-01T00:00:" + std::to_string(i));
  });
  for (int i = 0; i < kRounds; ++i) updateSidebarExpanded(ctx_, Json::array({"g" + std::to_string(i)}));
  stamper.join();
  const Json s = stored("u1");
  EXPECT_EQ(s["wikilinkFirstLinkAt"], "2026-01-01T00:00:" + std::to_string(kRounds - 1));
  EXPECT_EQ(s["sidebarExpandedGroupIds"], Json::array({"g" + std::to_string(kRounds - 1)}));
}

// A key found in the record is copied to the credential store under the "tessaron" service and the
// account's "byok-key:" entry, then blanked in storage. After memory is emptied, ensureByokKey
// reads it back from the store.
TEST_F(Settings, AKeyOlderVersionsStoredInTheRecordMovesToTheCredentialStore) {
  signIn("u1");
  ctx_.kv.set("tessaron.settings.u1", R"({"llm":{"mode":"byok","apiKey":"sk-old"}})");
  initByokKey(ctx_);
  EXPECT_EQ(store_.get("tessaron", "byok-key:u1"), "sk-old");
  EXPECT_TRUE(stored("u1")["llm"]["apiKey"].is_null());
  setByokKeyInMemory(ctx_, std::nullopt);
  EXPECT_EQ(ensureByokKey(ctx_), "sk-old");
}

TEST_F(Settings, ACorruptRecordIsKeptAsideAndReadsAsDefaults) {
  signIn("u1");
  ctx_.kv.set("tessaron.settings.u1", "{not json");
  EXPECT_EQ(loadSettings(ctx_)["theme"], "system");
  // There is exactly one aside copy and it holds the unparsed text; the next write replaces the
  // record without touching it.
  const auto aside = ctx_.kv.keysWithPrefix("tessaron.settings.u1.corrupt-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(ctx_.kv.get(aside.front()), "{not json");
  updateTelemetryEnabled(ctx_, false);
  EXPECT_EQ(stored("u1")["telemetryEnabled"], false);
  EXPECT_EQ(ctx_.kv.get(aside.front()), "{not json");
}

TEST_F(Settings, ThePreAccountRecordMovesOnceAndNeverOverwrites) {
  ctx_.kv.set(kLegacySettingsKey, R"({"theme":"dark"})");
  signIn("u1");
  migrateLegacySettingsToCurrentAccount(ctx_);
  EXPECT_EQ(loadSettings(ctx_)["theme"], "dark");
  EXPECT_EQ(ctx_.kv.get(kLegacySettingsKey), std::nullopt);

  // The account already has a record, so this second legacy entry is dropped without being
  // applied.
  ctx_.kv.set(kLegacySettingsKey, R"({"theme":"light"})");
  migrateLegacySettingsToCurrentAccount(ctx_);
  EXPECT_EQ(loadSettings(ctx_)["theme"], "dark");
  EXPECT_EQ(ctx_.kv.get(kLegacySettingsKey), std::nullopt);
}

TEST_F(Settings, WithoutAnAccountTheThemeChoiceIsReadBackFromTheMirror) {
  updateTheme(ctx_, "dark");
  EXPECT_EQ(loadSettings(ctx_)["theme"], "dark");
  ctx_.kv.set(kThemeMirrorKey, "purple");
  // An invalid mirror value reads as the default theme.
  EXPECT_EQ(loadSettings(ctx_)["theme"], "system");
  // An account's own record wins over the mirror.
  ctx_.kv.set(kThemeMirrorKey, "dark");
  signIn("u1");
  // The signed-in account has no record, so its defaults win and the mirror's "dark" is ignored.
  EXPECT_EQ(loadSettings(ctx_)["theme"], "system");
}

TEST(SettingsRules, ThemeResolutionAndKeyMasking) {
  EXPECT_EQ(resolveTheme("dark", false), "dark");
  EXPECT_EQ(resolveTheme("light", true), "light");
  EXPECT_EQ(resolveTheme("system", true), "dark");
  // An unknown mode with no dark preference resolves to light.
  EXPECT_EQ(resolveTheme("blue", false), "light");
  EXPECT_EQ(maskApiKey("short"), "••••••••");
  EXPECT_EQ(maskApiKey("sk-abcdefgh1234"), "••••••••1234");
}

}  // namespace
}  // namespace tessaron::shell
