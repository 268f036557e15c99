#pragma once
// The library manifest (manifest.json): identity of the library and its counters.
//
// Counters are kept by deltas (bumpManifest) and are only recounted by
// rebuildManifest, which loadManifest runs whenever the stored file is missing,
// unparsable or of another schema version (such a library gets a new libraryId).
// Every function takes an optional library path; without it the active library is
// resolved afresh. Read-modify-write functions hold the library lock.
#include <cstdint>
#include <optional>
#include <string>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::store {

inline constexpr int kManifestSchemaVersion = 2;
// Local-storage key holding the id of the signed-in user.
inline constexpr const char* kUserIdHintKey = "tessaron.user_id_hint";

// The stored manifest when it parses and has schemaVersion 2, else a rebuilt one.
Json loadManifest(core::Context& ctx, const std::optional<std::string>& libraryPath = std::nullopt);

// Recounts pages, trash and merge links, writes and returns a fresh manifest with
// groupCount 0. `libraryId` keeps an existing identity (backup restore); without it a
// new id is chosen. Creates the library, pages and trash folders when missing.
Json rebuildManifest(core::Context& ctx, const std::optional<std::string>& libraryId = std::nullopt,
                     const std::optional<std::string>& libraryPath = std::nullopt);

// Writes the manifest as given.
void writeManifest(core::Context& ctx, const Json& manifest,
                   const std::optional<std::string>& libraryPath = std::nullopt);

struct ManifestDeltas {
  std::optional<std::int64_t> pageDelta;
  std::optional<std::int64_t> trashDelta;
  std::optional<std::int64_t> groupCountDelta;
  std::optional<std::int64_t> relationCountDelta;
  // Stored as given; when absent and trashDelta leaves trashCount at 0 the field is removed.
  std::optional<std::string> trashOldestAt;
};

// Applies the deltas (no counter goes below 0), sets updatedAt, writes; returns the result.
Json bumpManifest(core::Context& ctx, const std::optional<std::string>& libraryPath, const ManifestDeltas& deltas);

// The earliest deletedAt among the parsable records in trash, or nullopt when none.
std::optional<std::string> earliestTrashDeletedAt(core::Context& ctx, const std::string& library);

// "the earlier of the stored trashOldestAt and `nowIso`".
std::string earlierTrashOldestAt(const Json& manifest, const std::string& nowIso);

// User id hint in the local key-value store; storage errors read as absent / are ignored.
std::optional<std::string> readUserIdHint(core::Context& ctx);
void setUserIdHint(core::Context& ctx, const std::string& userId);
void removeUserIdHint(core::Context& ctx);

}  // namespace tessaron::store
