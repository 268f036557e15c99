#pragma once
#include "app/api/command_table.h"

namespace tessaron::api {
// api.version, api.listCommands, jobs.cancel, jobs.status.
void registerApiCommands(CommandTable& table);
}
