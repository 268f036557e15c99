#pragma once
// The signed-in account's preferences: one JSON record per account in the local
// key-value store under "tessaron.settings.<accountId>", read afresh on every call.
// The user's own model key never rests in the record: it lives in the credential store
// and, while the application runs, in memory (see ensureByokKey).
//
// Without a signed-in account reads give the defaults and writes are refused with a
// logged warning. A record that does not parse reads as the defaults; the unreadable
// text is kept aside under "<key>.corrupt-<ms>" before anything overwrites it.
#include <optional>
#include <string>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::shell {

inline constexpr const char* kSettingsKeyPrefix = "tessaron.settings.";
inline constexpr const char* kLegacySettingsKey = "tessaron.settings.main";
inline constexpr const char* kThemeMirrorKey = "tessaron.theme";

// "tessaron.settings." + the current account id, or nullopt without one.
std::optional<std::string> settingsStorageKey(core::Context& ctx);

Json defaultSettings();
// The stored record merged over the defaults, field by field; llm.apiKey is the
// in-memory key (null when none).
Json loadSettings(core::Context& ctx);
// Writes the record for the current account with llm.apiKey as null.
void saveSettings(core::Context& ctx, const Json& record);

// Each reads, changes one part, saves and returns the new record.
Json updateLlm(core::Context& ctx, const Json& partial);  // "apiKey" in partial sets the in-memory key
Json updateBackup(core::Context& ctx, const Json& partial);
Json updateLibraryPath(core::Context& ctx, const std::optional<std::string>& path);
Json updateSidebarExpanded(core::Context& ctx, const Json& groupIds);
Json updateWikilinkHintDismissed(core::Context& ctx, const std::string& at);
Json updateWikilinkFirstLink(core::Context& ctx, const std::string& at);
Json updateImageRefsMigratedAt(core::Context& ctx, const std::string& at);
Json updateTelemetryEnabled(core::Context& ctx, bool enabled);
// Also writes the mode to the theme mirror "tessaron.theme" (with or without an account).
Json updateTheme(core::Context& ctx, const std::string& mode);

// Moves "tessaron.settings.main" to the current account's key unless that key holds a
// record already; removes the legacy entry either way.
void migrateLegacySettingsToCurrentAccount(core::Context& ctx);

// Empties the in-memory model key and saves the record.
void clearSensitiveSettings(core::Context& ctx);
// One-time move of a model key that older versions left in the record into the
// credential store (and memory).
void initByokKey(core::Context& ctx);
// The model key: from memory; else from the credential store when its marker says one
// is stored (then kept in memory); else nullopt.
std::optional<std::string> ensureByokKey(core::Context& ctx);
void setByokKeyInMemory(core::Context& ctx, const std::optional<std::string>& key);

// "dark" or "light" for a mode and the system's preference.
std::string resolveTheme(const std::string& mode, bool systemPrefersDark);

}  // namespace tessaron::shell
