#pragma once
// The library as the sidebar shows it: the group tree with each group's pages, and the
// pages outside any group, each page reduced to what a tree row needs.
#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::store {

// {groups, forest, ungrouped, pageCount, groupsError?} over the active library's live
// pages (template pages included):
// - groups: the stored group list;
// - forest: buildForest's nodes, each with `canNest` (a child would stay within five
//   levels), `pages` (PageOutline, newest `updatedAt` first), `directCount` and
//   `totalCount` (its pages plus those of every group below it);
// - ungrouped: pages without a group, and pages whose group no longer exists (they would
//   otherwise be shown nowhere), newest first; their outline's groupId is null;
// - groupsError: set when groups.json cannot be read; every page is then ungrouped.
// PageOutline: {id, slug, title, groupId (text or null), updatedAt}.
Json loadPageTree(core::Context& ctx);

}  // namespace tessaron::store
