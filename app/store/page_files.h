#pragma once
// Reading, writing and moving single page files. Every write and removal also drops
// the file's cache entry, so the next listing sees the change.
#include <optional>
#include <string>
#include <vector>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::store {

// The parsed file `folder`/<id>.json, or nullopt when missing, unparsable or not an
// object. An unsafe id yields nullopt.
std::optional<Json> readPageFile(core::Context& ctx, const std::string& folder, const std::string& id);

// Writes the record under its own `id` (unsafe ids throw).
void writePageFile(core::Context& ctx, const std::string& folder, const Json& record);
void removePageFile(core::Context& ctx, const std::string& folder, const std::string& id);

// A record's writes go to trash/ when it has deletedAt, else to pages/.
void writeRecordWhereItBelongs(core::Context& ctx, const std::string& library, const Json& record);

// Every parsable record of pages/ then trash/, normalised (full bodies; reads every file).
std::vector<Json> loadAllPageRecords(core::Context& ctx, const std::optional<std::string>& libraryPath = std::nullopt);

}  // namespace tessaron::store
