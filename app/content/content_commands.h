#pragma once
// Registers the "content.*" commands (pure conversions over JSON arguments).
#include "app/core/command_table.h"

namespace tessaron::content {

void registerContentCommands(core::CommandTable& table);

}  // namespace tessaron::content
