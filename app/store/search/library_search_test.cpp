#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/command_table.h"
#include "app/store/pages.h"
#include "app/store/search/library_search.h"
#include "app/store/search/search_commands.h"
#include "app/store/store_commands.h"
#include "app/store/test_support.h"

namespace tessaron::store {
namespace {

using Strings = std::vector<std::string>;

Strings idsOf(const Json& list, const char* field = "pageId") {
  Strings out;
  for (const Json& item : list) out.push_back(item[field]);
  return out;
}

class LibrarySearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Newer pages carry later times; the sections list newest first.
    add("old-title", "Graph basics", {}, "nothing here", "2026-01-01T00:00:00.000Z");
    add("new-title", "Advanced GRAPH work", {}, "plain", "2026-02-01T00:00:00.000Z");
    add("tagged", "Misc", {"graph-theory"}, "unrelated", "2026-01-15T00:00:00.000Z");
    add("body", "Notes", {}, "An intro to graph theory for beginners.", "2026-01-10T00:00:00.000Z");
    add("cjk", "机器学习入门", {"人工智能"}, "深度学习是机器学习的一个分支", "2026-01-05T00:00:00.000Z");
    add("punct", "C++ (a*b)? [x]", {}, "regex chars .* + ? ^ $", "2026-01-03T00:00:00.000Z");
  }
  void add(std::string id, std::string title, Strings tags, std::string text, std::string updatedAt) {
    index.upsert(IndexedDocument{id, "slug-" + id, std::move(title), std::move(tags), std::move(text), std::move(updatedAt)});
  }
  SearchIndex index;
  const Json groups = Json::array({Json{{"id", "g1"}, {"name", "Graph Lab"}}, Json{{"id", "g2"}, {"name", "学习"}}});
};

TEST_F(LibrarySearchTest, Sections) {
  const struct {
    const char* text;
    Strings groups, title, tag, body;
  } cases[] = {
      // Title and tag tests are plain substrings, so "grap" finds titles although the
      // index's token search ("body") would not.
      {"graph", {"g1"}, {"new-title", "old-title"}, {"tagged"}, {"body"}},
      {"  GRAPH  ", {"g1"}, {"new-title", "old-title"}, {"tagged"}, {"body"}},
      {"grap", {"g1"}, {"new-title", "old-title"}, {"tagged"}, {}},
      {"graph theory", {}, {}, {}, {"body"}},  // "tagged" has the text in one tag, but as "graph-theory"
      {"学习", {"g2"}, {"cjk"}, {}, {}},         // the body hit is the title page itself: listed once
      {"智能", {}, {}, {"cjk"}, {}},
      {"深度", {}, {}, {}, {"cjk"}},
      {"(a*b)?", {}, {"punct"}, {}, {}},         // regex characters are plain text
      {".*", {}, {}, {}, {}},                    // no index tokens: no body hits, no title holds ".*"
      {"!!!", {}, {}, {}, {}},
      {"", {}, {}, {}, {}},
      {"   ", {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    const Json r = searchLibrarySections(index, groups, c.text);
    EXPECT_EQ(idsOf(r["groups"], "id"), c.groups) << c.text;
    EXPECT_EQ(idsOf(r["titleHits"]), c.title) << c.text;
    EXPECT_EQ(idsOf(r["tagHits"]), c.tag) << c.text;
    EXPECT_EQ(idsOf(r["bodyHits"]), c.body) << c.text;
    EXPECT_EQ(r["titleCount"], c.title.size()) << c.text;
  }
  const Json body = searchLibrarySections(index, groups, "graph")["bodyHits"][0];
  EXPECT_EQ(body["snippet"], "An intro to graph theory for beginners.");
  EXPECT_EQ(body["snippetRanges"], Json::parse("[[12, 17]]"));
}

TEST_F(LibrarySearchTest, UsageCountsAndLimits) {
  for (int i = 0; i < 60; ++i) add("many" + std::to_string(i), "Zeta " + std::to_string(i), {}, "zeta body", "2026-03-01T00:00:00.000Z");
  LibrarySearchLimits limits;
  limits.listed = 5;
  const Json r = searchLibrarySections(index, groups, " Zeta ", limits);
  EXPECT_EQ(r["query"], "zeta");
  EXPECT_EQ(r["titleHits"].size(), 5u);
  EXPECT_EQ(r["titleCount"], 60);
  EXPECT_TRUE(r["bodyHits"].empty()) << "every body hit is already listed by title";
  // The event counts body hits among the first 50 index results, listed or not.
  EXPECT_EQ(r["usage"], (Json{{"queryLen", 4}, {"titleHits", 60}, {"tagHits", 0}, {"bodyHits", 50}}));
  EXPECT_EQ(searchLibrarySections(index, groups, "学习")["usage"]["queryLen"], 2);
  EXPECT_EQ(searchLibrarySections(index, groups, "\xF0\x9F\x93\x81")["usage"]["queryLen"], 2);  // U+1F4C1: two UTF-16 units
}

// Text of any content answers without an error and hands back valid text.
TEST_F(LibrarySearchTest, AnyTextAnswers) {
  const std::string cases[] = {
      std::string(10000, 'a'),
      std::string(3000, '\xE5') ,                   // lead bytes without their continuation
      "\xED\xA0\x80" "graph",                        // an encoded lone surrogate
      std::string("gr\0aph", 6),
      "\\d+[a-z]*(?:x)|$^",
      "。，、；：？！…—",
  };
  for (const std::string& text : cases) {
    const Json r = searchLibrarySections(index, groups, text);
    EXPECT_NO_THROW((void)r.dump()) << "valid UTF-8 out";
  }
  EXPECT_EQ(idsOf(searchLibrarySections(index, groups, "\xED\xA0\x80" "graph")["titleHits"]), Strings{});
}

// Through the command table with every result checked against its declared shape.
TEST(LibrarySearchCommand, ResultsFitTheirDeclaration) {
  testing::StoreFixture f;
  core::CommandTable table;
  registerStoreCommands(table);
  registerSearchCommands(table);
  table.setCheckResults(true);
  createPage(f.ctx(), Json{{"id", "t"}, {"title", "Tagged"}, {"html", "<p>body text</p>"}, {"llmResponse", Json{{"tags", {"alpha"}}}}});
  const Json sections = table.invoke(f.ctx(), "search.searchLibrary", Json{{"query", "alpha"}});
  EXPECT_EQ(idsOf(sections["tagHits"]), Strings{"t"});
  const Json results = table.invoke(f.ctx(), "search.search", Json{{"query", "alpha"}});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["fields"], Json::array({"tag"}));
}

}  // namespace
}  // namespace tessaron::store
