/*
 * Keeps the current account's backup master key and own model key in the credential store under
 * "<name>:<account>" names, with a "1" marker for each in the key-value store. It also moves older
 * values there, from the key-value store or from unscoped names. Store functions require an
 * account and let credential failures propagate; load and clear functions log and return instead.
 * Key-value errors around markers and legacy entries are swallowed by the Quietly helpers. Loads
 * migrate one entry lazily through loadWithLegacy, while migrateLegacyKeychainToCurrentAccount
 * moves both unscoped credential entries in one pass.
 */
#include "app/keys/account_keys.h"

#include "app/core/base64.h"
#include "app/core/clock.h"
#include "app/core/command_error.h"
#include "app/core/log.h"
#include "app/fs/key_value_store.h"
#include "app/fs/library_location.h"
#include "app/keys/credential_store.h"
#include "app/keys/keys_commands.h"

namespace tessaron::keys {

namespace {

constexpr const char* kNoAccount = "[keychain] account context not set — refusing to touch keychain";

// A missing or empty id throws the refusal text, so store functions never write under an unscoped
// name.
std::string accountOrThrow(core::Context& ctx) {
  auto id = ctx.location.currentAccountId();
  if (!id || id->empty()) core::fail(kNoAccount);
  return *id;
}

// A null back end becomes a command error with the entry-init text instead of a null dereference.
CredentialStore& storeOf(core::Context& ctx) {
  if (ctx.credentials == nullptr) core::fail("keychain entry init failed: no credential store is available");
  return *ctx.credentials;
}

// Example: scoped("byok-key", "user-1") gives "byok-key:user-1".
std::string scoped(const char* name, const std::string& account) { return std::string(name) + ":" + account; }

// Marker writes and reads the key-value store refuses are ignored: a marker that cannot
// be read counts as absent.
void setMarker(core::Context& ctx, const std::string& key) {
  try {
    ctx.kv.set(key, "1");
  } catch (const std::exception&) {
  }
}
void removeQuietly(core::Context& ctx, const std::string& key) {
  try {
    ctx.kv.remove(key);
  } catch (const std::exception&) {
  }
}
std::optional<std::string> getQuietly(core::Context& ctx, const std::string& key) {
  try {
    return ctx.kv.get(key);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool markerSet(core::Context& ctx, const char* prefix) {
  const auto id = ctx.location.currentAccountId();
  if (!id || id->empty()) return false;
  // Only the exact value "1" counts; no account, no entry or a key-value error all answer false.
  return getQuietly(ctx, scoped(prefix, *id)) == std::optional<std::string>("1");
}

// A value from the account's entry, else from the legacy key-value entry (moved into
// the credential store on the way), else nullopt. `legacyValue` extracts the secret from
// the legacy entry's text.
template <typename Extract>
std::optional<std::string> loadWithLegacy(core::Context& ctx, const char* name, const char* markerPrefix,
                                          const char* legacyKey, const char* loadFailed, const char* legacyFailed,
                                          Extract legacyValue) {
  const auto account = ctx.location.currentAccountId();
  if (!account || account->empty()) {
    core::logWarning(kNoAccount);
    return std::nullopt;
  }
  try {
    // A scoped value wins, and any leftover legacy entry is dropped so it cannot later be migrated
    // over this newer value.
    if (auto value = storeOf(ctx).get(kCredentialService, scoped(name, *account))) {
      removeQuietly(ctx, legacyKey);
      return value;
    }
  } catch (const std::exception& e) {
    // A credential-store failure is only logged; control falls through to the legacy path.
    core::logWarning(std::string(loadFailed) + " " + e.what());
  }
  try {
    const auto legacy = getQuietly(ctx, legacyKey);
    if (!legacy) return std::nullopt;
    // The extractor may throw, for example on unparsable JSON; the catch below logs it, answers
    // nullopt and leaves the legacy entry in place.
    std::string value = legacyValue(*legacy);
    // The legacy entry is removed only after this write succeeds, so a failed write keeps the old
    // value for the next attempt.
    storeOf(ctx).set(kCredentialService, scoped(name, *account), value);
    removeQuietly(ctx, legacyKey);
    setMarker(ctx, scoped(markerPrefix, *account));
    return value;
  } catch (const std::exception& e) {
    core::logWarning(std::string(legacyFailed) + " " + e.what());
    return std::nullopt;
  }
}

void clearEntry(core::Context& ctx, const char* name, const char* markerPrefix, const char* legacyKey,
                const char* deleteFailed) {
  const auto account = ctx.location.currentAccountId();
  if (!account || account->empty()) {
    core::logWarning(kNoAccount);
    return;
  }
  try {
    // All three removals run even if an earlier one fails: the credential failure is logged,
    // key-value failures are ignored.
    storeOf(ctx).remove(kCredentialService, scoped(name, *account));
  } catch (const std::exception& e) {
    core::logWarning(std::string(deleteFailed) + " " + e.what());
  }
  removeQuietly(ctx, scoped(markerPrefix, *account));
  removeQuietly(ctx, legacyKey);
}

}  // namespace

Json storeWrappedKey(core::Context& ctx, const std::vector<std::uint8_t>& masterKey) {
  const std::string account = accountOrThrow(ctx);
  // Example: the bytes {0, 1, 2, 250, 255} encode as "AAEC+v8=".
  const std::string wrapped = core::toBase64(masterKey);
  storeOf(ctx).set(kCredentialService, scoped(kBackupKeyName, account), wrapped);
  // The marker is written only once the credential write has returned; if it throws, neither
  // marker nor legacy removal happens.
  setMarker(ctx, scoped(kBackupMarkerPrefix, account));
  removeQuietly(ctx, kLegacyWrappedKey);
  return Json{{"method", "os-keychain"}, {"wrapped", wrapped}, {"storedAt", ctx.clock.nowIso()}};
}

std::optional<std::vector<std::uint8_t>> loadWrappedKey(core::Context& ctx) {
  const auto text = loadWithLegacy(ctx, kBackupKeyName, kBackupMarkerPrefix, kLegacyWrappedKey,
                                    "[keychain] load_secret failed:", "[keychain] legacy migration failed:",
                                    [](const std::string& legacy) {
                                      // The legacy entry is a JSON object and only its "wrapped"
                                      // field is used; at() throws when it is missing.
                                      const Json parsed = Json::parse(legacy);
                                      return parsed.at("wrapped").get<std::string>();
                                    });
  if (!text) return std::nullopt;
  auto bytes = core::fromBase64(*text);
  // Text that does not decode is logged and the empty result is returned as nullopt.
  if (!bytes) core::logWarning("[keychain] load_secret failed: the stored master key is not Base64");
  return bytes;
}

void clearWrappedKey(core::Context& ctx) {
  clearEntry(ctx, kBackupKeyName, kBackupMarkerPrefix, kLegacyWrappedKey, "[keychain] delete_secret failed:");
}

void storeByokKey(core::Context& ctx, const std::string& apiKey) {
  const std::string account = accountOrThrow(ctx);
  storeOf(ctx).set(kCredentialService, scoped(kByokKeyName, account), apiKey);
  setMarker(ctx, scoped(kByokMarkerPrefix, account));
  removeQuietly(ctx, kLegacyByokKey);
}

std::optional<std::string> loadByokKey(core::Context& ctx) {
  // The legacy model key entry is the raw text, so it is taken unchanged.
  return loadWithLegacy(ctx, kByokKeyName, kByokMarkerPrefix, kLegacyByokKey, "[keychain] load_byok failed:",
                        "[keychain] legacy byok migration failed:", [](const std::string& legacy) { return legacy; });
}

void clearByokKey(core::Context& ctx) {
  clearEntry(ctx, kByokKeyName, kByokMarkerPrefix, kLegacyByokKey, "[keychain] delete_byok failed:");
}

bool hasWrappedKeyMarker(core::Context& ctx) { return markerSet(ctx, kBackupMarkerPrefix); }
bool hasByokKeyMarker(core::Context& ctx) { return markerSet(ctx, kByokMarkerPrefix); }

void migrateLegacyKeychainToCurrentAccount(core::Context& ctx) {
  const auto account = ctx.location.currentAccountId();
  if (!account || account->empty()) return;
  const std::pair<const char*, const char*> entries[] = {{kBackupKeyName, kBackupMarkerPrefix},
                                                         {kByokKeyName, kByokMarkerPrefix}};
  for (const auto& [name, markerPrefix] : entries) {
    try {
      auto& store = storeOf(ctx);
      // The unscoped item is looked up with the bare name as the account.
      if (const auto value = store.get(kCredentialService, name)) {
        // An existing scoped value is kept; the unscoped value is deleted either way.
        if (!store.get(kCredentialService, scoped(name, *account))) {
          store.set(kCredentialService, scoped(name, *account), *value);
          setMarker(ctx, scoped(markerPrefix, *account));
        }
        // Deletion follows a successful copy; any failure skips the rest for this entry, is
        // logged, and the loop goes on to the next one.
        store.remove(kCredentialService, name);
      }
    } catch (const std::exception& e) {
      core::logWarning(std::string("[keychain] legacy migrate failed for ") + name + ": " + e.what());
    }
    // The bare prefix is the unscoped marker key; it is removed whether or not the move succeeded.
    removeQuietly(ctx, markerPrefix);
  }
}

}  // namespace tessaron::keys
