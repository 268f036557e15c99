#pragma once
// Names inside a library folder and the small helpers every store file uses to turn
// page ids into paths and records into file text.
//
// Page ids come from files written by other devices and programs, so they are data:
// an id that could escape its folder ("/", "\\", "..", empty) is never turned into a
// path (pageFilePath throws for it; listings skip such records).
#include <optional>
#include <string>
#include <string_view>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::store {

inline constexpr const char* kManifestFile = "manifest.json";
inline constexpr const char* kPagesDir = "pages";
inline constexpr const char* kTrashDir = "trash";
inline constexpr const char* kMediaDir = "media";
inline constexpr const char* kGroupsFile = "groups.json";
inline constexpr const char* kTombstonesFile = "tombstones.json";

// The given library path, or the active library resolved afresh.
std::string libraryOf(core::Context& ctx, const std::optional<std::string>& libraryPath = std::nullopt);

std::string pagesDirOf(const std::string& library);
std::string trashDirOf(const std::string& library);

// True when the id may name a file: non-empty, no "/", "\\", ".." and no NUL.
bool isSafePageId(std::string_view id);
// folder + "/" + id + ".json"; throws core::CommandError for an unsafe id.
std::string pageFilePath(const std::string& folder, const std::string& id);

// True when the file name ends in ".json".
bool isJsonName(const std::string& name);

// Two-space indented JSON without a trailing newline, the form of every library file.
std::string toFileText(const Json& value);
// Parses file text; nullopt on any syntax error (never throws).
std::optional<Json> parseFileText(const std::string& text);

}  // namespace tessaron::store
