#pragma once
#include "app/core/command_table.h"

namespace tessaron::account {
// account.*: signing in, registering and signing out, the usage-count catalogue and
// track, and the addresses of the service's legal pages.
void registerAccountCommands(core::CommandTable& table);
}  // namespace tessaron::account
