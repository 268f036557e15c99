#pragma once
#include "app/api/command_table.h"

namespace tessaron::store {

// Registers every library-store command ("store.<operation>").
void registerStoreCommands(api::CommandTable& table);

}  // namespace tessaron::store
