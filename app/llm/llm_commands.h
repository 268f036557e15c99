#pragma once
#include "app/core/command_table.h"

namespace tessaron::llm {

// Registers the "llm.*" commands: model settings and the connection test, the ingest as a
// job with its merge question, the sweep of interrupted merges and the background
// re-compiles.
void registerLlmCommands(core::CommandTable& table);

}  // namespace tessaron::llm
