#pragma once
// keys.store_secret, keys.load_secret, keys.delete_secret: the interface's access to the
// credential store (service "tessaron", account = the key), limited to the allow-list.
//
//   keys.store_secret {args: {key, value_b64}} → null
//   keys.load_secret  {key}                    → {value_b64: text | null}
//   keys.delete_secret {key}                   → null (a missing item counts as deleted)
//
// The sign-in tokens are on the allow-list for the core's own use but are never handed
// out: loading one fails with "keychain key not readable: <key>".
// Failures are plain errors with the texts "keychain key not allowed: <key>",
// "keychain entry init failed: <error>" and "keychain store|load|delete failed: <error>".
// Handlers block on the credential store; front ends call them on worker threads.
#include "app/core/command_table.h"

namespace tessaron::keys {

inline constexpr const char* kCredentialService = "tessaron";

void registerKeysCommands(core::CommandTable& table);

}  // namespace tessaron::keys
