#include "app/store/record_set.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/store/library_files.h"
#include "app/store/page_record_view.h"
#include "app/store/pages.h"
#include "app/store/test_support.h"

namespace tessaron::store {
namespace {

using testing::StoreFixture;

// The lookups as their contracts state them, over every record in order.
const RecordRef* firstWhere(const RecordSet& set, const std::function<bool(const RecordRef&)>& match) {
  for (const auto& r : set.all())
    if (match(r)) return &r;
  return nullptr;
}
const RecordRef* expectedById(const RecordSet& set, const std::string& id) {
  return firstWhere(set, [&](const RecordRef& r) { return r.id == id; });
}
const RecordRef* expectedBySlugOrId(const RecordSet& set, const std::string& key) {
  return firstWhere(set, [&](const RecordRef& r) {
    return r.id == key || (PageRecordView(*r.fields).slugIsText() && r.page->slug == key);
  });
}
const RecordRef* expectedBySlugLiveFirst(const RecordSet& set, const std::string& slug) {
  if (auto live = firstWhere(set, [&](const RecordRef& r) { return r.live && r.page->slug == slug; })) return live;
  return firstWhere(set, [&](const RecordRef& r) { return r.page->slug == slug; });
}

// Which record an answer names: the same file in the same folder.
std::string named(const RecordRef* r) {
  return r ? (r->inTrashFolder ? "trash/" : "pages/") + r->page->fileName : "none";
}

std::string page(const std::string& id, const std::string& slug, bool deleted = false) {
  return R"({"schemaVersion":2,"id":")" + id + R"(","slug":)" + slug +
         (deleted ? R"(,"deletedAt":"2026-01-01T00:00:00.000Z")" : "") + "}";
}

TEST(RecordSet, LookupsAnswerAsAScanInListingOrder) {
  StoreFixture f;
  f.writeRaw("pages/a.json", page("a", R"("alpha")"));
  f.writeRaw("pages/b.json", page("b", R"("beta")"));
  f.writeRaw("pages/b-copy.json", page("b", R"("beta-copy")"));       // one id in two files
  f.writeRaw("pages/c.json", page("c", R"("a")"));                    // a slug that is another page's id
  f.writeRaw("pages/d.json", page("d", R"("shared")", true));         // deleted but not moved
  f.writeRaw("trash/e.json", page("e", R"("shared")", true));
  f.writeRaw("trash/a.json", page("a", R"("alpha-old")", true));      // the id again, in the trash
  f.writeRaw("pages/f.json", page("f", R"(["alpha"])"));              // a slug that is not text
  f.writeRaw("pages/g.json", page("g", R"("")"));                     // an empty text slug
  f.writeRaw("pages/h.json", page("../h", R"("unsafe")"));            // not a record of the set
  f.writeRaw("trash/t.json", page("t", R"("only-trashed")", true));
  f.writeRaw("pages/x.json", "{broken");
  const std::vector<std::string> keys = {"a", "b", "c", "d", "e", "f", "g", "t", "alpha", "beta", "beta-copy", "shared",
                                         "alpha-old", "only-trashed", "unsafe", "../h", "", "missing", "late", "late-slug"};
  // Each step changes the library before the lookups: through the store (the indexes
  // follow), and from outside with a scan between taking the set and asking it (the
  // indexes have moved on, the set must still answer for its own snapshot).
  const std::function<void()> steps[] = {
      [] {},
      [&] { updatePage(f.ctx(), Json{{"id", "b"}, {"title", "Shared"}}); },
      [&] { createPage(f.ctx(), Json{{"id", "n"}, {"title", "Alpha"}}); },
  };
  for (const auto& step : steps) {
    step();
    for (const bool staleIndex : {false, true}) {
      const RecordSet set(f.ctx(), f.library());
      if (staleIndex) {
        f.writeRaw("pages/late.json", page("late", R"("late-slug")"));
        scanFolder(f.ctx(), f.pagesDir());
      }
      for (const auto& key : keys) {
        EXPECT_EQ(named(set.byId(key)), named(expectedById(set, key))) << "byId " << key;
        EXPECT_EQ(named(set.bySlugOrId(key)), named(expectedBySlugOrId(set, key))) << "bySlugOrId " << key;
        EXPECT_EQ(named(set.bySlugLiveFirst(key)), named(expectedBySlugLiveFirst(set, key))) << "bySlugLiveFirst " << key;
      }
      if (staleIndex) std::filesystem::remove(f.pagesDir() + "/late.json");
    }
  }
}

}  // namespace
}  // namespace tessaron::store
