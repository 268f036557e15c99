/*
 * Tests the group tree and the trash store against a StoreFixture library. Each test builds groups
 * and pages through the API, then checks stored files, manifest counters, tombstones and recorded
 * page events. group() builds raw records for the pure functions. failureOf turns a thrown
 * CommandError into its message so error cases compare as text. DeleteScenario sets up a parent, a
 * child, a page in each and a trashed page in the parent, and DeleteWithEachOption runs all four
 * option pairs on it.
 */
#include <gtest/gtest.h>

#include "app/core/clock.h"
#include "app/core/command_error.h"
#include "app/store/group_files.h"
#include "app/store/groups.h"
#include "app/store/manifest.h"
#include "app/store/page_record.h"
#include "app/store/pages.h"
#include "app/store/test_support.h"
#include "app/store/trash.h"

namespace tessaron::store {
namespace {

using testing::kDayMs;
using testing::StoreFixture;

// A minimal record with the fields the pure functions read; the name is the id.
Json group(const std::string& id, const Json& parent, int order = 0) {
  return Json{{"id", id}, {"name", id}, {"parentId", parent}, {"order", order}};
}

// Returns an empty string when fn does not throw. Other exception types escape to gtest.
std::string failureOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const core::CommandError& e) {
    return e.what();
  }
  return "";
}

TEST(Groups, DepthLimitAndCycles) {
  StoreFixture f;
  std::optional<std::string> parent;
  std::vector<std::string> chain;
  // Five nested levels, depths 0 to 4, the most the limit allows.
  for (int depth = 0; depth < 5; ++depth) {
    const Json g = createGroup(f.ctx(), "", "level " + std::to_string(depth), parent);
    chain.push_back(g["id"]);
    parent = chain.back();
  }
  const Json groups = readGroups(f.ctx(), f.library());
  EXPECT_EQ(groupDepth(groups, chain[4]), 4);
  EXPECT_EQ(groupDepth(groups, std::nullopt), -1);
  // A child of the depth-4 group would sit at depth 5, so creation fails and the group count stays
  // 5.
  EXPECT_EQ(failureOf([&] { createGroup(f.ctx(), "", "too deep", chain[4]); }), "分组嵌套不能超过 5 层");
  EXPECT_EQ(loadManifest(f.ctx())["groupCount"], 5);
  // chain[3] is a descendant of chain[1], so making it the parent would loop.
  EXPECT_EQ(failureOf([&] { moveGroup(f.ctx(), "", chain[1], Json(chain[3]), Json(0)); }), "Cannot move group: would create cycle");
  EXPECT_EQ(failureOf([&] { moveGroup(f.ctx(), "", chain[1], Json(chain[1]), Json(0)); }), "Cannot move group: would create cycle");
  EXPECT_EQ(failureOf([&] { moveGroup(f.ctx(), "", "nope", Json(nullptr), Json(0)); }), "Group not found: nope");
  EXPECT_EQ(failureOf([&] { renameGroup(f.ctx(), "", "nope", "x"); }), "Group not found: nope");
  // A null parent skips the cycle and depth checks, and order 7 is stored as given.
  const Json moved = moveGroup(f.ctx(), "", chain[3], Json(nullptr), Json(7));
  EXPECT_EQ(moved["parentId"], nullptr);
  EXPECT_EQ(moved["order"], 7);
  EXPECT_EQ(renameGroup(f.ctx(), "", chain[0], "renamed")["name"], "renamed");
  // Sibling order counts the groups with the same parent.
  EXPECT_EQ(createGroup(f.ctx(), "", "root 3", std::nullopt)["order"], 2);

  // Stored loop: the walk from a revisits a before meeting x, which counts as a cycle.
  const Json loop = Json::array({group("a", "b"), group("b", "a")});
  EXPECT_TRUE(wouldCreateCycle(loop, "x", std::string("a")));
  EXPECT_FALSE(wouldCreateCycle(loop, "x", std::nullopt));
  // A root parent ends the walk without meeting x.
  EXPECT_FALSE(wouldCreateCycle(Json::array({group("a", nullptr)}), "x", std::string("a")));
}

TEST(Groups, FileErrors) {
  StoreFixture f;
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"schemaVersion":2,"groups":[]})", "Failed to parse groups.json: Unsupported groups.json schemaVersion: 2"},
      {"{oops", "Failed to parse groups.json: "},
  };
  for (const auto& c : cases) {
    f.writeRaw("groups.json", c.text);
    const std::string msg = failureOf([&] { readGroups(f.ctx(), f.library()); });
    EXPECT_EQ(msg.substr(0, std::string(c.message).size()), c.message);
  }
  // An empty file and a file with no groups field both read as no groups.
  f.writeRaw("groups.json", "");
  EXPECT_TRUE(readGroups(f.ctx(), f.library()).empty());
  f.writeRaw("groups.json", R"({"schemaVersion":1})");
  EXPECT_TRUE(readGroups(f.ctx(), f.library()).empty());
}

TEST(Groups, BuildForestRepairsLoopsAndOrders) {
  const struct {
    const char* name;
    Json groups;
    std::vector<std::string> roots;
  } cases[] = {
      {"two-group loop", Json::array({group("a", "b"), group("b", "a")}), {"a", "b"}},
      {"dangling parent", Json::array({group("a", "ghost")}), {"a"}},
      {"self parent moves last", Json::array({group("s", "s"), group("r", nullptr)}), {"r", "s"}},
      {"order then stored order", Json::array({group("x", nullptr, 2), group("y", nullptr, 1), group("z", nullptr, 1)}), {"y", "z", "x"}},
      {"child of loop stays child", Json::array({group("a", "b"), group("b", "a"), group("c", "a")}), {"a", "b"}},
  };
  // Each case lists root ids in forest order. Loop members both become roots, a dangling parent is
  // dropped, and a self-parented group follows an equal-order root. Equal orders keep input order,
  // and a child of a loop stays under its loop member.
  for (const auto& c : cases) {
    const Json forest = buildForest(c.groups);
    std::vector<std::string> roots;
    for (const auto& n : forest) roots.push_back(n["group"]["id"]);
    EXPECT_EQ(roots, c.roots) << c.name;
  }
  // The chain a→b→c puts c at depth 2.
  const Json forest = buildForest(Json::array({group("a", nullptr), group("b", "a"), group("c", "b")}));
  EXPECT_EQ(forest[0]["children"][0]["children"][0]["depth"], 2);
  // Page 2 is newer than page 1 and is listed first in c. Group a holds page 3 directly and three
  // pages in total.
  const Json pages = Json::array({Json{{"id", "1"}, {"groupId", "c"}, {"updatedAt", "2026-01-01T00:00:00.000Z"}},
                                  Json{{"id", "2"}, {"groupId", "c"}, {"updatedAt", "2026-02-01T00:00:00.000Z"}},
                                  Json{{"id", "3"}, {"groupId", "a"}, {"updatedAt", "2026-01-01T00:00:00.000Z"}}});
  const Json attached = attachPagesToForest(forest, pages);
  EXPECT_EQ(attached[0]["directCount"], 1);
  EXPECT_EQ(attached[0]["totalCount"], 3);
  EXPECT_EQ(attached[0]["children"][0]["children"][0]["pages"][0]["id"], "2");
}

// Creation fills the event log, so each case clears it before deleting.
struct DeleteScenario {
  StoreFixture f;
  std::string parent, child;
  DeleteScenario() {
    parent = createGroup(f.ctx(), "", "Parent", std::nullopt)["id"];
    child = createGroup(f.ctx(), "", "Child", parent)["id"];
    createPage(f.ctx(), Json{{"id", "inParent"}, {"title", "P"}, {"groupId", parent}});
    createPage(f.ctx(), Json{{"id", "inChild"}, {"title", "C"}, {"groupId", child}});
    const Json trashed = createPage(f.ctx(), Json{{"id", "trashed"}, {"title", "T"}, {"groupId", parent}});
    softDeletePage(f.ctx(), trashed);
  }
  // Reads a page's file from pages, else from the trash.
  Json pageFile(const std::string& id) {
    if (auto p = f.readJson("pages/" + id + ".json")) return *p;
    return *f.readJson("trash/" + id + ".json");
  }
};

// trashedAfter lists pages expected in the trash besides the one already there. The child survives
// as a root exactly when recursive is off.
TEST(Groups, DeleteWithEachOption) {
  const struct {
    bool deletePages, recursive;
    std::vector<std::string> trashedAfter;  // besides "trashed"
    bool childSurvivesAsRoot;
    Json inChildGroup;
    const char* event;  // the page-change event, without a page id
  } cases[] = {
      {true, false, {"inParent"}, true, "child", "soft-deleted"},
      {true, true, {"inParent", "inChild"}, false, nullptr, "soft-deleted"},
      {false, false, {}, true, "child", "group-changed"},
      {false, true, {}, false, nullptr, "group-changed"},
  };
  for (const auto& c : cases) {
    DeleteScenario s;
    s.f.events.clear();
    deleteGroup(s.f.ctx(), "", s.parent, c.deletePages, c.recursive);
    // Exactly one event per delete, carrying no page id.
    ASSERT_EQ(s.f.events.size(), 1u);
    EXPECT_EQ(s.f.events[0], Json({{"reason", c.event}}));
    const Json groups = readGroups(s.f.ctx(), s.f.library());
    EXPECT_EQ(groups.size(), c.childSurvivesAsRoot ? 1u : 0u);
    if (c.childSurvivesAsRoot) {
      EXPECT_EQ(groups[0]["parentId"], nullptr);
    }
    for (const auto& id : c.trashedAfter) EXPECT_TRUE(s.f.exists("trash/" + id + ".json")) << id;
    // inParent loses its group in every case, whether trashed or ungrouped.
    EXPECT_EQ(s.pageFile("inParent")["groupId"], nullptr);
    EXPECT_EQ(s.pageFile("inChild")["groupId"], c.inChildGroup.is_null() ? Json(nullptr) : Json(s.child));
    EXPECT_EQ(s.pageFile("trashed")["groupId"], nullptr);  // pages already in the trash are ungrouped
    EXPECT_TRUE(s.f.exists("trash/trashed.json"));
    const Json m = loadManifest(s.f.ctx());
    EXPECT_EQ(m["groupCount"], c.childSurvivesAsRoot ? 1 : 0);
    // The live count starts at 2 and falls by each page trashed; the trash count rises by the same
    // amount.
    EXPECT_EQ(m["pageCount"], 2 - static_cast<int>(c.trashedAfter.size()));
    EXPECT_EQ(m["trashCount"], 1 + static_cast<int>(c.trashedAfter.size()));
    // One tombstone for the parent, plus one for the child when the delete is recursive.
    EXPECT_EQ(readTombstones(s.f.ctx(), s.f.library()).size(), c.childSurvivesAsRoot ? 1u : 2u);
  }
}

// Checks the trash life cycle: soft delete sets trashOldestAt, restore bumps the version to 2 and
// drops deletedAt, and the field disappears once the bin is empty.
TEST(Trash, SoftDeleteRestorePurgeAndCounters) {
  StoreFixture f;
  const Json a = createPage(f.ctx(), Json{{"id", "a"}, {"title", "Hello"}});
  softDeletePage(f.ctx(), a);
  EXPECT_EQ(loadManifest(f.ctx())["trashOldestAt"], core::formatIsoUtc(testing::kStartMs));
  createPage(f.ctx(), Json{{"id", "b"}, {"title", "Hello"}});  // takes "hello" meanwhile
  EXPECT_EQ((*readTrashPageBySlug(f.ctx(), "hello"))["id"], "a");
  const Json items = listTrash(f.ctx());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["updatedAt"], core::formatIsoUtc(testing::kStartMs));
  // Advancing one second makes the restored page the most recently updated, which decides the slug
  // lookup below.
  f.clock().advance(1000);
  const Json restored = restorePage(f.ctx(), *f.readJson("trash/a.json"));
  EXPECT_EQ(restored["slug"], "hello");  // both pages now share the slug
  EXPECT_EQ(restored["version"], 2);
  EXPECT_FALSE(restored.contains("deletedAt"));
  EXPECT_EQ((*findPageBySlug(f.ctx(), "hello"))["id"], "a");  // the most recently updated wins
  Json m = loadManifest(f.ctx());
  EXPECT_EQ(m["pageCount"], 2);
  EXPECT_EQ(m["trashCount"], 0);
  EXPECT_FALSE(m.contains("trashOldestAt"));
  // Purging an id that is not in the trash still records a tombstone; counters stay ≥ 0.
  purgePage(f.ctx(), "ghost");
  EXPECT_EQ(loadManifest(f.ctx())["trashCount"], 0);
  EXPECT_EQ(readTombstones(f.ctx(), f.library())[0]["id"], "ghost");
  std::vector<std::string> reasons;
  for (const auto& e : f.events) reasons.push_back(e["reason"]);
  // One event per call, in call order.
  EXPECT_EQ(reasons, (std::vector<std::string>{"created", "soft-deleted", "created", "restored", "purged"}));
}

// Two windows purge the same page: the second purge finds it gone and must not count
// another page out of the bin.
TEST(Trash, PurgingAPageTwiceCountsItOnce) {
  // Two pages are trashed. Purging x twice must leave trashCount 1 and y untouched.
  StoreFixture f;
  for (const char* id : {"x", "y"}) softDeletePage(f.ctx(), createPage(f.ctx(), Json{{"id", id}, {"title", id}}));
  EXPECT_EQ(loadManifest(f.ctx())["trashCount"], 2);
  purgePage(f.ctx(), "x");
  purgePage(f.ctx(), "x");
  EXPECT_EQ(loadManifest(f.ctx())["trashCount"], 1);
  EXPECT_EQ(listTrash(f.ctx()).size(), 1u);
  EXPECT_TRUE(f.exists("trash/y.json"));
}

TEST(Trash, ExpiryAfterThirtyDays) {
  StoreFixture f;
  // Pages are trashed 31 and 29 days before the start time, so cleanup at the start time removes
  // only the older one.
  for (const auto& [id, daysAgo] : std::vector<std::pair<std::string, int>>{{"old", 31}, {"recent", 29}}) {
    f.clock().set(testing::kStartMs - daysAgo * kDayMs);
    softDeletePage(f.ctx(), createPage(f.ctx(), Json{{"id", id}, {"title", id}}));
  }
  f.clock().set(testing::kStartMs);
  // A trash file with no deletedAt and one that is not JSON are both kept by cleanup.
  f.writeRaw("trash/nodate.json", R"({"id":"nodate"})");
  f.writeRaw("trash/junk.json", "not json");
  EXPECT_EQ(cleanupExpiredTrash(f.ctx()), 1);
  EXPECT_FALSE(f.exists("trash/old.json"));
  EXPECT_TRUE(f.exists("trash/recent.json"));
  EXPECT_TRUE(f.exists("trash/nodate.json"));
  EXPECT_TRUE(f.exists("trash/junk.json"));
  const Json tomb = readTombstones(f.ctx(), f.library());
  ASSERT_EQ(tomb.size(), 1u);
  // The tombstone carries the cleanup time, not the page's deletion time.
  EXPECT_EQ(tomb[0], (Json{{"id", "old"}, {"kind", "page"}, {"deletedAt", core::formatIsoUtc(testing::kStartMs)}}));
  const Json m = loadManifest(f.ctx());
  EXPECT_EQ(m["trashCount"], 1);
  // With old gone, the oldest remaining entry is recent's deletion time.
  EXPECT_EQ(m["trashOldestAt"], core::formatIsoUtc(testing::kStartMs - 29 * kDayMs));
  // A second run finds nothing expired.
  EXPECT_EQ(cleanupExpiredTrash(f.ctx()), 0);
  // Emptying removes every .json name, parsable or not.
  emptyTrash(f.ctx());
  EXPECT_TRUE(f.files().listFiles(f.trashDir()).empty());
  EXPECT_EQ(loadManifest(f.ctx())["trashCount"], 0);
  // Four tombstones: old from cleanup, plus recent, nodate and junk from emptying.
  EXPECT_EQ(readTombstones(f.ctx(), f.library()).size(), 4u);
}

// addTombstones reports whether the file changed. An empty batch creates no file, and a repeated
// id replaces its entry only with a later deletedAt.
TEST(Tombstones, AddOnlyWritesChanges) {
  StoreFixture f;
  const std::string path = f.library() + "/tombstones.json";
  EXPECT_FALSE(addTombstones(f.ctx(), f.library(), Json::array()));
  EXPECT_FALSE(f.files().exists(path));
  EXPECT_TRUE(addTombstones(f.ctx(), f.library(),
                            Json::array({Json{{"id", "b"}, {"kind", "page"}, {"deletedAt", "2026-02-01T00:00:00.000Z"}},
                                         Json{{"id", "a"}, {"kind", "group"}, {"deletedAt", "2026-02-01T00:00:00.000Z"}}})));
  const auto before = f.files().stat(path);
  const struct {
    const char* at;
    bool changed;
  } cases[] = {{"2026-01-01T00:00:00.000Z", false}, {"2026-02-01T00:00:00.000Z", false}, {"2026-03-01T00:00:00.000Z", true}};
  for (const auto& c : cases) {
    const auto mtime = f.files().stat(path)->mtimeNs;
    EXPECT_EQ(addTombstones(f.ctx(), f.library(), Json::array({Json{{"id", "b"}, {"kind", "page"}, {"deletedAt", c.at}}})), c.changed)
        << c.at;
    if (!c.changed) {
      // Calls that report no change leave the file's modification time as it was.
      EXPECT_EQ(f.files().stat(path)->mtimeNs, mtime);
    }
  }
  const Json stored = readTombstones(f.ctx(), f.library());
  EXPECT_EQ(stored[0]["id"], "a");  // sorted by id
  EXPECT_EQ(stored[1]["deletedAt"], "2026-03-01T00:00:00.000Z");
  ASSERT_TRUE(before);
  // A corrupt file reads as empty and is replaced by the new entries.
  f.writeRaw("tombstones.json", "garbage");
  EXPECT_TRUE(readTombstones(f.ctx(), f.library()).empty());
  EXPECT_TRUE(addTombstones(f.ctx(), f.library(), Json::array({Json{{"id", "z"}, {"kind", "page"}, {"deletedAt", "x"}}})));
  EXPECT_EQ(readTombstones(f.ctx(), f.library()).size(), 1u);
}

TEST(SetPageGroup, LiveThenTrashAndMissing) {
  StoreFixture f;
  createPage(f.ctx(), Json{{"id", "p"}, {"title", "P"}});
  f.events.clear();
  // The second call with the same group writes nothing and sends no event; version staying 1 shows
  // the group change does not bump it.
  setPageGroup(f.ctx(), "", "p", std::string("g"));
  setPageGroup(f.ctx(), "", "p", std::string("g"));  // unchanged: no event
  EXPECT_EQ((*f.readJson("pages/p.json"))["groupId"], "g");
  EXPECT_EQ((*f.readJson("pages/p.json"))["version"], 1);
  ASSERT_EQ(f.events.size(), 1u);
  EXPECT_EQ(f.events[0]["reason"], "group-changed");
  // The page is found in the trash after the pages folder misses, and its group is cleared in
  // place.
  f.writeRaw("trash/t.json", R"({"id":"t","groupId":"g","deletedAt":"2026-01-01T00:00:00.000Z"})");
  setPageGroup(f.ctx(), "", "t", std::nullopt);
  EXPECT_EQ((*f.readJson("trash/t.json"))["groupId"], nullptr);
  EXPECT_EQ(failureOf([&] { setPageGroup(f.ctx(), "", "none", std::nullopt); }), "Page not found: none");
}

}  // namespace
}  // namespace tessaron::store
