#pragma once
#include "app/core/command_table.h"

namespace tessaron::shell {

// shell.paletteMatchScore and shell.paletteItems: the command palette's list for a query,
// with the page hits taken from the library's search index.
void registerPaletteCommands(core::CommandTable& table);

}  // namespace tessaron::shell
