/*
 * Builds the sidebar's library tree. loadPageTree reads the groups and a snapshot of the pages
 * folder under the library lock. Once the lock is released, it turns the groups into buildForest's
 * nested nodes and collects every group id in that forest. It then sorts the live pages, newest
 * first, into per-group buckets or the ungrouped list. attach walks the forest recursively, giving
 * each node its page outlines plus a direct count and a total count summed up from its children.
 */
#include "app/store/page_tree.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/fs/library_locks.h"
#include "app/store/group_files.h"
#include "app/store/group_views.h"
#include "app/store/groups.h"
#include "app/store/library_files.h"
#include "app/store/page_cache.h"
#include "app/store/page_record_view.h"

namespace tessaron::store {
namespace {

using PagesByGroup = std::unordered_map<std::string, std::vector<const CachedPage*>>;

// The groupId is passed in rather than read from the record, so ungrouped pages, including those
// whose group no longer exists, report null.
Json outline(const CachedPage& page, const Json& groupId) {
  const PageRecordView record(page.fields);
  return Json{{"id", page.id}, {"slug", page.slug}, {"title", record.title()}, {"groupId", groupId},
              {"updatedAt", page.updatedAt}};
}

// Recurses into children, so groups at every depth count as placed, not only the roots.
void collectIds(const Json& nodes, std::unordered_set<std::string>& ids) {
  for (const Json& node : nodes) {
    ids.insert(GroupRecordView(node["group"]).id());
    collectIds(node["children"], ids);
  }
}

Json attach(const Json& nodes, const PagesByGroup& byGroup) {
  Json out = Json::array();
  for (const Json& node : nodes) {
    const std::string id = GroupRecordView(node["group"]).id();
    Json pages = Json::array();
    if (const auto it = byGroup.find(id); it != byGroup.end())
      for (const CachedPage* page : it->second) pages.push_back(outline(*page, id));
    Json children = attach(node["children"], byGroup);
    // A node's total is its own pages plus its children's totals, which the recursive call above
    // has already computed; for example, a root with 2 pages and one child totalling 1 gives 3.
    std::int64_t total = static_cast<std::int64_t>(pages.size());
    for (const Json& child : children) total += child["totalCount"].get<std::int64_t>();
    const int depth = node["depth"].get<int>();
    // Roots have depth 0, so a node at depth 4 gets canNest false, because a child would be a
    // sixth level.
    Json built{{"group", node["group"]}, {"depth", depth}, {"canNest", depth + 1 < kMaxGroupLevels}};
    built["directCount"] = pages.size();
    built["totalCount"] = total;
    built["pages"] = std::move(pages);
    built["children"] = std::move(children);
    out.push_back(std::move(built));
  }
  return out;
}

}  // namespace

Json loadPageTree(core::Context& ctx) {
  const std::string library = libraryOf(ctx);
  Json result{{"groups", Json::array()}, {"forest", Json::array()}, {"ungrouped", Json::array()}, {"pageCount", 0}};
  Json groups = Json::array();
  FolderSnapshot snapshot;
  {
    // The groups and the pages are read under the library's lock, so that they agree with
    // each other; the tree is built from them after it is released (other screens read
    // the library at the same moment).
    auto guard = ctx.locks.lock(library);
    // If reading fails, groups stays empty, the forest is empty and every page goes to ungrouped,
    // while the error text is reported in groupsError.
    try {
      groups = readGroups(ctx, library);
    } catch (const std::exception& e) {
      result["groupsError"] = e.what();
    }
    snapshot = scanFolder(ctx, pagesDirOf(library));
  }
  const Json forest = buildForest(groups);
  std::unordered_set<std::string> placed;
  collectIds(forest, placed);
  // The pushes below keep this newest-first order, so each bucket and the ungrouped list need no
  // further sorting.
  const std::vector<const CachedPage*> live = livePagesNewestFirst(snapshot);

  PagesByGroup byGroup;
  Json& ungrouped = result["ungrouped"];
  for (const CachedPage* page : live) {
    const auto groupId = PageRecordView(page->fields).groupId();
    // A groupId that is not a text, or that names a group absent from the forest, sends the page
    // to ungrouped.
    if (groupId && placed.count(*groupId)) {
      byGroup[*groupId].push_back(page);
    } else {
      ungrouped.push_back(outline(*page, nullptr));
    }
  }
  result["groups"] = std::move(groups);
  result["forest"] = attach(forest, byGroup);
  // Counts every live page, grouped or not.
  result["pageCount"] = live.size();
  return result;
}

}  // namespace tessaron::store
