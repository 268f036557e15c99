#pragma once
// Registers the "content.*" commands (pure conversions over JSON arguments).
#include "app/api/command_table.h"

namespace tessaron::content {

void registerContentCommands(api::CommandTable& table);

}  // namespace tessaron::content
