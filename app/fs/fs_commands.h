#pragma once
#include <functional>

#include "app/core/command_table.h"
#include "app/fs/library_migration.h"

namespace tessaron::fs {
// fs.* commands: the ten file operations, the library-location functions, relocation
// and the storage-location card. `manifests` comes from the library store.
using ManifestHooksFor = std::function<ManifestHooks(core::Context&)>;
void registerFsCommands(core::CommandTable& table, ManifestHooksFor manifestsFor);
}  // namespace tessaron::fs
