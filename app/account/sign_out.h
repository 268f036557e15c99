#pragma once
// Signing out of this machine, optionally wiping the account's local copy.
//
// Without the wipe the library, the account's settings record and its master key stay,
// so the next sign-in of the same account finds everything as it was; the model key is
// removed from memory, the record and the credential store either way. Ending the
// session in the shell (current account, sync, boot state) is the caller's last step.
#include <string>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::account {

// Where earlier sync runs left changes that did not reach the service yet.
inline constexpr const char* kPendingQueueKey = "tessaron.backup.pendingQueue";

// What the sign-out dialog needs: {hasCloudCopy: backup on and backed up at least once,
// pendingCount: entries in the sync failure queue}.
Json signOutInfo(core::Context& ctx);

// Steps, in order: the wipe (when asked and an account is current; its failures are
// logged and ignored), the logout call in the background with the token held now, the
// tokens, the sensitive settings (without the wipe), the model key in the credential
// store, the user id hint. Never throws for a failing step.
void signOut(core::Context& ctx, bool wipeLocalData);

// Removes the active library folder, the account's folder under the application data
// folder, its settings record and its master key. Each failure is logged and the next
// step runs.
void wipeLocalAccountData(core::Context& ctx, const std::string& userId);

}  // namespace tessaron::account
