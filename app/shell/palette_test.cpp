/*
 * Checks paletteMatchScore's tiers on ASCII and CJK text, including trimming, case and blank
 * queries. Also checks rankPaletteItems' order: actions before pages, the stable order on ties,
 * page hits scoring 0 kept last, and no actions in pages mode.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/palette.h"

namespace tessaron::shell {
namespace {

// Example: " SET " against "Settings" trims and lower-cases to "set", a prefix of "settings", so
// 80; "settingsx" is longer than the text, so no tier holds and it scores 0.
TEST(Palette, MatchScores) {
  const struct {
    const char* query;
    const char* text;
    int score;
  } cases[] = {
      {"settings", "settings", 100}, {"set", "settings", 80},     {"ting", "settings", 60},
      {"stg", "settings", 40},       {"gts", "settings", 0},      {"", "settings", 1},
      {"   ", "anything", 1},        {" SET ", "Settings", 80},   {"图谱", "知识图谱", 60},
      {"知图", "知识图谱", 40},      {"谱知", "知识图谱", 0},      {"settingsx", "settings", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(paletteMatchScore(c.query, c.text), c.score) << c.query << " / " << c.text;
}

// Turns items into action ids and "page:<pageId>" strings so a whole ranking can be compared in
// one expectation.
std::vector<std::string> order(const std::vector<PaletteItem>& items) {
  std::vector<std::string> out;
  for (const PaletteItem& i : items) out.push_back(i.kind == PaletteItem::Kind::Action ? i.action->id : "page:" + i.page->pageId);
  return out;
}

TEST(Palette, Ranking) {
  const std::vector<PaletteAction> actions = {
      {"new-page", "新建档案", {"新建", "创建", "new", "create"}},
      {"goto-settings", "设置", {"设置", "配置", "settings"}},
      {"goto-graph", "知识图谱", {"图谱", "关系图", "graph", "network", "可视化"}},
  };
  // The first field is the page id that order() prints; the third is the title that
  // rankPaletteItems scores.
  const std::vector<store::SearchResult> pages = {{"p1", "s1", "My settings notes", {"title"}, {}, {}},
                                                  {"p2", "s2", "Unrelated", {"body"}, {}, {}},
                                                  {"p3", "s3", "settings", {"title"}, {}, {}}};
  // A blank query lists every action in its order; page hits keep theirs.
  EXPECT_EQ(order(rankPaletteItems("", PaletteMode::Commands, actions, {})),
            (std::vector<std::string>{"new-page", "goto-settings", "goto-graph"}));
  // Actions above 0 first (best of title and keywords), then pages by title score with
  // the ones scoring 0 kept last.
  EXPECT_EQ(order(rankPaletteItems("stg", PaletteMode::Commands, actions, pages)),
            (std::vector<std::string>{"goto-settings", "page:p1", "page:p3", "page:p2"}));
  // "settings" equals goto-settings' keyword (100) and p3's title (100) and is contained in p1's
  // title (60); p2 scores 0 and comes last.
  EXPECT_EQ(order(rankPaletteItems("settings", PaletteMode::Commands, actions, pages)),
            (std::vector<std::string>{"goto-settings", "page:p3", "page:p1", "page:p2"}));
  // Pages mode ignores the actions entirely, even though goto-settings would score 100.
  EXPECT_EQ(order(rankPaletteItems("settings", PaletteMode::Pages, actions, pages)),
            (std::vector<std::string>{"page:p3", "page:p1", "page:p2"}));
  // With "stg", goto-settings scores 40 from the subsequence of its keyword "settings" and p1 and
  // p3 tie at 40, so they keep their given order.
  const auto ranked = rankPaletteItems("stg", PaletteMode::Commands, actions, pages);
  EXPECT_EQ(ranked[0].score, 40);
}

}  // namespace
}  // namespace tessaron::shell
