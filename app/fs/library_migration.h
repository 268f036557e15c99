#pragma once
// Relocation of the active library to a folder the user picked.
#include <cstdint>
#include <functional>
#include <string>

#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/fs/file_system.h"
#include "app/fs/library_location.h"

namespace tessaron::fs {

// The manifest operations relocation needs; supplied by the library store so this
// layer does not depend on it.
struct ManifestHooks {
  // Loads (or creates) the manifest of the library at the given path.
  std::function<Json(const std::string& libraryPath)> load;
  std::function<void(const Json& manifest, const std::string& libraryPath)> write;
};

struct MigrationResult {
  std::uint64_t fileCount = 0;
  std::uint64_t totalBytes = 0;
  std::string newPath;
};

// Copies the library at `oldPath` into normalizeToLibraryPath(pickedParent), verifies
// the copy, makes it the active library and removes the old folder. Throws
// core::CommandError with the user-facing message on every failure; on failure the
// settings and the old library are left as they were and nothing copied remains.
// Refuses (before touching anything) a target equal to or inside `oldPath`, and a
// target that already holds files when there is something to copy.
MigrationResult migrateLibraryTo(FileSystem& files, LibraryLocation& location, const core::Clock& clock,
                                 const ManifestHooks& manifests, const std::string& pickedParent,
                                 const std::string& oldPath);

}  // namespace tessaron::fs
