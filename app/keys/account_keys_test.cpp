// The signed-in account's secrets: scoped names, presence markers, and the values older
// versions left in the key-value store or under unscoped names.
#include <gtest/gtest.h>

#include "app/api/runtime_for_tests.h"
#include "app/core/command_error.h"
#include "app/fs/key_value_store.h"
#include "app/fs/library_location.h"
#include "app/keys/account_keys.h"
#include "app/keys/keys_commands.h"
#include "app/keys/memory_credential_store.h"

namespace tessaron::keys {
namespace {

class AccountKeys : public ::testing::Test {
 protected:
  // The runtime is built over the in-memory store, and every test starts with "user-1" as the
  // current account.
  AccountKeys() : runtime_(api::testing::inMemoryOptions(&store_)), ctx_(runtime_.context()) { ctx_.location.setCurrentAccountId("user-1"); }

  // Reads the credential store directly, bypassing markers and migration.
  std::optional<std::string> item(const std::string& name) { return store_.get(kCredentialService, name); }

  // Declared before runtime_, so it is constructed before the runtime receives its address and
  // destroyed after it.
  MemoryCredentialStore store_{MemoryCredentialStore::ForTests{}};
  api::Runtime runtime_;
  core::Context& ctx_;
};

TEST_F(AccountKeys, MasterKeyRoundTripAndLegacyValueMovesIn) {
  const std::vector<std::uint8_t> key = {0, 1, 2, 250, 255};
  const Json stored = storeWrappedKey(ctx_, key);
  EXPECT_EQ(stored["method"], "os-keychain");
  // Base64 of the five bytes above.
  EXPECT_EQ(stored["wrapped"], "AAEC+v8=");
  EXPECT_EQ(item("backup-mk:user-1"), "AAEC+v8=");
  EXPECT_TRUE(hasWrappedKeyMarker(ctx_));
  EXPECT_EQ(loadWrappedKey(ctx_), key);

  clearWrappedKey(ctx_);
  EXPECT_FALSE(hasWrappedKeyMarker(ctx_));
  EXPECT_EQ(loadWrappedKey(ctx_), std::nullopt);

  // A machine holding only the older local value: the key is found and moved.
  ctx_.kv.set(kLegacyWrappedKey, R"({"wrapped":"AAEC+v8=","method":"pin","storedAt":"x"})");
  // The extra fields of the legacy JSON are ignored; loading copies the value to the scoped name,
  // deletes the legacy entry and sets the marker.
  EXPECT_EQ(loadWrappedKey(ctx_), key);
  EXPECT_EQ(item("backup-mk:user-1"), "AAEC+v8=");
  EXPECT_EQ(ctx_.kv.get(kLegacyWrappedKey), std::nullopt);
  EXPECT_TRUE(hasWrappedKeyMarker(ctx_));
}

TEST_F(AccountKeys, ModelKeyIsTextAsTypedAndClearingRemovesMarker) {
  // Slash, plus, equals, a space and non-ASCII characters must come back unchanged, showing no
  // Base64 step is applied.
  const std::string typed = "sk-abc/+= 密钥";
  storeByokKey(ctx_, typed);
  EXPECT_EQ(item("byok-key:user-1"), typed);
  EXPECT_EQ(loadByokKey(ctx_), typed);
  EXPECT_TRUE(hasByokKeyMarker(ctx_));
  clearByokKey(ctx_);
  EXPECT_FALSE(hasByokKeyMarker(ctx_));
  EXPECT_EQ(loadByokKey(ctx_), std::nullopt);
}

TEST_F(AccountKeys, WithoutAnAccountNothingIsTouched) {
  store_.set(kCredentialService, "byok-key:user-1", "kept");
  // Without an account, store must throw, load and markers answer nothing, and clear must leave
  // the existing item.
  ctx_.location.setCurrentAccountId(std::nullopt);
  try {
    storeByokKey(ctx_, "x");
    ADD_FAILURE() << "stored without an account";
  } catch (const core::CommandError& e) {
    EXPECT_STREQ(e.what(), "[keychain] account context not set — refusing to touch keychain");
  }
  EXPECT_EQ(loadByokKey(ctx_), std::nullopt);
  EXPECT_FALSE(hasByokKeyMarker(ctx_));
  EXPECT_FALSE(hasWrappedKeyMarker(ctx_));
  clearByokKey(ctx_);
  EXPECT_EQ(item("byok-key:user-1"), "kept");
}

TEST_F(AccountKeys, LegacyUnscopedEntriesMoveWithoutOverwriting) {
  store_.set(kCredentialService, "backup-mk", "old-master");
  store_.set(kCredentialService, "byok-key", "old-model-key");
  store_.set(kCredentialService, "byok-key:user-1", "newer-model-key");
  // The unscoped marker is planted so the test can check that migration deletes it.
  ctx_.kv.set("tessaron.keychain.has_backup_mk", "1");
  migrateLegacyKeychainToCurrentAccount(ctx_);
  EXPECT_EQ(item("backup-mk:user-1"), "old-master");
  EXPECT_TRUE(hasWrappedKeyMarker(ctx_));
  // A scoped value present beforehand is kept over the unscoped one.
  EXPECT_EQ(item("byok-key:user-1"), "newer-model-key");
  EXPECT_EQ(item("backup-mk"), std::nullopt);
  EXPECT_EQ(item("byok-key"), std::nullopt);
  EXPECT_EQ(ctx_.kv.get("tessaron.keychain.has_backup_mk"), std::nullopt);
}

TEST_F(AccountKeys, AFailingStoreIsLoggedOnLoadAndReportedOnStore) {
  // Every operation except remove throws: load logs and answers nullopt, store lets the
  // CredentialError itself through, and no marker appears because the write fails first.
  store_.setFaultHook([](const std::string& op) {
    if (op != "remove") throw CredentialError(CredentialError::Stage::Action, "locked");
  });
  EXPECT_EQ(loadByokKey(ctx_), std::nullopt);
  EXPECT_THROW(storeByokKey(ctx_, "k"), CredentialError);
  EXPECT_FALSE(hasByokKeyMarker(ctx_));
}

}  // namespace
}  // namespace tessaron::keys
