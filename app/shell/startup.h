#pragma once
// Start-up: each time the interface loads it asks the core which screen to show. The
// sequence has two halves so the interface can say what it is waiting for:
//
//   beginStartUp   "auth": load the tokens; without one → "login". Ask the service for
//                  the user; on any failure → "login". Then the account becomes
//                  current and its library folder is claimed → "storage".
//                  (A library named on the command line with no sign-in → "ready".)
//   finishStartUp  "storage": model-key move, library path, manifest and expired trash,
//                  the image-reference migration, the restore check → "restore", else
//                  the sync scheduler starts → "ready".
//
// A newer run abandons an older one: the older run's later steps are skipped and it
// answers "abandoned". When the sign-in expires ("session-expired"), the session ends:
// the sync scheduler stops, the account and user are forgotten, the state is "login".
//
// Steps that belong to subsystems built later are seams (StartupSeams); until those
// subsystems fill them they do nothing.
//
// Thread-safe; the service calls are made without holding any lock.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::shell {

struct StartupSeams {
  // The one-time rewrite of image references; expected to return at once and do its
  // work in the background. Its failure is logged.
  std::function<void(core::Context&)> migrateImageRefs;
  // Whether the service holds a cloud backup of this account (asked only when the
  // settings hold no backup salt).
  std::function<bool(core::Context&)> serviceHasBackup;
  // Starts the sync scheduler; returns the function that stops it.
  std::function<std::function<void()>(core::Context&)> startSyncScheduler;
};

// The seams of this core, for the subsystems that fill them.
StartupSeams& startupSeams(core::Context& ctx);

// {runId, state: "login" | "storage" | "ready" | "abandoned", user: UserView | null}
Json beginStartUp(core::Context& ctx);
// {state: "restore" | "ready" | "abandoned"}
Json finishStartUp(core::Context& ctx, std::uint64_t runId);
// Both halves (the command line's start-up): {state, user}.
Json runStartUp(core::Context& ctx);

// {state: "auth" | "storage" | "login" | "restore" | "ready", user: UserView | null}
Json bootStatus(core::Context& ctx);

// The signed-in user as screens show it: the profile plus displayName and shortId (the
// first 8 characters of the id and "…"); null when nobody is signed in.
Json currentUser(core::Context& ctx);
// Asks the service again and keeps the answer. Fails as the service call fails.
Json refreshUser(core::Context& ctx);

// Forgets the session (sign-out, expired sign-in): stops the sync scheduler, clears the
// current account and the user, state "login".
void endSession(core::Context& ctx);

// Subscribes the reaction to "session-expired" on the context's event bus; once per core.
void installSessionExpiryHandler(core::Context& ctx);

}  // namespace tessaron::shell
