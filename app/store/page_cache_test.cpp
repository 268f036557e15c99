/*
 * Tests that the folder page cache lists what is on disk, whether files change through the store
 * or behind its back, with a folder watch and with the unwatched fallback. Each change is made
 * after a cached listing exists, so the test exercises the path that re-reads only some files. A
 * slug computed by a plain scan of every page checks the slug index after each step of a changing
 * library.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/fs/disk_file_system.h"
#include "app/fs/forwarding_file_system.h"
#include "app/store/library_files.h"
#include "app/store/page_cache.h"
#include "app/store/page_record_view.h"
#include "app/store/pages.h"
#include "app/store/slugs.h"
#include "app/store/trash.h"
#include "app/store/test_support.h"

namespace tessaron::store {
namespace {

using testing::StoreFixture;

// The disk without change notification: the cache must fall back to checking every
// file by size and modification time.
class UnwatchedDisk final : public fs::ForwardingFileSystem {
 public:
  UnwatchedDisk() : ForwardingFileSystem(disk_) {}
  // With no watch, fullScan leaves cache.watch null, so every later scan of this disk is another
  // full listing checked by size and time.
  std::unique_ptr<fs::FolderWatch> watchFolder(const std::string&) override { return nullptr; }

 private:
  fs::DiskFileSystem disk_;
};

// Slugs of equal length give records of equal size: "one" and "uno" each add three characters, so
// rewriting a.json leaves its size unchanged.
std::string record(const std::string& id, const std::string& slug) {
  return R"({"schemaVersion":2,"id":")" + id + R"(","slug":")" + slug + R"(","title":"T","updatedAt":"2026-01-01T00:00:00.000Z"})";
}

// Writes in place, the way an editor saving without a temporary file does.
void overwriteInPlace(const std::string& path, const std::string& text) {
  // Truncates and rewrites the same file, so a size-and-time check can only see the change through
  // the modification time. ASSERT returns from this function on failure, leaving the test failed.
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CREAT, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
}

// A set, because listing order is not what these tests check.
std::set<std::string> listedSlugs(core::Context& ctx) {
  std::set<std::string> out;
  for (const auto& s : listAllPages(ctx)) out.insert(s["slug"].get<std::string>());
  return out;
}

TEST(PageCache, SeesChangesMadeBehindItsBack) {
  struct Case {
    const char* name;
    std::function<void(const std::string& pages)> change;
    std::set<std::string> slugs;  // listed after the change (before: "one", "two")
    bool needsWatch;              // undetectable by size and time alone
  };
  const Case cases[] = {
      {"in place, same size",
       [](const std::string& pages) { overwriteInPlace(pages + "/a.json", record("a", "uno")); }, {"uno", "two"}, false},
      {"in place, same size and time",
       [](const std::string& pages) {
         // The times are taken before the write so they can be put back after it. With size and
         // time both restored, fullScan's unchanged test passes, and only a watch can report the
         // write.
         struct ::stat before {};
         ::stat((pages + "/a.json").c_str(), &before);
         overwriteInPlace(pages + "/a.json", record("a", "uno"));
         // The first entry is the access time and the second the modification time.
         const struct ::timespec times[2] = {before.st_atim, before.st_mtim};
         ::utimensat(AT_FDCWD, (pages + "/a.json").c_str(), times, 0);
       },
       {"uno", "two"}, true},
      {"new file", [](const std::string& pages) { overwriteInPlace(pages + "/c.json", record("c", "three")); },
       {"one", "two", "three"}, false},
      {"removed file", [](const std::string& pages) { std::filesystem::remove(pages + "/b.json"); }, {"one"}, false},
      {"renamed over by a sync",
       [](const std::string& pages) {
         // The temporary name is not a .json name and is skipped, so only the rename makes the new
         // b.json appear.
         overwriteInPlace(pages + "/.incoming", record("b", "second"));
         std::filesystem::rename(pages + "/.incoming", pages + "/b.json");
       },
       {"one", "second"}, false},
      {"folder replaced",
       [](const std::string& pages) {
         // The header says a replaced folder ends in a fresh listing, whether the watch reports
         // lost events or none can be kept.
         std::filesystem::rename(pages, pages + "-old");
         std::filesystem::create_directory(pages);
         overwriteInPlace(pages + "/a.json", record("a", "fresh"));
       },
       {"fresh"}, false},
      {"a folder with a page name is not a page",
       [](const std::string& pages) { std::filesystem::create_directory(pages + "/d.json"); }, {"one", "two"}, false},
  };
  // Every case runs twice: once through watchedScan and once through fullScan alone.
  for (const bool watched : {true, false}) {
    for (const auto& c : cases) {
      // A fresh fixture for each case, so one case's files and cache never reach the next.
      StoreFixture f;
      UnwatchedDisk unwatched;
      core::Context ctx = f.ctx();
      // The same context with only the file system swapped for the unwatched disk.
      core::Context plain{unwatched, ctx.kv, ctx.location, ctx.locks, ctx.clock, ctx.random, ctx.events, ctx.jobs};
      core::Context& used = watched ? ctx : plain;
      f.writeRaw("pages/a.json", record("a", "one"));
      f.writeRaw("pages/b.json", record("b", "two"));
      // A case that needs a watch is skipped when unwatched, or when this platform's disk cannot
      // watch the folder.
      if (c.needsWatch && (!watched || !f.files().watchFolder(f.pagesDir()))) continue;
      // Files written just now are re-read until their time is safely in the past; let
      // it pass so the unwatched cache trusts them.
      if (!watched) ::usleep(150000);
      // The first listing fills the cache and starts any watch. The second is answered from it, so
      // the change lands on a warm cache.
      ASSERT_EQ(listedSlugs(used), (std::set<std::string>{"one", "two"})) << c.name;
      ASSERT_EQ(listedSlugs(used), (std::set<std::string>{"one", "two"})) << c.name;  // from the cache
      c.change(f.pagesDir());
      EXPECT_EQ(listedSlugs(used), c.slugs) << c.name << (watched ? " (watched)" : " (unwatched)");
      // And the slug check sees the same files.
      for (const auto& slug : c.slugs) EXPECT_NE(uniqueSlug(used, slug, f.library(), std::nullopt), slug) << c.name;
      // Drops the folders this core cached, together with their watches.
      clearPageCache(used);
    }
  }
}

// Store writes mark their files forgotten, so each listing re-reads them at once. Three "Same"
// titles take same, same-2 and same-3. Renaming p1 frees same-2, and moving p0 to the trash frees
// same.
TEST(PageCache, WritesThroughTheStoreAreVisibleAtOnce) {
  StoreFixture f;
  for (int i = 0; i < 3; ++i) createPage(f.ctx(), Json{{"id", "p" + std::to_string(i)}, {"title", "Same"}});
  EXPECT_EQ(listedSlugs(f.ctx()), (std::set<std::string>{"same", "same-2", "same-3"}));
  updatePage(f.ctx(), Json{{"id", "p1"}, {"title", "Other"}});
  EXPECT_EQ(listedSlugs(f.ctx()), (std::set<std::string>{"same", "other", "same-3"}));
  EXPECT_EQ(uniqueSlug(f.ctx(), "Same", f.library(), std::nullopt), "same-2");
  softDeletePage(f.ctx(), *readPageById(f.ctx(), "p0"));
  EXPECT_EQ(listedSlugs(f.ctx()), (std::set<std::string>{"other", "same-3"}));
  EXPECT_EQ(uniqueSlug(f.ctx(), "Same", f.library(), std::nullopt), "same");
}

// uniqueSlug as it was computed before the slug index: a scan over every cached page.
std::string uniqueSlugByScan(core::Context& ctx, const std::string& title, const std::string& library,
                             const std::optional<std::string>& ignoreId) {
  const std::string base = slugFromTitle(title);
  std::set<std::string> taken;
  for (const auto& page : scanFolder(ctx, pagesDirOf(library))) {
    if (!page->parsed || page->slug.empty()) continue;
    // A page is ignored only if its id is text, so the numeric id 7 from page z is never skipped
    // when "7" is asked.
    if (ignoreId && page->id == *ignoreId && PageRecordView(page->fields).idIsText()) continue;
    taken.emplace(page->slug);
  }
  // Tries the base, then base-2 up to base-999, and only then a clock-based suffix.
  if (!taken.count(base)) return base;
  for (int n = 2; n <= 999; ++n)
    if (!taken.count(base + "-" + std::to_string(n))) return base + "-" + std::to_string(n);
  return base + "-" + std::to_string(ctx.clock.nowMs());
}

// In watched mode the index persists, and watchedScan adds and removes pages in it. In unwatched
// mode each full scan drops it and it is rebuilt. Both must agree with the scan.
TEST(PageCache, SlugIndexAnswersAsAScanOfEveryPage) {
  // Each step changes the library (through the store or behind its back); after each,
  // every title and ignored id is asked of both.
  struct Step {
    const char* name;
    std::function<void(StoreFixture&, core::Context&)> change;
  };
  auto create = [](core::Context& ctx, const char* id, const char* title) { createPage(ctx, Json{{"id", id}, {"title", title}}); };
  // The steps build on one another in one library, so the index carries every earlier change into
  // later steps.
  const Step steps[] = {
      {"three pages with one title",
       [&](StoreFixture&, core::Context& ctx) {
         create(ctx, "p1", "Same");
         create(ctx, "p2", "Same");
         create(ctx, "p3", "Same");
       }},
      {"renamed", [](StoreFixture&, core::Context& ctx) { updatePage(ctx, Json{{"id", "p2"}, {"title", "Other"}}); }},
      {"deleted", [](StoreFixture&, core::Context& ctx) { softDeletePage(ctx, *readPageById(ctx, "p1")); }},
      {"its slug taken meanwhile", [&](StoreFixture&, core::Context& ctx) { create(ctx, "p4", "Same"); }},
      {"restored beside the page holding its slug",
       [](StoreFixture& f, core::Context& ctx) { restorePage(ctx, *f.readJson("trash/p1.json")); }},
      {"erased",
       [](StoreFixture&, core::Context& ctx) {
         // Purged after the soft delete, so p3 leaves the trash as well.
         softDeletePage(ctx, *readPageById(ctx, "p3"));
         purgePage(ctx, "p3");
       }},
      {"written by another program", [](StoreFixture& f, core::Context&) { f.writeRaw("pages/x.json", record("x", "same-3")); }},
      {"a second file with that slug", [](StoreFixture& f, core::Context&) { f.writeRaw("pages/y.json", record("y", "same-3")); }},
      {"the first of the two removed", [](StoreFixture& f, core::Context&) { std::filesystem::remove(f.pagesDir() + "/x.json"); }},
      {"the other changed in place", [](StoreFixture& f, core::Context&) { overwriteInPlace(f.pagesDir() + "/y.json", record("y", "same-5")); }},
      {"an id that is not text",
       [](StoreFixture& f, core::Context&) { f.writeRaw("pages/z.json", R"({"schemaVersion":2,"id":7,"slug":"other-2"})"); }},
      {"a slug that is not text",
       [](StoreFixture& f, core::Context&) { f.writeRaw("pages/w.json", R"({"schemaVersion":2,"id":"w","slug":["same"]})"); }},
      {"not a page file", [](StoreFixture& f, core::Context&) { f.writeRaw("pages/v.json", "{not json"); }},
      {"renamed back and forth",
       [](StoreFixture&, core::Context& ctx) {
         // The slug leaves the index and returns within one step, so a stale removal or a
         // duplicate entry would show on the next query.
         updatePage(ctx, Json{{"id", "p4"}, {"title", "Third"}});
         updatePage(ctx, Json{{"id", "p4"}, {"title", "Same"}});
       }},
  };
  // A blank title and titles whose slugs may already be taken, as the steps make them.
  const char* titles[] = {"Same", "Other", "Same 3", "Third", "  ", "Fresh"};
  // Includes an empty id and the numeric id 7, which ignoring must not match.
  const std::optional<std::string> ignored[] = {std::nullopt, "p1", "p2", "p4", "x", "y", "7", ""};
  // One fixture per mode, not per step, so the cache survives across all the steps.
  for (const bool watched : {true, false}) {
    StoreFixture f;
    UnwatchedDisk unwatched;
    core::Context ctx = f.ctx();
    core::Context plain{unwatched, ctx.kv, ctx.location, ctx.locks, ctx.clock, ctx.random, ctx.events, ctx.jobs};
    core::Context& used = watched ? ctx : plain;
    for (const auto& step : steps) {
      // Every title and ignored id is asked after each change, not only at the end.
      step.change(f, used);
      for (const char* title : titles)
        for (const auto& ignore : ignored)
          EXPECT_EQ(uniqueSlug(used, title, f.library(), ignore), uniqueSlugByScan(used, title, f.library(), ignore))
              << step.name << ", title \"" << title << "\", ignoring " << ignore.value_or("nothing")
              << (watched ? " (watched)" : " (unwatched)");
    }
  }
}

}  // namespace
}  // namespace tessaron::store
