#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/core/command_error.h"
#include "app/store/group_files.h"
#include "app/store/group_rules.h"
#include "app/store/groups.h"
#include "app/store/test_support.h"

namespace tessaron::store {
namespace {

using testing::StoreFixture;

Json group(const std::string& id, const Json& parent) { return Json{{"id", id}, {"name", id}, {"parentId", parent}, {"order", 0}}; }

std::string failureOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const core::CommandError& e) {
    return e.what();
  }
  return "";
}

std::string repeat(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

TEST(GroupRules, Names) {
  const struct {
    std::string name;
    std::string stored;
    const char* error;
  } cases[] = {
      {"工作", "工作", nullptr},
      {"  工作 \t", "工作", nullptr},
      {"", "", kGroupNameBlank},
      {"   ", "", kGroupNameBlank},
      {"\xE3\x80\x80\xE3\x80\x80", "", kGroupNameBlank},  // ideographic spaces only
      {repeat("档", 40), repeat("档", 40), nullptr},      // the limit counts characters, not bytes
      {repeat("档", 41), repeat("档", 41), kGroupNameTooLong},
      {repeat("a", 40) + "   ", repeat("a", 40), nullptr},  // trailing spaces do not count
      {"bad\xFFname", "bad\xEF\xBF\xBDname", nullptr},     // malformed bytes become U+FFFD
  };
  for (const auto& c : cases) {
    const GroupNameCheck check = checkGroupName(c.name);
    EXPECT_EQ(check.name, c.stored) << c.name;
    EXPECT_EQ(check.error.value_or(""), c.error ? c.error : "") << c.name;
  }
}

TEST(GroupRules, MovesThatBreakTheTreeAreRefused) {
  // r0 → r1 → r2 (three levels); d0 → d1 → d2 → d3 → d4 (five levels, the most); lone.
  const Json groups = Json::array({group("r0", nullptr), group("r1", "r0"), group("r2", "r1"), group("d0", nullptr),
                                   group("d1", "d0"), group("d2", "d1"), group("d3", "d2"), group("d4", "d3"),
                                   group("lone", nullptr)});
  EXPECT_EQ(subtreeHeight(groups, "r0"), 2);
  EXPECT_EQ(subtreeHeight(groups, "r2"), 0);
  EXPECT_EQ(subtreeHeight(Json::array({group("a", "b"), group("b", "a")}), "a"), 10);  // a loop stops at the cap
  const struct {
    const char* id;
    Json parent;
    const char* refusal;
  } cases[] = {
      {"r0", nullptr, nullptr},            // to the top: always fine
      {"r1", nullptr, nullptr},
      {"r0", "r0", kGroupMoveIntoItself},  // onto itself
      {"r0", "r1", kGroupMoveIntoItself},  // into its own subtree
      {"r0", "r2", kGroupMoveIntoItself},
      {"lone", "d3", nullptr},             // lands at depth 4, the deepest allowed
      {"lone", "d4", kGroupTooDeep},       // would land at depth 5
      {"r0", "d1", nullptr},               // r2 ends at depth 4
      {"r0", "d2", kGroupTooDeep},         // r0 itself fits, but r2 would end at depth 5
      {"r1", "d2", nullptr},
      {"r1", "d3", kGroupTooDeep},
  };
  for (const auto& c : cases) {
    const auto parent = c.parent.is_null() ? std::nullopt : std::optional<std::string>(c.parent.get<std::string>());
    EXPECT_EQ(groupMoveRefusal(groups, c.id, parent).value_or(""), c.refusal ? c.refusal : "") << c.id << " → " << c.parent;
  }
}

TEST(GroupRules, TheStoreRefusesWhatTheRulesRefuseAndWritesNothing) {
  StoreFixture f;
  EXPECT_EQ(failureOf([&] { createGroup(f.ctx(), "", "  ", std::nullopt); }), kGroupNameBlank);
  EXPECT_FALSE(f.exists("groups.json"));
  const Json top = createGroup(f.ctx(), "", "  顶层  ", std::nullopt);
  EXPECT_EQ(top["name"], "顶层");
  EXPECT_EQ(failureOf([&] { renameGroup(f.ctx(), "", top["id"], repeat("长", 41)); }), kGroupNameTooLong);

  // A chain of two levels under `top`, and a chain of three elsewhere.
  const std::string a = createGroup(f.ctx(), "", "a", std::string(top["id"]))["id"];
  createGroup(f.ctx(), "", "b", a);
  std::optional<std::string> parent;
  for (int i = 0; i < 3; ++i) parent = std::string(createGroup(f.ctx(), "", "c" + std::to_string(i), parent)["id"]);
  const Json before = readGroups(f.ctx(), f.library());
  // Under c2 (depth 2) `top` fits, but `b`, two levels below it, would end at depth 5.
  EXPECT_EQ(failureOf([&] { moveGroup(f.ctx(), "", top["id"], Json(*parent), Json(0)); }), kGroupTooDeep);
  // The defined refusal text of the store stays for a move into its own subtree.
  EXPECT_EQ(failureOf([&] { moveGroup(f.ctx(), "", top["id"], Json(a), Json(0)); }), "Cannot move group: would create cycle");
  EXPECT_EQ(readGroups(f.ctx(), f.library()), before);
}

}  // namespace
}  // namespace tessaron::store
