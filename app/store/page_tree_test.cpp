/*
 * Tests loadPageTree on a fixture library. The first test builds a five-level group chain holding
 * grouped, ungrouped, orphaned and trashed pages, then checks placement, order, counts and
 * canNest. The second writes a broken groups.json and checks that every page falls back to
 * ungrouped, with the parse error reported.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/store/groups.h"
#include "app/store/page_tree.h"
#include "app/store/pages.h"
#include "app/store/test_support.h"
#include "app/store/trash.h"

namespace tessaron::store {
namespace {

using testing::StoreFixture;
using Strings = std::vector<std::string>;

Strings ids(const Json& outlines) {
  Strings out;
  for (const Json& o : outlines) out.push_back(o["id"]);
  return out;
}

// A non-text groupId such as null leaves the field out of the input. Advancing the clock 1000
// after each create gives every later page a newer updatedAt, which the newest-first assertions
// depend on.
void addPage(StoreFixture& f, const std::string& id, const Json& groupId) {
  Json input{{"id", id}, {"title", "Title " + id}};
  if (groupId.is_string()) input["groupId"] = groupId;
  createPage(f.ctx(), input);
  f.clock().advance(1000);  // later pages are newer
}

TEST(PageTree, GroupsWithTheirPagesAndCounts) {
  StoreFixture f;
  const std::string work = createGroup(f.ctx(), "", "工作", std::nullopt)["id"];
  const std::string sub = createGroup(f.ctx(), "", "项目", work)["id"];
  std::optional<std::string> deep = sub;
  // Three more groups nested under sub make a chain of five: work at depth 0, sub at 1, and the
  // rest down to depth 4.
  for (int i = 0; i < 3; ++i) deep = std::string(createGroup(f.ctx(), "", "层" + std::to_string(i), deep)["id"]);
  addPage(f, "w1", work);
  addPage(f, "s1", sub);
  addPage(f, "w2", work);
  addPage(f, "loose", nullptr);
  addPage(f, "orphan", "no-such-group");  // its group is gone: it shows with the ungrouped pages
  addPage(f, "gone", nullptr);
  softDeletePage(f.ctx(), *readPageById(f.ctx(), "gone"));

  const Json tree = loadPageTree(f.ctx());
  // Six pages were made and one was soft-deleted, leaving five live: w1 and w2 under work, s1
  // under sub, and loose and orphan ungrouped.
  EXPECT_EQ(tree["pageCount"], 5);
  EXPECT_EQ(tree["groups"].size(), 5u);
  EXPECT_FALSE(tree.contains("groupsError"));
  EXPECT_EQ(ids(tree["ungrouped"]), (Strings{"orphan", "loose"}));
  EXPECT_EQ(tree["ungrouped"][0]["groupId"], nullptr);

  ASSERT_EQ(tree["forest"].size(), 1u);
  const Json& root = tree["forest"][0];
  EXPECT_EQ(root["group"]["name"], "工作");
  EXPECT_EQ(ids(root["pages"]), (Strings{"w2", "w1"}));
  EXPECT_EQ(root["pages"][0]["groupId"], work);
  EXPECT_EQ(root["directCount"], 2);
  // Three is work's own two pages plus s1 in its child group.
  EXPECT_EQ(root["totalCount"], 3);
  EXPECT_TRUE(root["canNest"]);
  const Json* node = &root["children"][0];
  EXPECT_EQ(ids((*node)["pages"]), Strings{"s1"});
  int depth = 1;
  while (!(*node)["children"].empty()) {
    node = &(*node)["children"][0];
    ++depth;
  }
  EXPECT_EQ(depth, 4);
  EXPECT_EQ((*node)["depth"], 4);
  EXPECT_FALSE((*node)["canNest"]) << "a child of a group at depth 4 would be a sixth level";
}

TEST(PageTree, UnreadableGroupsLeaveEveryPageUngrouped) {
  StoreFixture f;
  addPage(f, "a", "g");
  f.writeRaw("groups.json", "{broken");
  const Json tree = loadPageTree(f.ctx());
  // rfind from position 0 matches only at the start, so this checks that the message begins with
  // that prefix.
  EXPECT_EQ(tree["groupsError"].get<std::string>().rfind("Failed to parse groups.json: ", 0), 0u);
  EXPECT_TRUE(tree["forest"].empty());
  EXPECT_EQ(ids(tree["ungrouped"]), Strings{"a"});
}

}  // namespace
}  // namespace tessaron::store
