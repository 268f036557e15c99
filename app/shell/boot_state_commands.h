#pragma once
#include "app/core/command_table.h"

namespace tessaron::shell {
// shell.getBootState: which set of addresses the interface offers. Sign-in is not built
// yet, so the state is "login" unless a library was named on the command line, which
// needs no sign-in and goes straight to "ready".
void registerBootStateCommands(core::CommandTable& table);
}  // namespace tessaron::shell
