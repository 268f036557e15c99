#pragma once
// The signed-in account's secrets in the operating system's credential store: the
// backup master key ("backup-mk:<accountId>", Base64) and the user's own model key
// ("byok-key:<accountId>", the text as typed). Each entry has a presence marker in the
// local key-value store ("tessaron.keychain.has_backup_mk:<id>", ".has_byok:<id>") so
// screens can decide what to offer without touching the credential store. Values older
// versions kept in the key-value store or under unscoped names are moved on first use.
//
// Every operation acts for the current account (fs::LibraryLocation::currentAccountId)
// and refuses to act without one: stores throw "[keychain] account context not set —
// refusing to touch keychain"; loads answer nullopt and clears do nothing (both log).
// Store failures reach the caller; load and clear failures are logged, never thrown.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::keys {

inline constexpr const char* kBackupKeyName = "backup-mk";
inline constexpr const char* kByokKeyName = "byok-key";
inline constexpr const char* kBackupMarkerPrefix = "tessaron.keychain.has_backup_mk";
inline constexpr const char* kByokMarkerPrefix = "tessaron.keychain.has_byok";
inline constexpr const char* kLegacyWrappedKey = "tessaron.wrapped_mk";
inline constexpr const char* kLegacyByokKey = "tessaron.byok_key";

// → {method: "os-keychain", wrapped: Base64, storedAt}
Json storeWrappedKey(core::Context& ctx, const std::vector<std::uint8_t>& masterKey);
std::optional<std::vector<std::uint8_t>> loadWrappedKey(core::Context& ctx);
void clearWrappedKey(core::Context& ctx);

void storeByokKey(core::Context& ctx, const std::string& apiKey);
std::optional<std::string> loadByokKey(core::Context& ctx);
void clearByokKey(core::Context& ctx);

bool hasWrappedKeyMarker(core::Context& ctx);
bool hasByokKeyMarker(core::Context& ctx);

// Moves the unscoped entries "backup-mk" and "byok-key" to the account's names (never
// overwriting a scoped value), deletes them and their unscoped markers.
void migrateLegacyKeychainToCurrentAccount(core::Context& ctx);

}  // namespace tessaron::keys
