/*
 * Keeps a library's group tree. Pure helpers check cycles, depth and descendants over the stored
 * group list, plan a delete, and build a sorted forest with page counts. The API functions take
 * the library lock, read the groups file, change it and write it back. Create bumps the manifest
 * group count. Delete records tombstones, rewrites the kept groups, trashes or ungroups pages
 * found in the pages and trash folders, and adjusts the manifest counters. deleteGroup and
 * setPageGroup emit page-change events only after their lock scope ends.
 */
#include "app/store/groups.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

#include "app/core/clock.h"
#include "app/core/command_error.h"
#include "app/core/random.h"
#include "app/fs/library_locks.h"
#include "app/store/group_files.h"
#include "app/store/group_rules.h"
#include "app/store/group_views.h"
#include "app/store/library_files.h"
#include "app/store/manifest.h"
#include "app/store/page_cache.h"
#include "app/store/page_events.h"
#include "app/store/page_files.h"
#include "app/store/manifest_view.h"
#include "app/store/page_record_view.h"
#include "app/store/tombstone_views.h"

namespace tessaron::store {
namespace {

std::optional<std::string> parentOf(const Json& group) { return GroupRecordView(group).parentId(); }

std::string idOf(const Json& group) { return GroupRecordView(group).id(); }

// Linear scan that returns the first group with that id, so with duplicate ids the later entries
// are never found. The pointer points into `groups` and is valid only while that Json is
// unchanged.
const Json* findGroup(const Json& groups, const std::string& id) {
  for (const auto& g : groups)
    if (idOf(g) == id) return &g;
  return nullptr;
}

double orderOf(const Json& group) { return GroupRecordView(group).order(); }

bool sameParent(const Json& group, const std::optional<std::string>& parent) { return parentOf(group) == parent; }

std::string lib(core::Context& ctx, const std::string& library) { return libraryOf(ctx, library); }

}  // namespace

// Walks up from the proposed parent through the stored parent links. Reaching groupId means it
// would become its own ancestor. A null parent makes a root, which cannot loop.
bool wouldCreateCycle(const Json& groups, const std::string& groupId, const std::optional<std::string>& newParentId) {
  if (!newParentId) return false;
  if (*newParentId == groupId) return true;
  std::set<std::string> visited;
  std::optional<std::string> cur = newParentId;
  while (cur) {
    if (*cur == groupId) return true;
    // A revisited id means the stored links already loop without meeting groupId. That also counts
    // as a cycle, which ends the walk. Example: with a→b, b→a, groupId x and parent a, the walk
    // visits a, b, then a again and returns true.
    if (!visited.insert(*cur).second) return true;
    const Json* g = findGroup(groups, *cur);
    // A parent id not in the list ends the chain with no cycle.
    if (!g) return false;
    cur = parentOf(*g);
  }
  return false;
}

// Counts parent links from the group up to a root. A root is 0, and so is a group that is missing
// from the list. Example: root R, child C, grandchild G gives 2 for G.
int groupDepth(const Json& groups, const std::optional<std::string>& groupId) {
  if (!groupId) return -1;
  const Json* g = findGroup(groups, *groupId);
  int depth = 0;
  while (g) {
    auto parent = parentOf(*g);
    if (!parent) break;
    ++depth;
    // Stops once the count passes 10, so a stored parent loop cannot spin forever; such a group
    // reports 11.
    if (depth > 10) break;
    g = findGroup(groups, *parent);
  }
  return depth;
}

// Breadth-first. For each queued id the whole list is rescanned for groups whose parent is that
// id, so the cost grows with groups × descendants.
std::vector<std::string> collectDescendantGroupIds(const Json& groups, const std::string& rootId) {
  std::vector<std::string> out;
  // Seeding `seen` with the root keeps the root out of the output even if a loop leads back to it.
  // It also keeps any id from being queued twice.
  std::set<std::string> seen{rootId};
  std::deque<std::string> queue{rootId};
  while (!queue.empty()) {
    const std::string cur = queue.front();
    queue.pop_front();
    for (const auto& g : groups) {
      const std::string id = idOf(g);
      if (parentOf(g) == cur && seen.insert(id).second) {
        out.push_back(id);
        queue.push_back(id);
      }
    }
  }
  return out;
}

// Decides the delete without touching files, from the plain input object. A target that is not in
// the list yields four empty arrays.
Json planGroupDelete(const Json& input) {
  Json plan{{"removeGroupIds", Json::array()},
            {"reparentedGroupIds", Json::array()},
            {"trashPageIds", Json::array()},
            {"ungroupPageIds", Json::array()}};
  const Json& groups = listField(input, "groups");
  const std::string target = textField(input, "targetId");
  if (!findGroup(groups, target)) return plan;
  const bool deletePages = input.value("deletePages", false);
  const bool recursive = input.value("recursive", false);
  std::set<std::string> removed{target};
  plan["removeGroupIds"].push_back(target);
  if (recursive) {
    for (const auto& id : collectDescendantGroupIds(groups, target)) {
      plan["removeGroupIds"].push_back(id);
      removed.insert(id);
    }
  } else {
    // Without recursion only direct children are listed for reparenting. Grandchildren keep their
    // parent, which survives.
    for (const auto& g : groups)
      if (parentOf(g) == target) plan["reparentedGroupIds"].push_back(idOf(g));
  }
  for (const auto& page : listField(input, "pages")) {
    const PageRecordView stub(page);  // {id, groupId, inTrash}
    const auto gid = stub.groupId();
    // Pages with no group, or in a group that is not removed, stay out of the plan.
    if (!gid || !removed.count(*gid)) continue;
    const bool inTrash = page.value("inTrash", false);
    // Only live pages, and only when deletePages is set, go to the trash. Pages already in the
    // trash, and every page when deletePages is off, are only ungrouped.
    plan[deletePages && !inTrash ? "trashPageIds" : "ungroupPageIds"].push_back(stub.id());
  }
  return plan;
}

// Works on a copy and repairs parent links in three passes (dangling, self and loop) before
// nesting, so the stored list is never changed.
Json buildForest(const Json& groupsIn) {
  if (!groupsIn.is_array() || groupsIn.empty()) return Json::array();
  std::vector<Json> groups(groupsIn.begin(), groupsIn.end());
  std::set<std::string> ids;
  for (const auto& g : groups) ids.insert(idOf(g));
  for (auto& g : groups) {
    auto p = parentOf(g);
    // A parentId field that is present but reads as no parent, or names an id not in the list, is
    // set to null, which makes the group a root.
    if (GroupRecordView(g).hasParentId() && (!p || !ids.count(*p))) GroupRecord(g).setParentId(nullptr);
  }
  std::vector<Json> ordered;
  std::vector<Json> selfParented;
  // Self-parented groups become roots and are moved to the end of the list. The stable sort below
  // keeps that position among equal orders, so a self-parented group follows any root with the
  // same order.
  for (auto& g : groups) {
    if (parentOf(g) == idOf(g)) {
      GroupRecord(g).setParentId(nullptr);
      selfParented.push_back(g);
    } else {
      ordered.push_back(g);
    }
  }
  for (auto& g : selfParented) ordered.push_back(g);
  // Groups on a parent loop are found on the unchanged parents first, then all of them
  // become roots (breaking the loop at one member would hide the others under it).
  std::unordered_map<std::string, std::optional<std::string>> parents;
  for (const auto& g : ordered) parents[idOf(g)] = parentOf(g);
  std::set<std::string> onLoop;
  for (const auto& g : ordered) {
    const std::string id = idOf(g);
    auto cur = parents[id];
    // Each walk follows at most list size + 1 links, enough to go round any loop. Only a group
    // whose own walk comes back to itself is marked, so a child hanging off a loop keeps its
    // parent.
    for (std::size_t steps = 0; cur && steps <= ordered.size(); ++steps) {
      if (*cur == id) {
        onLoop.insert(id);
        break;
      }
      auto it = parents.find(*cur);
      cur = it == parents.end() ? std::nullopt : it->second;
    }
  }
  for (auto& g : ordered)
    if (onLoop.count(idOf(g))) GroupRecord(g).setParentId(nullptr);

  // std::map orders the nullopt bucket (the roots) before any id. Each bucket is sorted by order,
  // and ties keep list order.
  std::map<std::optional<std::string>, std::vector<const Json*>> buckets;
  for (const auto& g : ordered) buckets[parentOf(g)].push_back(&g);
  for (auto& [parent, list] : buckets)
    std::stable_sort(list.begin(), list.end(), [](const Json* a, const Json* b) { return orderOf(*a) < orderOf(*b); });
  std::set<std::string> placed;
  // Recursive builder that starts at the root bucket and raises depth by one per level. `placed`
  // keeps each id to its first occurrence, so a repeated id never builds the same children twice.
  std::function<Json(const std::optional<std::string>&, int)> build = [&](const std::optional<std::string>& parent, int depth) {
    Json nodes = Json::array();
    auto it = buckets.find(parent);
    if (it == buckets.end()) return nodes;
    for (const Json* g : it->second) {
      const std::string id = idOf(*g);
      if (!placed.insert(id).second) continue;  // duplicate ids are shown once
      nodes.push_back(Json{{"group", *g}, {"depth", depth}, {"children", build(id, depth + 1)}});
    }
    return nodes;
  };
  return build(std::nullopt, 0);
}

namespace {
// Rebuilds each node bottom-up. Children are built first, so totalCount is the node's own page
// count plus its children's totals. Example: one page in a and two in grandchild c give a
// directCount 1 and totalCount 3.
Json attachNodes(const Json& nodes, const std::map<std::string, std::vector<Json>>& byGroup) {
  Json out = Json::array();
  for (const auto& node : nodes) {
    Json n = node;
    const std::string id = idOf(node["group"]);
    Json pages = Json::array();
    auto it = byGroup.find(id);
    if (it != byGroup.end())
      for (const auto& p : it->second) pages.push_back(p);
    Json children = attachNodes(listField(node, "children"), byGroup);
    std::int64_t total = static_cast<std::int64_t>(pages.size());
    for (const auto& c : children) total += c["totalCount"].get<std::int64_t>();
    n["children"] = children;
    n["directCount"] = pages.size();
    n["pages"] = std::move(pages);
    n["totalCount"] = total;
    out.push_back(std::move(n));
  }
  return out;
}
}  // namespace

// Buckets page summaries by groupId, dropping ungrouped pages, then sorts each bucket by comparing
// updatedAt as text, largest first. Pages whose group has no node are never attached.
Json attachPagesToForest(const Json& forest, const Json& pageSummaries) {
  std::map<std::string, std::vector<Json>> byGroup;
  for (const auto& p : pageSummaries) {
    if (auto gid = PageRecordView(p).groupId()) byGroup[*gid].push_back(p);
  }
  for (auto& [id, list] : byGroup)
    std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
      return PageRecordView(a).updatedAt() > PageRecordView(b).updatedAt();
    });
  return attachNodes(forest, byGroup);
}

Json groupsList(core::Context& ctx, const std::string& library) {
  const std::string l = lib(ctx, library);
  auto guard = ctx.locks.lock(l);
  return readGroups(ctx, l);
}

// Reads a fresh list under the lock and returns a copy of the first match.
std::optional<Json> groupsGetById(core::Context& ctx, const std::string& library, const std::string& id) {
  const Json groups = groupsList(ctx, library);
  if (const Json* g = findGroup(groups, id)) return *g;
  return std::nullopt;
}

// The name is checked before locking, so a bad name fails without touching files.
Json createGroup(core::Context& ctx, const std::string& library, const std::string& name,
                 const std::optional<std::string>& parentId) {
  const GroupNameCheck checked = checkGroupName(name);
  if (checked.error) core::fail(*checked.error);
  const std::string l = lib(ctx, library);
  auto guard = ctx.locks.lock(l);
  Json groups = readGroups(ctx, l);
  const std::string id = ctx.random.uuidV4();
  if (parentId) {
    // The new id is not in the list yet, so this fails only when the stored parent chain already
    // loops.
    if (wouldCreateCycle(groups, id, parentId)) core::fail("Cannot create group: would create cycle");
    // The parent's depth plus one is the new group's depth. With kMaxGroupLevels at 5, a parent at
    // depth 4 is refused.
    if (groupDepth(groups, parentId) + 1 >= kMaxGroupLevels) core::fail("分组嵌套不能超过 5 层");
  }
  std::int64_t order = 0;
  // The new group's order is the count of existing siblings. With two roots, a new root gets 2.
  for (const auto& g : groups) order += sameParent(g, parentId) ? 1 : 0;
  const std::string now = ctx.clock.nowIso();
  Json group = Json::object();
  GroupRecord record(group);
  record.setId(id);
  record.setName(checked.name);
  record.setParentId(parentId ? Json(*parentId) : Json(nullptr));
  record.setOrder(order);
  record.setCreatedAt(now);
  record.setUpdatedAt(now);
  groups.push_back(group);
  // Both the groups file write and the manifest bump happen under the lock.
  writeGroups(ctx, l, groups);
  ManifestDeltas d;
  d.groupCountDelta = 1;
  bumpManifest(ctx, l, d);
  return group;
}

// Changes only the name and updatedAt. The file is written once the id is found; an unknown id
// fails with nothing written.
Json renameGroup(core::Context& ctx, const std::string& library, const std::string& id, const std::string& name) {
  const GroupNameCheck checked = checkGroupName(name);
  if (checked.error) core::fail(*checked.error);
  const std::string l = lib(ctx, library);
  auto guard = ctx.locks.lock(l);
  Json groups = readGroups(ctx, l);
  for (auto& g : groups) {
    GroupRecord group(g);
    if (group.id() != id) continue;
    group.setName(checked.name);
    group.setUpdatedAt(ctx.clock.nowIso());
    writeGroups(ctx, l, groups);
    return g;
  }
  core::fail("Group not found: " + id);
}

// A parentId that is neither text nor null leaves the parent unchanged. Order is applied only when
// it is a number, and sibling orders are not renumbered.
Json moveGroup(core::Context& ctx, const std::string& library, const std::string& id, const Json& parentId,
               const Json& order) {
  const std::string l = lib(ctx, library);
  auto guard = ctx.locks.lock(l);
  Json groups = readGroups(ctx, l);
  if (parentId.is_string()) {
    const std::string parent = parentId.get<std::string>();
    // Catches a move under the group itself or under any of its descendants.
    if (wouldCreateCycle(groups, id, parent)) core::fail("Cannot move group: would create cycle");
    // The moved group's own children move with it, so its whole subtree must fit.
    if (groupDepth(groups, parent) + 1 + subtreeHeight(groups, id) >= kMaxGroupLevels) core::fail(kGroupTooDeep);
  }
  for (auto& g : groups) {
    GroupRecord group(g);
    if (group.id() != id) continue;
    if (parentId.is_string() || parentId.is_null()) group.setParentId(parentId);
    if (order.is_number()) group.setOrder(order);
    group.setUpdatedAt(ctx.clock.nowIso());
    writeGroups(ctx, l, groups);
    return g;
  }
  core::fail("Group not found: " + id);
}

namespace {
// Counts carried out of the lock so that deleteGroup can choose the event.
struct GroupDeletion {
  std::int64_t trashed = 0;
  std::int64_t ungrouped = 0;
};

// The caller must hold the library lock. Scans the pages, builds a plan with planGroupDelete, then
// writes tombstones, groups, pages and the manifest in that order.
GroupDeletion deleteGroupLocked(core::Context& ctx, const std::string& l, const std::string& id, bool deletePages,
                                bool recursive) {
  GroupDeletion done;
  const Json groups = readGroups(ctx, l);
  if (!findGroup(groups, id)) return done;
  loadManifest(ctx, l);
  std::set<std::string> subtree{id};
  for (const auto& d : collectDescendantGroupIds(groups, id)) subtree.insert(d);

  struct Located {
    std::string id;
    bool inTrash;
  };
  std::vector<Located> located;
  Json pages = Json::array();
  // Scans live pages first, then the trash. It keeps pages whose group is anywhere in the subtree,
  // even for a non-recursive delete; the plan later narrows them to the removed groups.
  for (const bool inTrash : {false, true}) {
    for (const auto& page : scanFolder(ctx, inTrash ? trashDirOf(l) : pagesDirOf(l))) {
      if (!page->parsed) continue;
      const PageRecordView record(page->fields);
      const auto gid = record.groupId();
      if (!gid || !subtree.count(*gid)) continue;
      const std::string pid = record.id();
      // Pages whose id fails isSafePageId are never touched.
      if (!isSafePageId(pid)) continue;
      located.push_back({pid, inTrash});
      pages.push_back(Json{{page_fields::kId, pid}, {page_fields::kGroupId, *gid}, {"inTrash", inTrash}});
    }
  }
  const Json plan = planGroupDelete(
      Json{{"groups", groups}, {"targetId", id}, {"deletePages", deletePages}, {"recursive", recursive}, {"pages", pages}});
  // Empty only if the target vanished between the two checks; nothing is written.
  if (plan["removeGroupIds"].empty()) return done;
  const std::string now = ctx.clock.nowIso();

  Json tombstones = Json::array();
  std::set<std::string> removed;
  // All removed groups get tombstones with one shared timestamp, added before the groups file is
  // rewritten.
  for (const auto& gid : plan["removeGroupIds"]) {
    tombstones.push_back(TombstoneView::make(gid.get<std::string>(), "group", now));
    removed.insert(gid.get<std::string>());
  }
  addTombstones(ctx, l, tombstones);

  std::set<std::string> reparented;
  for (const auto& gid : plan["reparentedGroupIds"]) reparented.insert(gid.get<std::string>());
  Json kept = Json::array();
  for (const auto& g : groups) {
    const std::string gid = idOf(g);
    if (removed.count(gid)) continue;
    Json copy = g;
    // Direct children of a non-recursive delete become roots. The record is changed on a copy, so
    // `groups` stays as read.
    if (reparented.count(gid)) GroupRecord(copy).setParentId(nullptr);
    kept.push_back(std::move(copy));
  }
  writeGroups(ctx, l, kept);

  std::set<std::string> toTrash;
  std::set<std::string> toUngroup;
  for (const auto& p : plan["trashPageIds"]) toTrash.insert(p.get<std::string>());
  for (const auto& p : plan["ungroupPageIds"]) toUngroup.insert(p.get<std::string>());
  std::int64_t moved = 0;
  // Each page is read again from the folder it was found in. A file that disappeared since the
  // scan is skipped.
  for (const auto& page : located) {
    const std::string folder = page.inTrash ? trashDirOf(l) : pagesDirOf(l);
    auto record = readPageFile(ctx, folder, page.id);
    if (!record) continue;
    PageRecord stored(*record);
    // A live page being trashed gets deletedAt, loses its group, and is written to the trash
    // before its live file is removed. A failure between the two steps therefore leaves the page
    // in both folders, not in neither.
    if (toTrash.count(page.id) && !page.inTrash) {
      stored.setDeletedAt(now);
      stored.setGroupId(nullptr);
      writePageFile(ctx, trashDirOf(l), *record);
      removePageFile(ctx, pagesDirOf(l), page.id);
      ++moved;
    } else if (toUngroup.count(page.id) && !storedOr(stored.groupIdAsStored(), nullptr).is_null()) {
      stored.setGroupId(nullptr);
      writePageFile(ctx, folder, *record);
      ++done.ungrouped;
    }
  }
  done.trashed = moved;
  ManifestDeltas d;
  // The group count falls by the number of groups removed. Page and trash counters move only when
  // live pages were trashed. trashOldestAt keeps the manifest's value and falls back to now when
  // it has none.
  d.groupCountDelta = -static_cast<std::int64_t>(removed.size());
  if (moved > 0) {
    d.pageDelta = -moved;
    d.trashDelta = moved;
    d.trashOldestAt = ManifestView(loadManifest(ctx, l)).trashOldestAt().value_or(now);
  }
  bumpManifest(ctx, l, d);
  return done;
}
}  // namespace

// The lock is released before emitting. At most one event is sent, and "soft-deleted" takes
// precedence when pages were both trashed and ungrouped.
void deleteGroup(core::Context& ctx, const std::string& library, const std::string& id, bool deletePages, bool recursive) {
  const std::string l = lib(ctx, library);
  GroupDeletion done;
  {
    auto guard = ctx.locks.lock(l);
    done = deleteGroupLocked(ctx, l, id, deletePages, recursive);
  }
  // Pages left the list or their group: other windows and the search index follow the
  // event like any other page change.
  if (done.trashed > 0) {
    emitPagesChanged(ctx, "soft-deleted");
  } else if (done.ungrouped > 0) {
    emitPagesChanged(ctx, "group-changed");
  }
}

// Looks in the pages folder first, then the trash. Only the first folder that holds the file is
// changed.
void setPageGroup(core::Context& ctx, const std::string& library, const std::string& pageId,
                  const std::optional<std::string>& groupId) {
  const std::string l = lib(ctx, library);
  {
    auto guard = ctx.locks.lock(l);
    bool changed = false;
    bool found = false;
    for (const std::string& folder : {pagesDirOf(l), trashDirOf(l)}) {
      auto record = readPageFile(ctx, folder, pageId);
      if (!record) continue;
      found = true;
      PageRecord stored(*record);
      const Json target = groupId ? Json(*groupId) : Json(nullptr);
      // If the group is already the target, there is no write and no event.
      if (storedOr(stored.groupIdAsStored(), nullptr) == target) break;
      stored.setGroupId(target);
      writePageFile(ctx, folder, *record);
      changed = true;
      break;
    }
    if (!found) core::fail("Page not found: " + pageId);
    if (!changed) return;
  }
  emitPagesChanged(ctx, "group-changed", pageId);
}

Json groupsBuildForest(core::Context& ctx, const std::string& library) { return buildForest(groupsList(ctx, library)); }

}  // namespace tessaron::store
