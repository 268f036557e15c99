/*
 * Decides which library folder a signing-in account uses. claimLibrary looks first at the account
 * folder, then at the legacy folder, and reads each manifest's userId through readOwner. Depending
 * on the owner it moves, stamps or leaves folders, and it runs the migration hooks only after a
 * takeover. initAccountLibrary builds the request from the context and logs the outcome.
 */
#include "app/shell/library_claim.h"

#include <optional>

#include "app/core/json.h"
#include "app/core/log.h"
#include "app/fs/library_location.h"
#include "app/keys/account_keys.h"
#include "app/shell/settings.h"

namespace tessaron::shell {

namespace {

struct ManifestOwner {
  std::optional<Json> manifest;  // set when manifest.json parsed as an object
  std::optional<std::string> owner;
};

// A missing, unreadable or unparsable manifest has no owner.
ManifestOwner readOwner(fs::FileSystem& files, const std::string& library) {
  ManifestOwner out;
  std::optional<std::string> text;
  try {
    text = files.readText(library + "/manifest.json");
  } catch (const std::exception&) {
    return out;
  }
  if (!text) return out;
  Json parsed = Json::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return out;
  const auto it = parsed.find("userId");
  // An empty or non-string userId counts as no owner, but the parsed manifest is still kept so
  // that it can be stamped later.
  if (it != parsed.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) out.owner = it->get<std::string>();
  out.manifest = std::move(parsed);
  return out;
}

}  // namespace

std::string claimLibrary(const ClaimRequest& r) {
  if (r.files.exists(r.accountLib)) {
    const auto found = readOwner(r.files, r.accountLib);
    if (found.owner && *found.owner != r.userId) {
      // The folder is moved aside, not deleted; the millisecond suffix keeps folders quarantined
      // at different moments apart.
      r.files.move(r.accountLib, r.accountLib + ".corrupt-" + std::to_string(r.clock.nowMs()));
      return "corrupt-quarantined";
    }
    return "existing";
  }
  if (!r.files.exists(r.legacyLib)) return "created-fresh";
  const auto found = readOwner(r.files, r.legacyLib);
  // A legacy library of another user is left in place, and the account starts empty.
  if (found.owner && *found.owner != r.userId) return "created-fresh";
  r.files.move(r.legacyLib, r.accountLib);
  // Only an object manifest without an owner is rewritten. With no readable manifest nothing is
  // written, yet the outcome is still "claimed-ownerless".
  if (!found.owner && found.manifest) {
    Json stamped = *found.manifest;
    stamped["userId"] = r.userId;
    r.files.writeText(r.accountLib + "/manifest.json", stamped.dump(2));
  }
  // Settings migrate before the credential store, and either hook may be empty.
  if (r.hooks.migrateSettings) r.hooks.migrateSettings();
  if (r.hooks.migrateKeychain) r.hooks.migrateKeychain();
  return found.owner ? "claimed-matched" : "claimed-ownerless";
}

std::string initAccountLibrary(core::Context& ctx, const std::string& userId) {
  const ClaimRequest request{userId,
                             ctx.location.getAccountLibraryPath(userId),
                             ctx.location.getLegacyLibraryPath(),
                             ctx.files,
                             {[&ctx] { migrateLegacySettingsToCurrentAccount(ctx); },
                              [&ctx] { keys::migrateLegacyKeychainToCurrentAccount(ctx); }},
                             ctx.clock};
  const std::string outcome = claimLibrary(request);
  core::logInfo("[account] library init: " + outcome + " (userId=" + userId.substr(0, 8) + "…)");
  return outcome;
}

}  // namespace tessaron::shell
