/*
 * Tests that the search index follows the active library without explicit refreshes. A fixture
 * store is changed through the page, group, merge and trash operations, and each change is
 * followed by a query. lastSearchCatchUp then reports what that query's catch-up did: its kind and
 * how many pages it read from disk. The steps run in order over one store, so each expectation
 * depends on the state the earlier steps left; reordering or removing a step changes the hits and
 * counts expected after it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/store/groups.h"
#include "app/store/merges.h"
#include "app/store/page_events.h"
#include "app/store/pages.h"
#include "app/store/search/search_service.h"
#include "app/store/test_support.h"
#include "app/store/trash.h"

namespace tessaron::store {
namespace {

using testing::StoreFixture;
using Strings = std::vector<std::string>;
using Kind = SearchCatchUp::Kind;

// A page record as createPage takes it, with the body as one HTML paragraph.
Json page(const std::string& id, const std::string& title, const std::string& body) {
  return Json{{"id", id}, {"title", title}, {"html", "<p>" + body + "</p>"}};
}

// An edit body in delta form: one insert op holding the text followed by a newline.
Json delta(const std::string& text) { return Json{{"ops", Json::array({Json{{"insert", text + "\n"}}})}}; }

// Page ids hit by a query, sorted so comparisons ignore result order. Calling currentSearchIndex
// is what runs the catch-up that lastSearchCatchUp reports afterwards.
Strings hits(core::Context& ctx, const std::string& query) {
  Strings out;
  for (const SearchResult& r : currentSearchIndex(ctx).search(query)) out.push_back(r.pageId);
  std::sort(out.begin(), out.end());
  return out;
}

// After each kind of page change the very next query sees the library as it is, and only
// the pages the change touched are read again.
TEST(SearchService, EveryPageChangeReachesTheNextQuery) {
  StoreFixture f;
  for (const char* id : {"a", "b", "c", "d"}) createPage(f.ctx(), page(id, std::string("Page ") + id, "common words"));
  EXPECT_EQ(hits(f.ctx(), "common"), (Strings{"a", "b", "c", "d"}));
  EXPECT_EQ(lastSearchCatchUp(f.ctx()).kind, Kind::Library) << "the first query builds the index";

  // One change, the query made after it, and what the catch-up should have done: its kind and the
  // number of pages it read again.
  struct Step {
    const char* what;
    std::function<void()> change;
    const char* query;
    Strings expected;
    Kind kind;
    std::size_t reread;
  };
  const Step steps[] = {
      {"a query with nothing changed reads nothing", [] {}, "common", {"a", "b", "c", "d"}, Kind::None, 0},
      {"create", [&] { createPage(f.ctx(), page("e", "Fresh", "zebra crossing")); }, "zebra", {"e"}, Kind::Pages, 1},
      {"edit", [&] { updatePage(f.ctx(), Json{{"id", "a"}, {"title", "Page a"}, {"delta", delta("quartz now")}}); },
       "quartz", {"a"}, Kind::Pages, 1},
      {"the edit replaced the old body", [] {}, "common", {"b", "c", "d"}, Kind::None, 0},
      {"move to another group", [&] { setPageGroup(f.ctx(), "", "b", std::string("g")); }, "common", {"b", "c", "d"},
       Kind::Pages, 0},
      {"trash", [&] { softDeletePage(f.ctx(), *readPageById(f.ctx(), "b")); }, "common", {"c", "d"}, Kind::Pages, 0},
      {"restore", [&] { restorePage(f.ctx(), *f.readJson("trash/b.json"), std::nullopt); }, "common", {"b", "c", "d"},
       Kind::Pages, 1},
      // A merge changes the target's record too, so the whole list is checked; only the
      // target (its version moved) is read again.
      {"merge: the source leaves", [&] { mergePageInto(f.ctx(), "e", "c", std::nullopt); }, "zebra", {}, Kind::Library, 1},
      {"purge", [&] { purgePage(f.ctx(), "e"); }, "common", {"b", "c", "d"}, Kind::Pages, 0},
      {"delete a group with its pages",
       [&] {
         // The group is created inside the step, so its id is known only when the step runs; d is
         // moved into it and the group is deleted with its pages, so d drops out of the hits.
         const std::string g = createGroup(f.ctx(), "", "G", std::nullopt)["id"];
         setPageGroup(f.ctx(), "", "d", g);
         deleteGroup(f.ctx(), "", g, true, false);
       },
       "common", {"b", "c"}, Kind::Library, 0},
      {"a sync writes files and names no page",
       [&] {
         // A file written straight to disk goes around the page operations, so no page event fires
         // until emitPagesChanged names no page; the catch-up then checks the whole library and
         // reads only the one new file.
         f.writeRaw("pages/s.json", R"({"schemaVersion":2,"id":"s","slug":"synced","title":"Synced","content":{"text":"walrus"},"updatedAt":"2026-03-02T00:00:00.000Z","version":1})");
         emitPagesChanged(f.ctx(), "sync");
       },
       "walrus", {"s"}, Kind::Library, 1},
  };
  // Each expectation carries the step's description, so a failure names the step that broke.
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(hits(f.ctx(), step.query), step.expected) << step.what;
    const SearchCatchUp last = lastSearchCatchUp(f.ctx());
    EXPECT_EQ(last.kind, step.kind) << step.what;
    EXPECT_EQ(last.reread, step.reread) << step.what;
  }
}

TEST(SearchService, FollowsASwitchOfLibrary) {
  StoreFixture f;
  createPage(f.ctx(), page("a", "First", "only in the first library"));
  EXPECT_EQ(hits(f.ctx(), "first"), (Strings{"a"}));
  // After the override, page a is no longer found, and a page created in the new library is found.
  f.ctx().location.setLibraryOverride(f.library() + "-other");
  EXPECT_EQ(hits(f.ctx(), "first"), Strings{});
  createPage(f.ctx(), page("b", "Second", "only in the second"));
  EXPECT_EQ(hits(f.ctx(), "second"), (Strings{"b"}));
}

// The caller's own refresh (with or without a page list) and the index's catch-up agree
// on fingerprints: refreshing after the catch-up reads nothing again.
TEST(SearchService, RefreshesAgreeOnFingerprints) {
  StoreFixture f;
  for (int i = 0; i < 5; ++i) createPage(f.ctx(), page("p" + std::to_string(i), "T", "body"));
  // The index is seeded from the caller's own page list before the first query.
  refreshSearchIndex(f.ctx(), listAllPages(f.ctx()));
  EXPECT_EQ(hits(f.ctx(), "body").size(), 5u);
  updatePage(f.ctx(), Json{{"id", "p2"}, {"title", "T"}, {"delta", delta("changed")}});
  EXPECT_EQ(hits(f.ctx(), "changed"), (Strings{"p2"}));
  EXPECT_EQ(lastSearchCatchUp(f.ctx()).reread, 1u);
  // The library-wide refresh and the sync event after it both check the whole list, yet nothing is
  // read again because the stored fingerprints match. There are four hits because p2's body now
  // holds "changed".
  refreshSearchIndexFromLibrary(f.ctx());
  emitPagesChanged(f.ctx(), "sync");
  EXPECT_EQ(hits(f.ctx(), "body").size(), 4u);
  EXPECT_EQ(lastSearchCatchUp(f.ctx()).reread, 0u);
}

}  // namespace
}  // namespace tessaron::store
