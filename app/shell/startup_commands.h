#pragma once
#include "app/core/command_table.h"

namespace tessaron::shell {
// shell.startUp / shell.continueStartUp (the two halves of start-up), shell.getBootState,
// shell.getUser, shell.refreshUser and shell.appInfo.
void registerStartupCommands(core::CommandTable& table);
}  // namespace tessaron::shell
