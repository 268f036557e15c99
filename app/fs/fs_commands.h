#pragma once
#include <functional>

#include "app/api/command_table.h"
#include "app/fs/library_migration.h"

namespace tessaron::fs {
// fs.* commands: the ten file operations, the library-location functions, relocation
// and the storage-location card. `manifests` comes from the library store.
using ManifestHooksFor = std::function<ManifestHooks(api::Context&)>;
void registerFsCommands(api::CommandTable& table, ManifestHooksFor manifestsFor);
}  // namespace tessaron::fs
