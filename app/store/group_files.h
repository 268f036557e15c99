#pragma once
// groups.json and tombstones.json.
#include <string>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::store {

// The stored groups (a JSON array). A missing or empty file means none. Any failure,
// including a schemaVersion other than 1, throws "Failed to parse groups.json: " + reason.
Json readGroups(core::Context& ctx, const std::string& library);
void writeGroups(core::Context& ctx, const std::string& library, const Json& groups);

// Tombstones {id, kind, deletedAt}. Missing, empty, unparsable or foreign files read
// as empty; entries without a text id and deletedAt are dropped.
Json readTombstones(core::Context& ctx, const std::string& library);
// Writes the list sorted by id.
void writeTombstones(core::Context& ctx, const std::string& library, const Json& tombstones);
// Merges by id (a later deletedAt wins); writes only when the stored set changes.
// Returns whether it changed. An empty list reads and writes nothing.
bool addTombstones(core::Context& ctx, const std::string& library, const Json& tombstones);

}  // namespace tessaron::store
