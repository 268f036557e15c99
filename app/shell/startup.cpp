/*
 * Drives the two halves of start-up and keeps their shared per-context state in a StartupState
 * guarded by one mutex. Each beginStartUp takes the next generation as its run id, and every later
 * step checks that id through isCurrent or advance, so a run replaced by a newer one stops and
 * answers "abandoned". Service calls, seams and the stop function run with the lock released.
 * endSession and the expiry handler reuse the same stopSync.
 */
#include "app/shell/startup.h"

#include <mutex>

#include "app/account/auth_api.h"
#include "app/account/token_store.h"
#include "app/core/command_error.h"
#include "app/core/event_bus.h"
#include "app/core/events.h"
#include "app/core/log.h"
#include "app/fs/library_location.h"
#include "app/shell/library_claim.h"
#include "app/shell/settings.h"
#include "app/store/manifest.h"
#include "app/store/trash.h"

namespace tessaron::shell {

namespace {

struct StartupState {
  std::mutex mutex;
  std::uint64_t generation = 0;
  std::string state = "auth";
  std::optional<Json> profile;
  std::function<void()> stopSync;
  bool expiryHandlerInstalled = false;
  StartupSeams seams;
};

StartupState& stateOf(core::Context& ctx) { return ctx.state->get<StartupState>(); }

bool isCurrent(core::Context& ctx, std::uint64_t run) {
  auto& s = stateOf(ctx);
  std::lock_guard lock(s.mutex);
  return s.generation == run;
}

// Sets the state when the run is still the newest; answers whether it was.
bool advance(core::Context& ctx, std::uint64_t run, const std::string& state) {
  auto& s = stateOf(ctx);
  std::lock_guard lock(s.mutex);
  if (s.generation != run) return false;
  s.state = state;
  return true;
}

// The stop function is taken out under the lock and called after the lock is released, so the lock
// is not held while it runs. A second call finds nothing and does nothing.
void stopSync(core::Context& ctx) {
  std::function<void()> stop;
  {
    auto& s = stateOf(ctx);
    std::lock_guard lock(s.mutex);
    stop = std::move(s.stopSync);
    s.stopSync = nullptr;
  }
  if (stop) stop();
}

Json userView(const std::optional<Json>& profile) {
  if (!profile) return Json(nullptr);
  Json view = *profile;
  const std::string id = view.value("id", std::string());
  view["displayName"] = account::displayName(view);
  // Ids longer than eight characters keep their first eight plus "…". Shorter ids are shown whole,
  // and a missing id gives an empty shortId.
  view["shortId"] = id.size() > 8 ? id.substr(0, 8) + "…" : id;
  return view;
}

Json abandoned(std::uint64_t run) { return Json{{"runId", run}, {"state", "abandoned"}, {"user", nullptr}}; }

bool hasText(const Json& record, const char* field) {
  const auto it = record.find(field);
  return it != record.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

}  // namespace

StartupSeams& startupSeams(core::Context& ctx) { return stateOf(ctx).seams; }

Json beginStartUp(core::Context& ctx) {
  auto& s = stateOf(ctx);
  std::uint64_t run = 0;
  {
    std::lock_guard lock(s.mutex);
    // Runs are numbered from 1, since the counter starts at 0 and is raised before use. The screen
    // goes back to "auth" for the new run.
    run = ++s.generation;
    s.state = "auth";
  }
  account::loadTokens(ctx);
  if (!account::isSignedIn(ctx)) {
    if (!isCurrent(ctx, run)) return abandoned(run);
    endSession(ctx);
    // A library named on the command line is used without any sign-in.
    const bool commandLineLibrary = ctx.location.libraryPathSetting().has_value();
    const std::string state = commandLineLibrary ? "ready" : "login";
    advance(ctx, run, state);
    return Json{{"runId", run}, {"state", state}, {"user", nullptr}};
  }

  Json profile;
  try {
    profile = account::me(ctx);
  } catch (const std::exception& e) {
    core::logWarning(std::string("[auth] the signed-in user could not be fetched: ") + e.what());
    if (!isCurrent(ctx, run)) return abandoned(run);
    endSession(ctx);
    Json out{{"runId", run}, {"state", "login"}, {"user", nullptr}};
    // Still signed in, but the service is out of reach or failing: the sign-in screen
    // says so and offers to try again rather than asking for a password that would not help.
    const auto* ce = dynamic_cast<const core::CommandError*>(&e);
    // Service trouble means a NetworkError, or an ApiException with status 500 or more. A missing
    // status counts as 0, so it is not trouble.
    const bool serviceTrouble =
        ce != nullptr && (ce->name() == "NetworkError" || (ce->name() == "ApiException" && ce->status().value_or(0) >= 500));
    // The notice is added only when the tokens survived the failed call. A sign-in that the call
    // itself ended leads to the plain sign-in screen.
    if (serviceTrouble && account::isSignedIn(ctx)) out["notice"] = e.what();
    return out;
  }
  if (!isCurrent(ctx, run)) return abandoned(run);

  const std::string id = profile["id"].get<std::string>();
  const auto previous = ctx.location.currentAccountId();
  // Switching to a different account stops the previous account's sync scheduler before the new
  // account becomes current.
  if (previous && *previous != id) stopSync(ctx);
  {
    std::lock_guard lock(s.mutex);
    s.profile = profile;
  }
  ctx.location.setCurrentAccountId(id);
  store::setUserIdHint(ctx, id);
  // A failed library claim is logged, and start-up still moves on to "storage".
  try {
    initAccountLibrary(ctx, id);
  } catch (const std::exception& e) {
    core::logError(std::string("[account] library claim failed: ") + e.what());
  }
  if (!advance(ctx, run, "storage")) return abandoned(run);
  return Json{{"runId", run}, {"state", "storage"}, {"user", userView(profile)}};
}

Json finishStartUp(core::Context& ctx, std::uint64_t run) {
  if (!isCurrent(ctx, run)) return Json{{"state", "abandoned"}};
  try {
    initByokKey(ctx);
  } catch (const std::exception& e) {
    core::logWarning(std::string("[settings] byok init failed: ") + e.what());
  }
  Json settings = loadSettings(ctx);
  // A dismissal that lasted only for the session is cleared at each start-up, and settings then
  // holds the saved record.
  if (settings["backup"].value("dismissedInSession", false)) settings = updateBackup(ctx, Json{{"dismissedInSession", false}});
  ctx.location.initCachedLibraryPath();

  Json manifest = Json::object();
  try {
    manifest = store::loadManifest(ctx);
    // The manifest is read again only when expired trash was removed, so its counts match the
    // library. If opening fails, the manifest stays an empty object.
    if (store::cleanupExpiredTrash(ctx) > 0) manifest = store::loadManifest(ctx);
  } catch (const std::exception& e) {
    core::logError(std::string("[storage] library open at start-up failed: ") + e.what());
  }
  if (!isCurrent(ctx, run)) return Json{{"state", "abandoned"}};

  const auto& seams = startupSeams(ctx);
  if (seams.migrateImageRefs) {
    try {
      seams.migrateImageRefs(ctx);
    } catch (const std::exception& e) {
      core::logError(std::string("[migrate-image-refs] 启动迁移异常: ") + e.what());
    }
  }

  try {
    // The service is asked only when the settings hold no non-empty salt.
    const bool backupExists =
        hasText(settings["backup"], "salt") || (seams.serviceHasBackup && seams.serviceHasBackup(ctx));
    // Restore is offered only for an empty library, with both counts at 0. Missing counts read as
    // 0, so a manifest that failed to load also qualifies.
    if (backupExists && manifest.value("pageCount", 0) == 0 && manifest.value("trashCount", 0) == 0) {
      if (!advance(ctx, run, "restore")) return Json{{"state", "abandoned"}};
      return Json{{"state", "restore"}};
    }
  } catch (const std::exception& e) {
    core::logWarning(std::string("[Restore] restore check failed: ") + e.what());
  }

  if (!isCurrent(ctx, run)) return Json{{"state", "abandoned"}};
  stopSync(ctx);
  std::function<void()> stop;
  if (seams.startSyncScheduler) stop = seams.startSyncScheduler(ctx);
  {
    auto& s = stateOf(ctx);
    std::lock_guard lock(s.mutex);
    // The stop function is kept only while this run is still the newest. Otherwise the scheduler
    // just started is stopped at once, so an abandoned run leaves nothing running.
    if (s.generation == run) {
      s.stopSync = std::move(stop);
      s.state = "ready";
      return Json{{"state", "ready"}};
    }
  }
  if (stop) stop();
  return Json{{"state", "abandoned"}};
}

Json runStartUp(core::Context& ctx) {
  Json begun = beginStartUp(ctx);
  // Only a "storage" answer goes on to the second half; any other answer is returned as it is,
  // without the run id.
  if (begun["state"] != "storage") return Json{{"state", begun["state"]}, {"user", begun["user"]}};
  const Json finished = finishStartUp(ctx, begun["runId"].get<std::uint64_t>());
  return Json{{"state", finished["state"]}, {"user", begun["user"]}};
}

Json bootStatus(core::Context& ctx) {
  auto& s = stateOf(ctx);
  std::lock_guard lock(s.mutex);
  return Json{{"state", s.state}, {"user", userView(s.profile)}};
}

Json currentUser(core::Context& ctx) {
  auto& s = stateOf(ctx);
  std::lock_guard lock(s.mutex);
  return userView(s.profile);
}

Json refreshUser(core::Context& ctx) {
  // The service call is made before the lock is taken. When no profile is held, nothing is
  // replaced and null comes back.
  Json profile = account::me(ctx);
  auto& s = stateOf(ctx);
  std::lock_guard lock(s.mutex);
  // Only the signed-in account's record is replaced; a different answer means the
  // session changed underneath, which start-up handles.
  if (s.profile && (*s.profile)["id"] == profile["id"]) s.profile = profile;
  return userView(s.profile);
}

void endSession(core::Context& ctx) {
  stopSync(ctx);
  ctx.location.setCurrentAccountId(std::nullopt);
  {
    auto& s = stateOf(ctx);
    std::lock_guard lock(s.mutex);
    s.profile.reset();
    s.state = "login";
  }
  ctx.location.initCachedLibraryPath();
}

void installSessionExpiryHandler(core::Context& ctx) {
  auto& s = stateOf(ctx);
  {
    std::lock_guard lock(s.mutex);
    if (s.expiryHandlerInstalled) return;
    s.expiryHandlerInstalled = true;
  }
  // The handler keeps a reference to ctx, so the context must outlive the subscription.
  ctx.events.subscribe([&ctx](const std::string& name, const Json& payload) {
    if (name != core::kSessionExpired) return;
    core::logWarning("[auth] session expired, reason = " + payload.value("reason", std::string()));
    endSession(ctx);
  });
}

}  // namespace tessaron::shell
