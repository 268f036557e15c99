#pragma once
// Which library folder a signing-in account gets, and what happens to a folder found
// on disk. The claim never deletes: a library of another user is moved aside, and an
// old shared library of another user is left where it is.
//
// Outcomes: "existing" (the account's folder exists and is this user's or nobody's),
// "corrupt-quarantined" (it belonged to another user and was moved to
// "<accountLib>.corrupt-<ms>"), "claimed-matched" / "claimed-ownerless" (the old shared
// library was this user's / nobody's and was moved into the account's folder; an
// owner-less manifest is stamped with the user), "created-fresh" (nothing to take over;
// the library is created empty on first use).
#include <functional>
#include <string>

#include "app/core/clock.h"
#include "app/core/context.h"
#include "app/fs/file_system.h"

namespace tessaron::shell {

struct ClaimHooks {
  std::function<void()> migrateSettings;  // run after a legacy library was taken over
  std::function<void()> migrateKeychain;  // then this
};

struct ClaimRequest {
  std::string userId;
  std::string accountLib;
  std::string legacyLib;
  fs::FileSystem& files;  // exists, readText, writeText, move
  ClaimHooks hooks;
  const core::Clock& clock;
};

// Throws what the file operations throw (a folder that cannot be moved, say).
std::string claimLibrary(const ClaimRequest& request);

// claimLibrary for the account's default folder and the legacy folder, with the
// settings and credential-store moves as hooks; logs the outcome.
std::string initAccountLibrary(core::Context& ctx, const std::string& userId);

}  // namespace tessaron::shell
