#pragma once
#include "app/core/command_table.h"

namespace tessaron::api {
// api.version, api.listCommands, jobs.cancel, jobs.status.
void registerApiCommands(core::CommandTable& table);
}
