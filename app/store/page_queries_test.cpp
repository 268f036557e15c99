/*
 * Tests the page queries against a fixture library filled through createPage. It checks
 * newest-first order, limits and counts, template exclusion, text matching with and without tags,
 * link ranking and its refresh after an update, link resolution and the type catalogue.
 */
#include "app/store/page_queries.h"

#include <gtest/gtest.h>

#include "app/store/groups.h"
#include "app/store/pages.h"
#include "app/store/test_support.h"

namespace tessaron::store {
namespace {

using testing::StoreFixture;

// Pages are created one minute apart, so the last one is the newest.
void page(StoreFixture& f, const std::string& id, const std::string& title, Json types = Json::array(),
          Json tags = Json::array(), std::optional<std::string> groupId = std::nullopt) {
  // Advancing the clock one minute before each page gives it a later timestamp, so newest-first
  // order is the reverse of creation order.
  f.clock().advance(60000);
  Json input{{"id", id}, {"title", title}, {"html", "<p>" + title + "</p>"},
             {"llmResponse", Json{{"pageTypes", types}, {"tags", tags}}}};
  if (groupId) input["groupId"] = *groupId;
  createPage(f.ctx(), input);
  if (types.empty()) {
    // createPage falls back to "concept"; store an empty list to exercise the effective "note".
    auto record = *f.readJson("pages/" + id + ".json");
    record["pageTypes"] = Json::array();
    f.writeRaw("pages/" + id + ".json", record.dump(2));
  }
}

// Collects ids in result order, so each comparison checks order as well as membership.
std::vector<std::string> ids(const Json& pages) {
  std::vector<std::string> out;
  for (const auto& p : pages) out.push_back(p["id"].get<std::string>());
  return out;
}

TEST(PageQueries, RecentPagesByEffectiveTypeWithoutTemplates) {
  StoreFixture f;
  // The page later put in this group is the one the listing leaves out, as the counts below
  // expect.
  const Json templates = createGroup(f.ctx(), f.library(), "模板", std::nullopt);
  page(f, "q", "A quote", Json::array({"quote"}));
  page(f, "n", "Untyped");  // effective type "note"
  page(f, "c", "Concept and news", Json::array({"concept", "news"}));
  page(f, "t", "A template", Json::array({"quote"}), Json::array(), templates["id"].get<std::string>());

  const Json all = listRecentPages(f.ctx(), std::nullopt, 12);
  // total counts q, n and c, the listed pages; with no type filter, matched is the same 3.
  EXPECT_EQ(all["total"], 3);
  EXPECT_EQ(all["livePages"], 4) << "the template is a live page, just not listed";
  EXPECT_EQ(all["matched"], 3);
  // c was created last and q first, so this is newest first.
  EXPECT_EQ(ids(all["pages"]), (std::vector<std::string>{"c", "n", "q"}));

  const struct {
    const char* type;
    std::vector<std::string> ids;
  } cases[] = {{"quote", {"q"}}, {"note", {"n"}}, {"news", {"c"}}, {"concept", {"c"}}, {"tutorial", {}}};
  for (const auto& c : cases) {
    const Json r = listRecentPages(f.ctx(), std::string(c.type), 12);
    EXPECT_EQ(r["total"], 3) << c.type;
    EXPECT_EQ(r["matched"], c.ids.size()) << c.type;
    EXPECT_EQ(ids(r["pages"]), c.ids) << c.type;
  }
  const Json limited = listRecentPages(f.ctx(), std::nullopt, 2);
  // With limit 2, all 3 matches are still counted, but only the two newest are summarised.
  EXPECT_EQ(limited["matched"], 3);
  EXPECT_EQ(ids(limited["pages"]), (std::vector<std::string>{"c", "n"}));
}

TEST(PageQueries, FilterByTitleSlugAndOptionallyTags) {
  StoreFixture f;
  page(f, "g", "Graph Theory", Json::array(), Json::array({"math"}));
  page(f, "m", "Mathematik", Json::array(), Json::array({"数学"}));
  page(f, "s", "数学分析", Json::array(), Json::array({"calculus"}));
  page(f, "self", "Graph self", Json::array(), Json::array({"math"}));

  const struct {
    const char* query;
    bool matchTags;
    std::vector<std::string> ids;
  } cases[] = {
      {"", false, {"s", "m", "g"}},
      {"  GRAPH ", false, {"g"}},
      {"graph-theory", false, {"g"}},  // the slug
      {"math", false, {"m"}},          // the tag "math" of g is not looked at
      {"math", true, {"m", "g"}},
      {"数学", false, {"s"}},
      {"数学", true, {"s", "m"}},
      {"nothing", true, {}},
  };
  for (const auto& c : cases) {
    // Every case excludes "self", which also has "Graph" in its title and the tag "math", so total
    // stays 3 and it never appears in the results.
    PageTextFilter filter{c.query, std::string("self"), c.matchTags, 50};
    const Json r = filterPagesByText(f.ctx(), filter);
    EXPECT_EQ(r["total"], 3) << c.query;
    EXPECT_EQ(r["matched"], c.ids.size()) << c.query;
    EXPECT_EQ(ids(r["pages"]), c.ids) << c.query;
  }
  const Json limited = filterPagesByText(f.ctx(), PageTextFilter{"", std::nullopt, false, 1});
  // Without excludeId, all four pages match the blank query, but limit 1 keeps one summary.
  EXPECT_EQ(limited["matched"], 4);
  EXPECT_EQ(limited["pages"].size(), 1u);
}

TEST(PageQueries, LinkPickerRanksAllLivePagesButTheEditedOne) {
  StoreFixture f;
  const Json templates = createGroup(f.ctx(), f.library(), "模板", std::nullopt);
  page(f, "long", "Graph theory basics");
  page(f, "exact", "Graph");
  page(f, "tagged", "Networks", Json::array(), Json::array({"graph"}));
  page(f, "tpl", "Graph template", Json::array(), Json::array(), templates["id"].get<std::string>());
  // Shares the exact title "Graph" with "exact", so only the exclusion keeps it out of the first
  // two rankings.
  page(f, "edited", "Graph");

  // Title equal 100, tag equal 90, title starts with 85 (shorter title first).
  EXPECT_EQ(ids(rankLibraryPagesForLink(f.ctx(), "graph", std::string("edited"), 8)),
            (std::vector<std::string>{"exact", "tagged", "tpl", "long"}));
  EXPECT_EQ(ids(rankLibraryPagesForLink(f.ctx(), "graph", std::string("edited"), 2)), (std::vector<std::string>{"exact", "tagged"}));
  // Five includes the template page, since the picker does not drop templates.
  EXPECT_EQ(rankLibraryPagesForLink(f.ctx(), "", std::nullopt, 100).size(), 5u) << "a blank query offers every page";
  EXPECT_TRUE(rankLibraryPagesForLink(f.ctx(), "zzz", std::nullopt, 8).empty());
  // The prepared candidates follow the library: a renamed page is found by its new title.
  updatePage(f.ctx(), Json{{"id", "long"}, {"title", "Zzz topic"}});
  EXPECT_EQ(ids(rankLibraryPagesForLink(f.ctx(), "zzz", std::nullopt, 8)), (std::vector<std::string>{"long"}));
  // The old title "Graph theory basics" no longer matches, showing the candidates were rebuilt
  // rather than kept.
  EXPECT_TRUE(rankLibraryPagesForLink(f.ctx(), "graph theory", std::nullopt, 8).empty());
}

TEST(PageQueries, WhereAPageLinkLeads) {
  StoreFixture f;
  page(f, "g", "Graph Theory");
  page(f, "cur", "Current page");
  page(f, "n", "笔记 一");
  const struct {
    const char* target;
    const char* text;
    const char* slug;  // null: no page
    const char* name;
  } cases[] = {
      {"graph-theory", "", "graph-theory", "graph-theory"},       // a slug
      {"Graph%20Theory", "", "graph-theory", "Graph Theory"},     // an encoded anchor text
      {"%E7%AC%94%E8%AE%B0%20%E4%B8%80", "", "笔记-一", "笔记 一"},
      {"", "graph theory", "graph-theory", "graph theory"},       // no target: the link text
      {"current%20page", "", nullptr, "current page"},            // never the page showing the link
      {"Missing%20Page", "", nullptr, "Missing Page"},
      {"bad%E0%A4", "", nullptr, "bad%E0%A4"},                   // undecodable: taken as written
  };
  for (const auto& c : cases) {
    // Every case passes "cur" as the current page, which is why "current%20page" resolves to no
    // slug although that page exists.
    const Json r = resolveWikilinkTarget(f.ctx(), c.target, c.text, std::string("cur"));
    EXPECT_EQ(r["slug"], c.slug ? Json(c.slug) : Json(nullptr)) << c.target;
    EXPECT_EQ(r["name"], c.name) << c.target;
  }
}

TEST(PageQueries, TypeCatalogueInDefinedOrder) {
  const Json types = pageTypeCatalogue();
  // Thirteen entries, in pageTypeTable's order.
  ASSERT_EQ(types.size(), 13u);
  EXPECT_EQ(types.front(), (Json{{"type", "concept"}, {"label", "概念"}, {"colour", "amber"}}));
  EXPECT_EQ(types.back()["type"], "quote");
  EXPECT_EQ(types.back()["label"], "语录");
}

}  // namespace
}  // namespace tessaron::store
