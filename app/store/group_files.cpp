#include "app/store/group_files.h"

#include <algorithm>
#include <map>

#include "app/core/command_error.h"
#include "app/fs/file_system.h"
#include "app/fs/library_locks.h"
#include "app/store/library_files.h"
#include "app/store/page_record.h"

namespace tessaron::store {
namespace {

std::string numberText(const Json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

}  // namespace

Json readGroups(core::Context& ctx, const std::string& library) {
  auto text = ctx.files.readText(fs::joinPath(library, kGroupsFile));
  if (!text || text->empty()) return Json::array();
  try {
    Json parsed = Json::parse(*text);
    if (!parsed.is_object()) throw std::runtime_error("groups.json is not an object");
    const Json version = parsed.contains("schemaVersion") ? parsed["schemaVersion"] : Json();
    if (!(version.is_number() && version.get<double>() == 1))
      throw std::runtime_error("Unsupported groups.json schemaVersion: " + (version.is_null() ? std::string("undefined") : numberText(version)));
    if (!parsed.contains("groups") || parsed["groups"].is_null()) return Json::array();
    if (!parsed["groups"].is_array()) throw std::runtime_error("groups is not a list");
    Json out = Json::array();
    for (const auto& g : parsed["groups"])
      if (g.is_object()) out.push_back(g);
    return out;
  } catch (const std::exception& e) {
    core::fail(std::string("Failed to parse groups.json: ") + e.what());
  }
}

void writeGroups(core::Context& ctx, const std::string& library, const Json& groups) {
  ctx.files.writeText(fs::joinPath(library, kGroupsFile), toFileText(Json{{"schemaVersion", 1}, {"groups", groups}}));
}

Json readTombstones(core::Context& ctx, const std::string& library) {
  auto text = ctx.files.readText(fs::joinPath(library, kTombstonesFile));
  Json out = Json::array();
  if (!text || text->empty()) return out;
  auto parsed = parseFileText(*text);
  if (!parsed || !parsed->is_object()) return out;
  const Json& version = (*parsed)["schemaVersion"];
  if (!(version.is_number() && version.get<double>() == 1)) return out;
  if (!parsed->contains("tombstones") || !(*parsed)["tombstones"].is_array()) return out;
  for (const auto& t : (*parsed)["tombstones"])
    if (t.is_object() && t.contains("id") && t["id"].is_string() && t.contains("deletedAt") && t["deletedAt"].is_string())
      out.push_back(t);
  return out;
}

void writeTombstones(core::Context& ctx, const std::string& library, const Json& tombstones) {
  std::vector<Json> sorted(tombstones.begin(), tombstones.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Json& a, const Json& b) { return textField(a, "id") < textField(b, "id"); });
  Json list = Json::array();
  for (auto& t : sorted) list.push_back(std::move(t));
  ctx.files.writeText(fs::joinPath(library, kTombstonesFile), toFileText(Json{{"schemaVersion", 1}, {"tombstones", list}}));
}

bool addTombstones(core::Context& ctx, const std::string& library, const Json& tombstones) {
  if (!tombstones.is_array() || tombstones.empty()) return false;
  auto guard = ctx.locks.lock(library);
  const Json stored = readTombstones(ctx, library);
  std::map<std::string, Json> merged;
  for (const auto& t : stored) merged[t["id"].get<std::string>()] = t;
  for (const auto& t : tombstones) {
    const std::string id = textField(t, "id");
    if (id.empty()) continue;
    auto it = merged.find(id);
    if (it == merged.end() || textField(t, "deletedAt") > textField(it->second, "deletedAt")) merged[id] = t;
  }
  bool same = merged.size() == stored.size();
  for (const auto& t : stored) {
    if (!same) break;
    auto it = merged.find(t["id"].get<std::string>());
    same = it != merged.end() && it->second.value("deletedAt", Json()) == t.value("deletedAt", Json()) &&
           it->second.value("kind", Json()) == t.value("kind", Json());
  }
  if (same) return false;
  Json list = Json::array();
  for (auto& [id, t] : merged) list.push_back(t);
  writeTombstones(ctx, library, list);
  return true;
}

}  // namespace tessaron::store
