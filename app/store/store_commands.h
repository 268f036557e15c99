#pragma once
#include "app/core/command_table.h"

namespace tessaron::store {

// Registers every library-store command ("store.<operation>").
void registerStoreCommands(core::CommandTable& table);

}  // namespace tessaron::store
