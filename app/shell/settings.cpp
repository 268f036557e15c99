/*
 * Keeps the per-account settings record in the key-value store under kSettingsKeyPrefix plus the
 * account id. Loads overlay the stored fields on defaultSettings field by field, accepting only
 * the types the defaults allow. The bring-your-own model key lives only in memory (context state)
 * and the keychain: every load fills llm.apiKey from memory and every save writes it as null.
 * Changes go through update, which holds a per-context lock across load, change and save. Without
 * an account, loads give the defaults plus the theme mirror and saves are refused.
 */
#include "app/shell/settings.h"

#include <mutex>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/fs/key_value_store.h"
#include "app/fs/library_location.h"
#include "app/keys/account_keys.h"

namespace tessaron::shell {

namespace {

// The model key while the application runs; kept in the context's state.
struct ByokMemory {
  // Guards `key`; nullopt means no model key is held.
  std::mutex mutex;
  std::optional<std::string> key;
};

// Returns a copy taken under the lock, so callers never hold a reference into the shared state.
std::optional<std::string> byokInMemory(core::Context& ctx) {
  auto& m = ctx.state->get<ByokMemory>();
  std::lock_guard lock(m.mutex);
  return m.key;
}

Json keyOrNull(const std::optional<std::string>& key) { return key ? Json(*key) : Json(nullptr); }

bool isTextOrNull(const Json& v) { return v.is_string() || v.is_null(); }

// Overlays the stored object's fields on `defaults` where the stored value has the type
// the default allows (text-or-null fields accept text or null, booleans booleans).
void overlay(Json& defaults, const Json& stored) {
  // Only fields present in `defaults` are looked at, so stored fields unknown to the defaults are
  // dropped on the next load; a stored value that is not an object is ignored whole.
  if (!stored.is_object()) return;
  for (auto& [field, value] : defaults.items()) {
    const auto it = stored.find(field);
    if (it == stored.end()) continue;
    // A boolean default takes only a boolean, a text default only text, and a null default text or
    // null: a stored llm.mode of 3 leaves "platform" in place.
    if (value.is_boolean() ? it->is_boolean() : value.is_string() ? it->is_string() : isTextOrNull(*it)) value = *it;
  }
}

std::optional<Json> readStored(core::Context& ctx, const std::string& key) {
  std::optional<std::string> raw;
  try {
    // A store that fails to read counts as no record, and the defaults are used.
    raw = ctx.kv.get(key);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!raw) return std::nullopt;
  // Parsed without exceptions; bad JSON comes back as a discarded value instead of throwing.
  Json parsed = Json::parse(*raw, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    // Keep the unreadable record where a person (or support) can still find it; the next
    // save would otherwise overwrite it.
    const std::string aside = key + ".corrupt-" + std::to_string(ctx.clock.nowMs());
    try {
      // Only the first unreadable record is copied aside; once any ".corrupt-" key exists, no
      // further copy is made, and a failing store is ignored.
      if (ctx.kv.keysWithPrefix(key + ".corrupt-").empty()) ctx.kv.set(aside, *raw);
    } catch (const std::exception&) {
    }
    core::logWarning("[settings] the settings record does not parse; using the defaults (kept as " + aside + ")");
    return std::nullopt;
  }
  return parsed;
}

Json merged(core::Context& ctx, const std::optional<Json>& stored) {
  Json out = defaultSettings();
  // The key always comes from memory, never from the stored record, including when nothing is
  // stored.
  out["llm"]["apiKey"] = keyOrNull(byokInMemory(ctx));
  if (!stored) return out;
  const Json& s = *stored;
  if (auto it = s.find("libraryPath"); it != s.end() && it->is_string()) out["libraryPath"] = *it;
  if (auto it = s.find("llm"); it != s.end()) {
    // The llm object is overlaid on a copy and its apiKey reset from memory afterwards, so a
    // stored apiKey never reaches the loaded record.
    Json llm = out["llm"];
    overlay(llm, *it);
    llm["apiKey"] = keyOrNull(byokInMemory(ctx));
    out["llm"] = llm;
  }
  if (auto it = s.find("backup"); it != s.end()) overlay(out["backup"], *it);
  // Taken only when every element is text; an empty array qualifies.
  if (auto it = s.find("sidebarExpandedGroupIds"); it != s.end() && it->is_array()) {
    bool allText = true;
    for (const auto& id : *it) allText = allText && id.is_string();
    if (allText) out["sidebarExpandedGroupIds"] = *it;
  }
  // Only an explicit false is taken; anything else leaves the default true.
  if (auto it = s.find("telemetryEnabled"); it != s.end() && it->is_boolean() && !it->get<bool>())
    out["telemetryEnabled"] = false;
  for (const char* field : {"imageRefsMigratedAt", "wikilinkHintDismissedAt", "wikilinkFirstLinkAt"})
    if (auto it = s.find(field); it != s.end() && it->is_string()) out[field] = *it;
  if (auto it = s.find("theme"); it != s.end() && it->is_string()) {
    const auto& t = it->get_ref<const std::string&>();
    // Any other theme text leaves "system".
    if (t == "light" || t == "dark" || t == "system") out["theme"] = t;
  }
  return out;
}

// Settings are changed by read-modify-write from commands and background jobs alike (the
// image-reference migration stamps its date while the user saves a model choice); one
// lock per core keeps one writer from putting back a record that predates another's.
struct SettingsWriteLock {
  std::mutex mutex;
};

template <typename Change>
Json update(core::Context& ctx, Change change) {
  // The lock is held across load, change and save; `change` must not call update again, as the
  // mutex is not recursive.
  std::lock_guard lock(ctx.state->get<SettingsWriteLock>().mutex);
  Json record = loadSettings(ctx);
  change(record);
  saveSettings(ctx, record);
  return record;
}

// Stores the record again so no key stays in it; best effort on the way in and out of an
// account, where a failed write leaves the previous record and is retried next time.
void rewriteWithoutKey(core::Context& ctx) {
  try {
    // An empty change still loads and saves, and saving writes apiKey as null, so any key left in
    // the stored record is removed.
    update(ctx, [](Json&) {});
  } catch (const std::exception& e) {
    core::logWarning(std::string("[settings] rewriting the settings record failed: ") + e.what());
  }
}

}  // namespace

std::optional<std::string> settingsStorageKey(core::Context& ctx) {
  const auto id = ctx.location.currentAccountId();
  // An empty account id counts as no account.
  if (!id || id->empty()) return std::nullopt;
  return std::string(kSettingsKeyPrefix) + *id;
}

// sidebarExpandedGroupIds and the dated fields start as null and are only ever filled by the
// update functions below.
Json defaultSettings() {
  return Json{{"libraryPath", nullptr},
              {"llm", {{"mode", "platform"}, {"provider", nullptr}, {"model", nullptr}, {"apiKey", nullptr}}},
              {"backup",
               {{"enabled", false},
                {"lastBackupAt", nullptr},
                {"salt", nullptr},
                {"wrappedMKBase64", nullptr},
                {"wrappedMKNonceBase64", nullptr},
                {"wrappedMKPwdBase64", nullptr},
                {"wrappedMKPwdNonceBase64", nullptr},
                {"dismissedInSession", false},
                {"permanentlyDismissed", false},
                {"firstPromptedAt", nullptr}}},
              {"sidebarExpandedGroupIds", nullptr},
              {"telemetryEnabled", true},
              {"imageRefsMigratedAt", nullptr},
              {"wikilinkHintDismissedAt", nullptr},
              {"wikilinkFirstLinkAt", nullptr},
              {"theme", "system"}};
}

Json loadSettings(core::Context& ctx) {
  const auto key = settingsStorageKey(ctx);
  Json record = merged(ctx, key ? readStored(ctx, *key) : std::nullopt);
  // Without an account the theme mirror is the only place a choice is kept; the
  // defaults must not undo it once the interface is up.
  if (!key) {
    try {
      const auto mirror = ctx.kv.get(kThemeMirrorKey);
      // Only the three known modes are taken from the mirror; any other value leaves the default.
      if (mirror && (*mirror == "light" || *mirror == "dark" || *mirror == "system")) record["theme"] = *mirror;
    } catch (const std::exception&) {
    }
  }
  return record;
}

void saveSettings(core::Context& ctx, const Json& record) {
  const auto key = settingsStorageKey(ctx);
  if (!key) {
    core::logWarning("[settings] saveSettings called without account context — write refused");
    return;
  }
  Json stored = record;
  // The key is nulled in a copy; the caller's record keeps its apiKey.
  if (stored.contains("llm") && stored["llm"].is_object()) stored["llm"]["apiKey"] = nullptr;
  // A failed write must not read as a saved choice: the caller (a command) reports it.
  ctx.kv.set(*key, stored.dump());
}

Json updateLlm(core::Context& ctx, const Json& partial) {
  // Text sets the in-memory key, and any other value, null included, clears it; this happens
  // before the write lock is taken.
  if (partial.is_object() && partial.contains("apiKey")) {
    const Json& k = partial["apiKey"];
    setByokKeyInMemory(ctx, k.is_string() ? std::optional<std::string>(k.get<std::string>()) : std::nullopt);
  }
  return update(ctx, [&](Json& r) {
    if (!partial.is_object()) return;
    // Other fields are copied without a type check; a value of the wrong type is dropped by the
    // overlay on the next load.
    for (const auto& [field, value] : partial.items())
      if (field != "apiKey") r["llm"][field] = value;
    // Refilled from memory so the returned record shows the current key, while saveSettings has
    // already stored it as null.
    r["llm"]["apiKey"] = keyOrNull(byokInMemory(ctx));
  });
}

Json updateBackup(core::Context& ctx, const Json& partial) {
  return update(ctx, [&](Json& r) {
    if (!partial.is_object()) return;
    // Fields unknown to the defaults are stored but dropped again on the next load.
    for (const auto& [field, value] : partial.items()) r["backup"][field] = value;
  });
}

Json updateLibraryPath(core::Context& ctx, const std::optional<std::string>& path) {
  // nullopt stores null, which the next load reads back as the default null.
  return update(ctx, [&](Json& r) { r["libraryPath"] = keyOrNull(path); });
}

Json updateSidebarExpanded(core::Context& ctx, const Json& groupIds) {
  return update(ctx, [&](Json& r) { r["sidebarExpandedGroupIds"] = groupIds; });
}

Json updateWikilinkHintDismissed(core::Context& ctx, const std::string& at) {
  return update(ctx, [&](Json& r) { r["wikilinkHintDismissedAt"] = at; });
}

Json updateWikilinkFirstLink(core::Context& ctx, const std::string& at) {
  return update(ctx, [&](Json& r) { r["wikilinkFirstLinkAt"] = at; });
}

Json updateImageRefsMigratedAt(core::Context& ctx, const std::string& at) {
  return update(ctx, [&](Json& r) { r["imageRefsMigratedAt"] = at; });
}

Json updateTelemetryEnabled(core::Context& ctx, bool enabled) {
  return update(ctx, [&](Json& r) { r["telemetryEnabled"] = enabled; });
}

Json updateTheme(core::Context& ctx, const std::string& mode) {
  Json record = update(ctx, [&](Json& r) { r["theme"] = mode; });
  // Without an account saveSettings refuses quietly, so this mirror write is the only place the
  // choice is kept; when the record write throws, the mirror is not reached.
  try {
    ctx.kv.set(kThemeMirrorKey, mode);
  } catch (const std::exception&) {
  }
  return record;
}

void migrateLegacySettingsToCurrentAccount(core::Context& ctx) {
  const auto key = settingsStorageKey(ctx);
  if (!key) return;
  try {
    // An existing account record wins over the legacy one; the legacy key is removed in both
    // cases, and store errors are ignored.
    if (const auto legacy = ctx.kv.get(kLegacySettingsKey)) {
      if (!ctx.kv.get(*key)) ctx.kv.set(*key, *legacy);
      ctx.kv.remove(kLegacySettingsKey);
    }
  } catch (const std::exception&) {
  }
}

void setByokKeyInMemory(core::Context& ctx, const std::optional<std::string>& key) {
  auto& m = ctx.state->get<ByokMemory>();
  std::lock_guard lock(m.mutex);
  m.key = key;
}

void clearSensitiveSettings(core::Context& ctx) {
  // Memory is cleared first so the rewrite that follows stores, and returns, a null key.
  setByokKeyInMemory(ctx, std::nullopt);
  rewriteWithoutKey(ctx);
}

// Moves a key still stored in the record into memory and the keychain, then rewrites the record
// without it; a keychain failure is logged and the rewrite still runs.
void initByokKey(core::Context& ctx) {
  const auto key = settingsStorageKey(ctx);
  if (!key) return;
  const auto stored = readStored(ctx, *key);
  if (!stored || !stored->contains("llm") || !(*stored)["llm"].is_object()) return;
  const Json& apiKey = (*stored)["llm"].value("apiKey", Json());
  if (!apiKey.is_string() || apiKey.get_ref<const std::string&>().empty()) return;
  setByokKeyInMemory(ctx, apiKey.get<std::string>());
  try {
    keys::storeByokKey(ctx, apiKey.get<std::string>());
  } catch (const std::exception& e) {
    core::logWarning(std::string("[settings] byok keychain migrate failed: ") + e.what());
  }
  rewriteWithoutKey(ctx);
}

std::optional<std::string> ensureByokKey(core::Context& ctx) {
  // Memory first; the keychain is read only when its marker says a key is there, and a loaded key
  // is cached in memory for later calls.
  if (auto key = byokInMemory(ctx)) return key;
  if (!keys::hasByokKeyMarker(ctx)) return std::nullopt;
  auto key = keys::loadByokKey(ctx);
  if (key) setByokKeyInMemory(ctx, key);
  return key;
}

// Any mode other than "dark" or "light", "system" included, follows the system preference.
std::string resolveTheme(const std::string& mode, bool systemPrefersDark) {
  if (mode == "dark") return "dark";
  if (mode == "light") return "light";
  return systemPrefersDark ? "dark" : "light";
}

}  // namespace tessaron::shell
