#pragma once
// Assembles the command table of every subsystem; front ends build one at start-up.
#include "app/core/command_table.h"

namespace tessaron::api {

core::CommandTable buildCommandTable();

}  // namespace tessaron::api
