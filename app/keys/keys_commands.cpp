#include "app/keys/keys_commands.h"

#include "app/core/command_error.h"
#include "app/keys/account_keys.h"
#include "app/keys/credential_store.h"
#include "app/keys/key_allow_list.h"
#include "app/keys/secret_buffer.h"

namespace tessaron::keys {

using core::Context;

namespace {

std::string checkedKey(const std::string& key) {
  if (!isAllowedSecretKey(key)) core::fail("keychain key not allowed: " + key);
  return key;
}

// The sign-in tokens are the core's own: it attaches them to requests itself, so no page
// script ever needs to read one, and reading them would hand the session to any script.
std::string checkedReadableKey(const std::string& key) {
  checkedKey(key);
  for (std::string_view base : {std::string_view("auth-access-token"), std::string_view("auth-refresh-token")})
    if (key.compare(0, base.size(), base) == 0) core::fail("keychain key not readable: " + key);
  return key;
}

CredentialStore& storeOf(Context& ctx) {
  // Without a back end the entry cannot be opened; say so with the entry text.
  if (ctx.credentials == nullptr) core::fail("keychain entry init failed: no credential store is available");
  return *ctx.credentials;
}

// Runs one credential action and maps its failure to the defined texts.
template <typename F>
auto withEntry(Context& ctx, const char* action, F&& f) {
  auto& store = storeOf(ctx);
  try {
    return f(store);
  } catch (const CredentialError& e) {
    if (e.stage() == CredentialError::Stage::Entry) core::fail(std::string("keychain entry init failed: ") + e.what());
    core::fail(std::string("keychain ") + action + " failed: " + e.what());
  }
}

}  // namespace

void registerKeysCommands(core::CommandTable& t) {
  using namespace core;
  using core::string;
  t.add({"keys.store_secret", "Stores a secret of the allow-list in the credential store",
         object({req("args", object({req("key", string()), req("value_b64", string())}))}), null()}, [](Context& c, const Json& a) {
    const Json& record = core::requireField(a, "args");
    const auto key = checkedKey(core::requireString(record, "key"));
    const Json& value = core::requireField(record, "value_b64");
    if (!value.is_string()) throw core::CommandError("BadRequest", "argument must be a string: value_b64", 400);
    // The value lives in this buffer only; it is zeroed on success and on failure alike.
    SecretBuffer secret(value.get_ref<const std::string&>());
    struct WipeOnExit {
      SecretBuffer& buffer;
      ~WipeOnExit() { buffer.wipe(); }
    } wipe{secret};
    withEntry(c, "store", [&](CredentialStore& s) {
      s.set(kCredentialService, key, secret.view());
      return 0;
    });
    return Json(nullptr);
  });

  t.add({"keys.load_secret", "A secret of the allow-list from the credential store", object({req("key", string())}),
         object({req("value_b64", nullable(string()))})}, [](Context& c, const Json& a) {
    const auto key = checkedReadableKey(core::requireString(a, "key"));
    auto value = withEntry(c, "load", [&](CredentialStore& s) { return s.get(kCredentialService, key); });
    return Json{{"value_b64", value ? Json(*value) : Json(nullptr)}};
  });

  t.add({"keys.hasWrappedKeyMarker", "Whether this machine holds the account's backup master key", object({}), boolean()},
        [](Context& c, const Json&) { return Json(hasWrappedKeyMarker(c)); });
  t.add({"keys.hasByokKeyMarker", "Whether this machine holds the account's own model key", object({}), boolean()},
        [](Context& c, const Json&) { return Json(hasByokKeyMarker(c)); });

  t.add({"keys.delete_secret", "Removes a secret of the allow-list from the credential store", object({req("key", string())}),
         null()}, [](Context& c, const Json& a) {
    const auto key = checkedKey(core::requireString(a, "key"));
    withEntry(c, "delete", [&](CredentialStore& s) {
      s.remove(kCredentialService, key);
      return 0;
    });
    return Json(nullptr);
  });
}

}  // namespace tessaron::keys
