/*
 * Reads and writes the library's groups.json and tombstones.json through the context's file
 * system. Groups are read strictly: a bad file or schemaVersion ends in core::fail. Tombstones are
 * read leniently: any bad shape reads as an empty list. Both writers wrap the list with
 * VersionedListFileView::make and toFileText. addTombstones holds the library lock while it reads,
 * merges and writes.
 */
#include "app/store/group_files.h"

#include <algorithm>
#include <map>

#include "app/core/command_error.h"
#include "app/fs/file_system.h"
#include "app/fs/library_locks.h"
#include "app/store/library_files.h"
#include "app/store/group_views.h"
#include "app/store/tombstone_views.h"

namespace tessaron::store {
namespace {

// Renders the version for the error message: a text version as it is, anything else as JSON, so 2
// gives "2".
std::string numberText(const Json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

}  // namespace

Json readGroups(core::Context& ctx, const std::string& library) {
  auto text = ctx.files.readText(fs::joinPath(library, kGroupsFile));
  // A missing or empty file means no groups, not an error.
  if (!text || text->empty()) return Json::array();
  // Parse errors and the runtime_errors thrown below all reach the catch, which reports them
  // through core::fail with the "Failed to parse groups.json: " prefix.
  try {
    Json parsed = Json::parse(*text);
    if (!parsed.is_object()) throw std::runtime_error("groups.json is not an object");
    const VersionedListFileView file(parsed, groups_file::kList);
    const Json version = storedOr(file.schemaVersionAsStored(), nullptr);
    // The version must be a number equal to the constant, so "1" stored as text is refused, and an
    // absent version is reported as "undefined".
    if (!(version.is_number() && version.get<double>() == groups_file::kSchemaVersion))
      throw std::runtime_error("Unsupported groups.json schemaVersion: " + (version.is_null() ? std::string("undefined") : numberText(version)));
    const Json* groups = file.listAsStored();
    // An absent or null list reads as no groups.
    if (!groups || groups->is_null()) return Json::array();
    if (!groups->is_array()) throw std::runtime_error("groups is not a list");
    Json out = Json::array();
    // Entries that are not objects are dropped without an error.
    for (const auto& g : *groups)
      if (g.is_object()) out.push_back(g);
    return out;
  } catch (const std::exception& e) {
    core::fail(std::string("Failed to parse groups.json: ") + e.what());
  }
}

void writeGroups(core::Context& ctx, const std::string& library, const Json& groups) {
  const Json file = VersionedListFileView::make(groups_file::kSchemaVersion, groups_file::kList, groups);
  ctx.files.writeText(fs::joinPath(library, kGroupsFile), toFileText(file));
}

Json readTombstones(core::Context& ctx, const std::string& library) {
  auto text = ctx.files.readText(fs::joinPath(library, kTombstonesFile));
  Json out = Json::array();
  if (!text || text->empty()) return out;
  auto parsed = parseFileText(*text);
  if (!parsed || !parsed->is_object()) return out;
  const VersionedListFileView file(*parsed, tombstones_file::kList);
  const Json* version = file.schemaVersionAsStored();
  // A missing or mismatched version yields an empty list instead of failing.
  if (!(version && version->is_number() && version->get<double>() == tombstones_file::kSchemaVersion)) return out;
  const Json* tombstones = file.listAsStored();
  if (!tombstones || !tombstones->is_array()) return out;
  for (const auto& t : *tombstones)
    if (TombstoneView(t).isWellFormed()) out.push_back(t);
  return out;
}

void writeTombstones(core::Context& ctx, const std::string& library, const Json& tombstones) {
  std::vector<Json> sorted(tombstones.begin(), tombstones.end());
  // Stable, so entries with equal ids keep their given order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Json& a, const Json& b) { return TombstoneView(a).id() < TombstoneView(b).id(); });
  Json list = Json::array();
  for (auto& t : sorted) list.push_back(std::move(t));
  const Json file = VersionedListFileView::make(tombstones_file::kSchemaVersion, tombstones_file::kList, list);
  ctx.files.writeText(fs::joinPath(library, kTombstonesFile), toFileText(file));
}

bool addTombstones(core::Context& ctx, const std::string& library, const Json& tombstones) {
  // Returns before the lock or any read when there is nothing to add.
  if (!tombstones.is_array() || tombstones.empty()) return false;
  auto guard = ctx.locks.lock(library);
  const Json stored = readTombstones(ctx, library);
  std::map<std::string, Json> merged;
  for (const auto& t : stored) merged[TombstoneView(t).id()] = t;
  for (const auto& t : tombstones) {
    const TombstoneView entry(t);
    const std::string id = entry.id();
    // Incoming entries without an id are skipped.
    if (id.empty()) continue;
    auto it = merged.find(id);
    // Only a strictly later deletedAt replaces a stored entry; a tie keeps the stored one.
    if (it == merged.end() || entry.deletedAt() > TombstoneView(it->second).deletedAt()) merged[id] = t;
  }
  // Nothing is written unless the merge changes something: the same count, and every stored id
  // still mapping to an equal deletedAt and kind. Re-adding an entry that is already stored with
  // the same deletedAt returns false.
  bool same = merged.size() == stored.size();
  for (const auto& t : stored) {
    if (!same) break;
    const TombstoneView kept(t);
    auto it = merged.find(kept.id());
    same = it != merged.end() && TombstoneView(it->second).deletedAtOrNull() == kept.deletedAtOrNull() &&
           TombstoneView(it->second).kindOrNull() == kept.kindOrNull();
  }
  if (same) return false;
  Json list = Json::array();
  // The map yields entries in id order.
  for (auto& [id, t] : merged) list.push_back(t);
  writeTombstones(ctx, library, list);
  return true;
}

}  // namespace tessaron::store
