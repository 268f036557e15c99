/*
 * Reports what signing out would lose, then signs out. The service is told in the background and
 * the tokens are cleared. The model key is removed from memory and storage, along with either the
 * sensitive settings or all local data of the account.
 */
#include "app/account/sign_out.h"

#include "app/account/auth_api.h"
#include "app/account/token_store.h"
#include "app/core/log.h"
#include "app/fs/file_system.h"
#include "app/fs/key_value_store.h"
#include "app/fs/library_location.h"
#include "app/keys/account_keys.h"
#include "app/shell/settings.h"
#include "app/store/manifest.h"

namespace tessaron::account {

namespace {

// A missing, unreadable or non-array queue counts as zero pending items.
std::size_t pendingCount(core::Context& ctx) {
  try {
    const auto raw = ctx.kv.get(kPendingQueueKey);
    if (!raw) return 0;
    const Json queue = Json::parse(*raw, nullptr, false);
    return queue.is_array() ? queue.size() : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

Json signOutInfo(core::Context& ctx) {
  const Json settings = shell::loadSettings(ctx);
  const Json& backup = settings["backup"];
  // A cloud copy counts only when backup is enabled and lastBackupAt is a string.
  const bool cloud = backup.value("enabled", false) && backup.contains("lastBackupAt") && backup["lastBackupAt"].is_string();
  return Json{{"hasCloudCopy", cloud}, {"pendingCount", pendingCount(ctx)}};
}

void wipeLocalAccountData(core::Context& ctx, const std::string& userId) {
  std::string active;
  // Each removal step is tried on its own and logs its failure, so one failure does not stop the
  // others.
  try {
    active = ctx.location.getActiveLibraryPath();
    ctx.files.removeTree(active);
  } catch (const std::exception& e) {
    core::logError(std::string("[wipe] active library: ") + e.what());
  }
  try {
    const std::string accountDir = fs::parentDir(ctx.location.getAccountLibraryPath(userId));
    // The account directory is removed only when it differs from the active library already
    // removed, compared without trailing slashes.
    if (fs::withoutTrailingSlashes(accountDir) != fs::withoutTrailingSlashes(active)) ctx.files.removeTree(accountDir);
  } catch (const std::exception& e) {
    core::logError(std::string("[wipe] account dir: ") + e.what());
  }
  try {
    ctx.kv.remove(std::string(shell::kSettingsKeyPrefix) + userId);
  } catch (const std::exception& e) {
    core::logError(std::string("[wipe] settings: ") + e.what());
  }
  keys::clearWrappedKey(ctx);
}

void signOut(core::Context& ctx, bool wipeLocalData) {
  const auto account = ctx.location.currentAccountId();
  if (wipeLocalData && account && !account->empty()) wipeLocalAccountData(ctx, *account);
  // The access token is read before clearTokens below, so the logout call can still carry it.
  logoutInBackground(ctx, getAccessToken(ctx));
  clearTokens(ctx);
  // Without a wipe, only the sensitive settings are cleared.
  if (!wipeLocalData) shell::clearSensitiveSettings(ctx);
  // The core outlives the window's reload: the model key must not stay in memory for
  // whoever signs in next.
  shell::setByokKeyInMemory(ctx, std::nullopt);
  keys::clearByokKey(ctx);
  store::removeUserIdHint(ctx);
}

}  // namespace tessaron::account
