// The secret commands against the real credential store of this session (the Secret
// Service: gnome-keyring under the desktop test runner). Keys written here carry a
// per-run suffix and are deleted again.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <unistd.h>

#include "app/core/command_error.h"
#include "app/api/runtime.h"
#include "app/keys/libsecret_credential_store.h"
#include "host/qtkeychain_credential_store.h"

namespace tessaron::host::testing {
namespace {

// The process id makes keys of separate runs differ, and a key left behind by a failed run names
// the process that wrote it.
std::string runId() { return "t" + std::to_string(::getpid()); }

// What the platform's own tool finds under service "tessaron" and the account; nullopt
// when it finds nothing.
std::optional<std::string> secretToolLookup(const std::string& account) {
  // secret-tool prints the stored value and exits non-zero when no item matches the attributes.
  QProcess p;
  p.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("service"),
                                          QStringLiteral("tessaron"), QStringLiteral("account"),
                                          QString::fromStdString(account)});
  EXPECT_TRUE(p.waitForFinished(20000)) << "secret-tool did not finish";
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
  auto out = p.readAllStandardOutput().toStdString();
  // secret-tool ends its output with a newline, which is not part of the stored value.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The runtime gets in-memory storage and a data folder that does not exist, so the credential
// store is the only real resource these tests touch.
class SecretCommands : public ::testing::Test {
 protected:
  // store_ is declared before runtime_, so it is built before the runtime receives its address and
  // destroyed after the runtime.
  SecretCommands() : runtime_(options()) {}
  api::RuntimeOptions options() {
    api::RuntimeOptions o;
    o.memory = true;
    o.dataDir = "/nonexistent-tessaron-desktop-test";
    o.credentials = &store_;
    return o;
  }
  Json invoke(const std::string& command, const Json& args) { return runtime_.invoke(command, args); }
  // Returning "<no error>" instead of failing lets a missing error show up as a readable mismatch
  // in EXPECT_EQ.
  std::string errorOf(const std::string& command, const Json& args) {
    try {
      invoke(command, args);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "<no error>";
  }
  Json load(const std::string& key) { return invoke("keys.load_secret", {{"key", key}}); }
  void store(const std::string& key, const std::string& value) {
    // store_secret nests key and value under "args", while load and delete take the key at the top
    // level.
    invoke("keys.store_secret", {{"args", {{"key", key}, {"value_b64", value}}}});
  }

  keys::LibsecretCredentialStore store_;
  api::Runtime runtime_;
};

TEST_F(SecretCommands, AllowListAcceptsAndRefusesKeys) {
  // 64 characters is the longest accepted backup-mk suffix; the refused list below tries 65.
  const std::string letters64(64, 'a');
  // Accepted keys are only read here, so nothing of the session's keyring is changed.
  const std::string accepted[] = {"backup-mk",          "byok-key",          "auth-access-token",
                                  "auth-refresh-token", "backup-mk:" + letters64, "byok-key:User-42",
                                  "auth-access-token:0", "auth-refresh-token:ZZ-zz-09"};
  for (const auto& key : accepted) {
    // Sign-in tokens pass the allow-list but are never handed out to the interface.
    if (key.rfind("auth-", 0) == 0) {
      EXPECT_EQ(errorOf("keys.load_secret", {{"key", key}}), "keychain key not readable: " + key);
      continue;
    }
    Json result;
    ASSERT_NO_THROW(result = load(key)) << key;
    // value_b64 is present whether or not the item exists, null when it does not, so this passes
    // on any keyring.
    EXPECT_TRUE(result.contains("value_b64")) << key;
  }
  // Refused: empty and 65-character suffixes, a dot, a second colon, a space and non-ASCII letters
  // in the suffix, wrong case, extra characters after the prefix, surrounding spaces, an unknown
  // name and the empty key.
  const std::string refused[] = {"backup-mk:",
                                 "backup-mk:" + letters64 + "a",
                                 "byok-key:a.b",
                                 "byok-key:a:b",
                                 "byok-key:a b",
                                 "byok-key:é",
                                 "byok-key:用户",
                                 "Backup-mk",
                                 "backup-mkx",
                                 "backup-mk-x",
                                 " backup-mk",
                                 "backup-mk ",
                                 "session-token",
                                 ""};
  for (const auto& key : refused) {
    const auto expected = "keychain key not allowed: " + key;
    // All three commands refuse with the same message naming the key, before the store is
    // consulted.
    EXPECT_EQ(errorOf("keys.load_secret", {{"key", key}}), expected);
    EXPECT_EQ(errorOf("keys.store_secret", {{"args", {{"key", key}, {"value_b64", "x"}}}}), expected);
    EXPECT_EQ(errorOf("keys.delete_secret", {{"key", key}}), expected);
  }
}

TEST_F(SecretCommands, RoundTripThroughTheSecretService) {
  const auto key = "byok-key:" + runId();
  // value_b64 is stored as given, not decoded: plain text with spaces, quotes and non-ASCII, and
  // 4096 characters all round-trip unchanged.
  const std::string values[] = {"QUJDRA==", "sk-live not/base64 ✓ \"quoted\" 密钥", std::string(4096, 'k')};
  for (const auto& value : values) {
    store(key, value);  // replaces the earlier value
    EXPECT_EQ(load(key), (Json{{"value_b64", value}}));
    // The platform tool finds the same item under service tessaron and the key as account.
    EXPECT_EQ(secretToolLookup(key), value);
  }
  EXPECT_EQ(invoke("keys.delete_secret", {{"key", key}}), Json(nullptr));
  // After deletion load answers a null value, not an error.
  EXPECT_EQ(load(key), (Json{{"value_b64", nullptr}}));
  EXPECT_EQ(secretToolLookup(key), std::nullopt);
}

TEST_F(SecretCommands, KeysDifferingOnlyInSuffixAreSeparateItems) {
  // The two keys share everything up to the last character, so separate items show the full key is
  // the account.
  const auto a = "backup-mk:" + runId() + "-a";
  const auto b = "backup-mk:" + runId() + "-b";
  store(a, "master-key-of-a");
  store(b, "master-key-of-b");
  EXPECT_EQ(load(a)["value_b64"], "master-key-of-a");
  EXPECT_EQ(load(b)["value_b64"], "master-key-of-b");
  // Deleting a leaves b untouched.
  invoke("keys.delete_secret", {{"key", a}});
  EXPECT_TRUE(load(a)["value_b64"].is_null());
  EXPECT_EQ(load(b)["value_b64"], "master-key-of-b");
  // Deletes b so the run leaves nothing in the keyring.
  invoke("keys.delete_secret", {{"key", b}});
}

TEST_F(SecretCommands, NeverStoredKeyLoadsNullAndDeletesFine) {
  // A key no run ever stores, so this needs no cleanup.
  const auto key = "backup-mk:never-" + runId();
  EXPECT_EQ(load(key), (Json{{"value_b64", nullptr}}));
  // Deleting a missing item answers null instead of failing.
  EXPECT_EQ(invoke("keys.delete_secret", {{"key", key}}), Json(nullptr));
}

TEST(SecretServiceUnreachable, CliCommandsFailWithEntryInitText) {
  // The command-line front end with no reachable session bus: the command fails with the
  // entry text and the service's own description; nothing crashes.
  QProcess cli;
  auto env = QProcessEnvironment::systemEnvironment();
  // A session bus address whose socket does not exist, so the Secret Service cannot be reached.
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/tessaron-test-bus"));
  env.remove(QStringLiteral("DISPLAY"));  // no X11 autolaunch of a new bus either
  cli.setProcessEnvironment(env);
  cli.start(QStringLiteral(TESSARON_CLI_BIN),
            {QStringLiteral("--memory"), QStringLiteral("invoke"), QStringLiteral("keys.load_secret"),
             QStringLiteral(R"({"key":"byok-key"})")});
  ASSERT_TRUE(cli.waitForFinished(60000));
  EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
  // Exit code 1 with a normal exit means the command failed and the process did not crash.
  EXPECT_EQ(cli.exitCode(), 1);
  // Console log lines may come first; the error envelope is the last line.
  auto stderrText = cli.readAllStandardError().toStdString();
  while (!stderrText.empty() && stderrText.back() == '\n') stderrText.pop_back();
  // With no newline left, rfind gives npos and npos + 1 wraps to 0, so the whole text is parsed;
  // parsing without exceptions yields a non-object on bad input, which the next check catches.
  const auto error = Json::parse(stderrText.substr(stderrText.rfind('\n') + 1), nullptr, false);
  ASSERT_TRUE(error.is_object()) << "stderr was not a JSON error";
  const auto message = error.value("message", "");
  EXPECT_EQ(message.rfind("keychain entry init failed: ", 0), 0u) << message;
  // The service's description must follow the prefix.
  EXPECT_GT(message.size(), std::string("keychain entry init failed: ").size()) << message;
}

TEST(QtKeychainStore, RoundTripAndMissingItems) {
  // The store is used directly, without a runtime, so no allow-list applies to the key.
  QtKeychainCredentialStore store;
  const auto key = "byok-key:qtk-" + runId();
  EXPECT_EQ(store.get("tessaron", key), std::nullopt);
  store.set("tessaron", key, "value ✓ not base64");
  EXPECT_EQ(store.get("tessaron", key), "value ✓ not base64");
  // A second set replaces the value instead of adding an item.
  store.set("tessaron", key, "second");
  EXPECT_EQ(store.get("tessaron", key), "second");
  store.remove("tessaron", key);
  EXPECT_EQ(store.get("tessaron", key), std::nullopt);
  // Removing a missing item succeeds.
  EXPECT_NO_THROW(store.remove("tessaron", key)) << "removing a missing item succeeds";
}

}  // namespace
}  // namespace tessaron::host::testing
