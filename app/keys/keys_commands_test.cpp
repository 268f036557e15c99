// The secret commands over an in-memory store: result shapes and the exact failure texts
// for each stage. The allow-list and the real Secret Service are exercised by the
// desktop tests.
#include <gtest/gtest.h>

#include "app/core/command_error.h"
#include "app/api/runtime_for_tests.h"
#include "app/keys/credential_store.h"
#include "app/keys/key_allow_list.h"
#include "app/keys/memory_credential_store.h"
#include "app/keys/secret_buffer.h"

namespace tessaron::keys {
namespace {

class KeysCommands : public ::testing::Test {
 protected:
  // The runtime's credential back end is store_, so tests can plant items and faults directly.
  KeysCommands() : runtime_(api::testing::inMemoryOptions(&store_)) {}


  // Returns the command error text, or "<no error>" when the command succeeds, so a missing
  // failure shows up as a mismatch; other exception types propagate.
  std::string errorOf(const std::string& command, const Json& args) {
    try {
      runtime_.invoke(command, args);
    } catch (const core::CommandError& e) {
      return e.what();
    }
    return "<no error>";
  }

  // Declared before runtime_, so it is constructed before the runtime receives its address.
  MemoryCredentialStore store_{MemoryCredentialStore::ForTests{}};
  api::Runtime runtime_;
};

TEST_F(KeysCommands, StoresUnderServiceTessaronAndAccountKey) {
  // value_b64 is not decoded: text that is not Base64 is stored byte for byte.
  runtime_.invoke("keys.store_secret", {{"args", {{"key", "byok-key:u1"}, {"value_b64", "sk-not base64 ✓"}}}});
  EXPECT_EQ(store_.get("tessaron", "byok-key:u1"), "sk-not base64 ✓");
  EXPECT_EQ(runtime_.invoke("keys.load_secret", {{"key", "byok-key:u1"}}), (Json{{"value_b64", "sk-not base64 ✓"}}));
  EXPECT_EQ(runtime_.invoke("keys.delete_secret", {{"key", "byok-key:u1"}}), Json(nullptr));
  EXPECT_EQ(runtime_.invoke("keys.load_secret", {{"key", "byok-key:u1"}}), (Json{{"value_b64", nullptr}}));
  // Deleting what is not there is success.
  EXPECT_EQ(runtime_.invoke("keys.delete_secret", {{"key", "byok-key:u1"}}), Json(nullptr));
}

TEST_F(KeysCommands, FailureTextsNameTheStage) {
  struct Case {
    const char* op;  // the store operation that fails
    CredentialError::Stage stage;
    const char* command;
    Json args;
    const char* expected;
  };
  const Json storeArgs = {{"args", {{"key", "backup-mk"}, {"value_b64", "QUJD"}}}};
  const Json keyArgs = {{"key", "auth-access-token"}};
  const Json modelKeyArgs = {{"key", "byok-key"}};
  // Each row makes one store operation throw at one stage: Entry maps to "keychain entry init
  // failed:" and Action to "keychain <action> failed:", each followed by the store's text. Load
  // uses "byok-key" because a token name would be refused before the store is reached; delete may
  // use a token name.
  const Case cases[] = {
      {"set", CredentialError::Stage::Entry, "keys.store_secret", storeArgs, "keychain entry init failed: no bus"},
      {"set", CredentialError::Stage::Action, "keys.store_secret", storeArgs, "keychain store failed: locked"},
      {"get", CredentialError::Stage::Entry, "keys.load_secret", modelKeyArgs, "keychain entry init failed: no bus"},
      {"get", CredentialError::Stage::Action, "keys.load_secret", modelKeyArgs, "keychain load failed: locked"},
      {"remove", CredentialError::Stage::Entry, "keys.delete_secret", keyArgs, "keychain entry init failed: no bus"},
      {"remove", CredentialError::Stage::Action, "keys.delete_secret", keyArgs, "keychain delete failed: locked"},
  };
  for (const auto& c : cases) {
    // The hook is replaced on each iteration, so only the current case's operation fails.
    store_.setFaultHook([&c](const std::string& op) {
      if (op == c.op)
        throw CredentialError(c.stage, c.stage == CredentialError::Stage::Entry ? "no bus" : "locked");
    });
    EXPECT_EQ(errorOf(c.command, c.args), c.expected) << c.command << " / " << c.op;
  }
}

TEST_F(KeysCommands, SignInTokensCannotBeReadByCommands) {
  // Both the bare and the suffixed token names must be refused on load.
  for (const char* key : {"auth-access-token", "auth-refresh-token:u1"}) {
    store_.set("tessaron", key, "secret-token");
    EXPECT_EQ(errorOf("keys.load_secret", {{"key", key}}), std::string("keychain key not readable: ") + key);
    // Removing one is still allowed: signing out from a broken state must be possible.
    EXPECT_EQ(runtime_.invoke("keys.delete_secret", {{"key", key}}), Json(nullptr));
    // Confirms that the delete actually reached the store.
    EXPECT_EQ(store_.get("tessaron", key), std::nullopt);
  }
}

TEST_F(KeysCommands, StoreFailureLeavesEarlierValue) {
  runtime_.invoke("keys.store_secret", {{"args", {{"key", "backup-mk:a"}, {"value_b64", "old"}}}});
  // The failing set must leave the earlier value in place.
  store_.setFaultHook([](const std::string& op) {
    if (op == "set") throw CredentialError(CredentialError::Stage::Action, "denied");
  });
  EXPECT_EQ(errorOf("keys.store_secret", {{"args", {{"key", "backup-mk:a"}, {"value_b64", "new"}}}}),
            "keychain store failed: denied");
  // Clearing the hook restores normal operation before the value is read back.
  store_.setFaultHook(nullptr);
  EXPECT_EQ(runtime_.invoke("keys.load_secret", {{"key", "backup-mk:a"}}), (Json{{"value_b64", "old"}}));
}

TEST_F(KeysCommands, RefusedKeyNeverReachesTheStore) {
  // Any store access fails the test, so each refusal must happen before the store is touched.
  store_.setFaultHook([](const std::string& op) { ADD_FAILURE() << "store touched by " << op; });
  EXPECT_EQ(errorOf("keys.load_secret", {{"key", "other"}}), "keychain key not allowed: other");
  EXPECT_EQ(errorOf("keys.store_secret", {{"args", {{"key", "byok-key:a.b"}, {"value_b64", "x"}}}}),
            "keychain key not allowed: byok-key:a.b");
  // The empty key matches no base name and has no ":", so the text ends right after the colon.
  EXPECT_EQ(errorOf("keys.delete_secret", {{"key", ""}}), "keychain key not allowed: ");
}

TEST(KeysWithoutStore, EntryInitFailsInsteadOfCrashing) {
  api::RuntimeOptions o;
  o.memory = true;
  o.dataDir = "/nonexistent-tessaron-keys-test";
  // No credential store is supplied, so the load must report the entry-init text rather than
  // dereference a null back end.
  api::Runtime runtime(o);
  try {
    runtime.invoke("keys.load_secret", {{"key", "byok-key"}});
    FAIL() << "expected an error";
  } catch (const core::CommandError& e) {
    EXPECT_STREQ(e.what(), "keychain entry init failed: no credential store is available");
  }
}

TEST(SecretBuffer, WipeZeroesTheWholeAllocation) {
  SecretBuffer buffer("hunter2-secret-longer-than-any-small-string-buffer");
  // One byte more than the 50-character text, long enough to rule out small-string storage.
  ASSERT_EQ(buffer.allocated(), 51u);
  buffer.wipe();
  EXPECT_TRUE(buffer.view().empty());
  const char* raw = buffer.rawAllocation();
  // Every byte of the allocation must be zero, not just the visible view.
  for (std::size_t i = 0; i < buffer.allocated(); ++i) EXPECT_EQ(raw[i], '\0') << "byte " << i;
}

}  // namespace
}  // namespace tessaron::keys
