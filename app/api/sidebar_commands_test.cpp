// The commands behind the sidebar and the command palette, through the runtime the
// front ends use (every result checked against its declaration): a walk through one
// library as the screens would make it.
#include <gtest/gtest.h>

#include "app/api/runtime.h"
#include "app/api/runtime_for_tests.h"

namespace tessaron::api {
namespace {

// Collects one string field from each item of a JSON array, in order.
std::vector<std::string> field(const Json& list, const char* name) {
  std::vector<std::string> out;
  for (const Json& item : list) out.push_back(item[name].get<std::string>());
  return out;
}

// Builds a small library through commands and a hand-written page file, then checks the tree, the
// group rules, search and the palette before and after the page goes to the trash.
TEST(SidebarCommands, AWalkThroughOneLibrary) {
  RuntimeOptions options = testing::inMemoryOptions();
  options.checkResults = true;
  Runtime runtime(options);
  const auto call = [&](const char* name, const Json& args) { return runtime.invoke(name, args); };

  const std::string work = call("store.createGroup", {{"name", "工作"}})["id"];
  const std::string sub = call("store.createGroup", {{"name", "项目"}, {"parentId", work}})["id"];
  // The new name is padded with spaces, and the tree later shows it trimmed as "项目 A".
  call("store.renameGroup", {{"id", sub}, {"name", "  项目 A "}});
  const Json delta{{"ops", Json::array({Json{{"insert", "图论 graph theory notes\n"}}})}};
  const std::string lib = call("fs.getActiveLibraryPath", Json::object());
  // The page file is written straight into the library's pages folder with groupId set to the
  // subgroup, so loadPageTree must place p1 under the work group's only child.
  call("fs.fsWriteText", {{"path", lib + "/pages/p1.json"},
                          {"text", Json{{"schemaVersion", 2}, {"id", "p1"}, {"slug", "graph"}, {"title", "Graph"},
                                        {"content", {{"delta", delta}, {"text", "图论 graph theory notes"}}},
                                        {"tags", {"数学"}}, {"groupId", sub}, {"updatedAt", "2026-03-01T00:00:00.000Z"},
                                        {"version", 1}}
                                       .dump()}});

  const Json tree = call("store.loadPageTree", Json::object());
  ASSERT_EQ(tree["forest"].size(), 1u);
  EXPECT_EQ(tree["forest"][0]["children"][0]["group"]["name"], "项目 A");
  EXPECT_EQ(field(tree["forest"][0]["children"][0]["pages"], "id"), std::vector<std::string>{"p1"});

  // The rules the dialogs and drag and drop ask first.
  EXPECT_EQ(call("store.checkGroupName", {{"name", "   "}}), Json({{"name", ""}, {"error", "名称不能为空"}}));
  // Moving a group under its own subgroup is refused; moving the subgroup to the root (null
  // parent) is allowed with a null message.
  EXPECT_EQ(call("store.checkGroupMove", {{"id", work}, {"parentId", sub}}),
            Json({{"allowed", false}, {"message", "不能把分组移到它自己或它的子分组里"}}));
  EXPECT_EQ(call("store.checkGroupMove", {{"id", sub}, {"parentId", nullptr}}), Json({{"allowed", true}, {"message", nullptr}}));
  // An unknown group id is answered in the message field rather than by an exception.
  EXPECT_EQ(call("store.checkGroupMove", {{"id", "nope"}, {"parentId", nullptr}})["message"], "Group not found: nope");

  // Search sections and the palette, then the same after the page was trashed.
  Json sections = call("search.searchLibrary", {{"query", "图论"}});
  EXPECT_EQ(field(sections["bodyHits"], "pageId"), std::vector<std::string>{"p1"});
  EXPECT_EQ(field(call("search.searchLibrary", {{"query", "数学"}})["tagHits"], "pageId"), std::vector<std::string>{"p1"});
  const Json actions = Json::array({Json{{"id", "goto-settings"}, {"title", "设置"}, {"keywords", {"settings"}}}});
  // In commands mode the query "graph" returns a single item, the page, with score 100. An empty
  // query lists the given action first, and "stg" against "settings" scores 40.
  const Json items = call("shell.paletteItems", {{"query", "graph"}, {"mode", "commands"}, {"actions", actions}});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["kind"], "page");
  EXPECT_EQ(items[0]["score"], 100);
  EXPECT_EQ(call("shell.paletteItems", {{"query", ""}, {"mode", "commands"}, {"actions", actions}})[0]["id"], "goto-settings");
  EXPECT_EQ(call("shell.paletteMatchScore", {{"query", "stg"}, {"text", "settings"}}), 40);

  // After the soft delete the page drops out of body search and out of the pages palette.
  call("store.softDeletePage", {{"pageId", "p1"}});
  sections = call("search.searchLibrary", {{"query", "图论"}});
  EXPECT_TRUE(sections["bodyHits"].empty());
  EXPECT_TRUE(call("shell.paletteItems", {{"query", "graph"}, {"mode", "pages"}}).empty());
}

}  // namespace
}  // namespace tessaron::api
