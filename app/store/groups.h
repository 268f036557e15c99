#pragma once
// The group tree: pure functions over the stored list and the operations of the
// groups API. Groups nest at most 5 levels (depth 0..4).
#include <optional>
#include <string>
#include <vector>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::store {

inline constexpr int kMaxGroupLevels = 5;

// --- pure --------------------------------------------------------------------------
bool wouldCreateCycle(const Json& groups, const std::string& groupId, const std::optional<std::string>& newParentId);
// -1 for no group; else the parent links followed up to a root, a missing group or >10 links.
int groupDepth(const Json& groups, const std::optional<std::string>& groupId);
// Breadth-first descendants of `rootId`, each once, the root excluded.
std::vector<std::string> collectDescendantGroupIds(const Json& groups, const std::string& rootId);
// input {groups, targetId, deletePages, recursive, pages:[{id, groupId, inTrash}]}
// → {removeGroupIds, reparentedGroupIds, trashPageIds, ungroupPageIds}.
Json planGroupDelete(const Json& input);
// [{group, depth, children}], repairing dangling parents and parent loops.
Json buildForest(const Json& groups);
// Adds pages (newest first), directCount and totalCount to every node.
Json attachPagesToForest(const Json& forest, const Json& pageSummaries);

// --- groups API (library path first; empty path = the active library) --------------
Json groupsList(core::Context& ctx, const std::string& library);
std::optional<Json> groupsGetById(core::Context& ctx, const std::string& library, const std::string& id);
Json createGroup(core::Context& ctx, const std::string& library, const std::string& name,
                 const std::optional<std::string>& parentId);
Json renameGroup(core::Context& ctx, const std::string& library, const std::string& id, const std::string& name);
// `parentId`: nullopt = unchanged; Json null = make root; a text = new parent.
Json moveGroup(core::Context& ctx, const std::string& library, const std::string& id, const Json& parentId,
               const Json& order);
void deleteGroup(core::Context& ctx, const std::string& library, const std::string& id, bool deletePages, bool recursive);
void setPageGroup(core::Context& ctx, const std::string& library, const std::string& pageId,
                  const std::optional<std::string>& groupId);
Json groupsBuildForest(core::Context& ctx, const std::string& library);

}  // namespace tessaron::store
