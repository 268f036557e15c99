/*
 * Exercises SearchRefresher against an in-memory library. FakeLibrary supplies page lists and a
 * reader that logs every read. This lets each test check which pages a refresh re-reads and which
 * it removes. The tests also cover how throwing or vanished reads are retried, that concurrent
 * refreshes run one at a time in call order, and that a new scope empties the index.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/store/search/search_refresh.h"

namespace tessaron::store {
namespace {

using Strings = std::vector<std::string>;

// A stand-in for the page files: id → (fingerprint, document), counting reads.
struct FakeLibrary {
  struct Page {
    std::string fingerprint;
    IndexedDocument doc;
  };
  std::map<std::string, Page> pages;
  // Keeps the insertion order of ids, since the map iterates in sorted order. list() follows this
  // order, and re-putting an existing id keeps its place.
  Strings order;
  // Records every id passed to the reader, including ids that have no page.
  Strings reads;

  void put(const std::string& id, const std::string& updatedAt, int version, const std::string& text) {
    if (!pages.count(id)) order.push_back(id);
    // Built with searchFingerprint exactly as the refresher compares it, so updatedAt "t" with
    // version 1 gives "t:1".
    pages[id] = Page{searchFingerprint(updatedAt, std::to_string(version)), IndexedDocument{id, id, id, {}, text}};
  }
  void drop(const std::string& id) {
    pages.erase(id);
    order.erase(std::remove(order.begin(), order.end(), id), order.end());
  }
  std::vector<PageStamp> list() const {
    std::vector<PageStamp> out;
    for (const std::string& id : order) out.push_back(PageStamp{id, pages.at(id).fingerprint});
    return out;
  }
  IndexRecordReader reader() {
    return [this](const std::string& id) -> std::optional<IndexedDocument> {
      reads.push_back(id);
      const auto it = pages.find(id);
      // A missing page reads as nullopt, which the refresher skips without counting it as a
      // failure.
      if (it == pages.end()) return std::nullopt;
      return it->second.doc;
    };
  }
};

Strings hits(const SearchIndex& index, const char* query) {
  Strings out;
  for (const SearchResult& r : index.search(query)) out.push_back(r.pageId);
  return out;
}

TEST(SearchRefresh, FingerprintJoinsTimeAndVersion) {
  EXPECT_EQ(searchFingerprint("2026-01-01T00:00:00.000Z", "3"), "2026-01-01T00:00:00.000Z:3");
}

TEST(SearchRefresh, RereadsOnlyChangedPagesAndDropsMissingOnes) {
  SearchIndex index;
  SearchRefresher refresher(index);
  FakeLibrary lib;
  lib.put("a", "2026-01-01T00:00:00.000Z", 1, "alpha shared");
  lib.put("b", "2026-01-01T00:00:00.000Z", 1, "beta shared");
  lib.put("c", "2026-01-01T00:00:00.000Z", 1, "gamma shared");

  RefreshReport r = refresher.refresh(lib.list(), lib.reader());
  // An empty index has no stored fingerprints, so the first run reads every page in list order.
  EXPECT_EQ(lib.reads, (Strings{"a", "b", "c"}));
  EXPECT_EQ(r.indexed, 3u);
  EXPECT_EQ(hits(index, "shared"), (Strings{"a", "b", "c"}));

  // Nothing changed: nothing is read.
  lib.reads.clear();
  r = refresher.refresh(lib.list(), lib.reader());
  EXPECT_TRUE(lib.reads.empty());
  EXPECT_EQ(r.reread, 0u);

  // A new version of b, a new time of c, a removed a.
  lib.put("b", "2026-01-01T00:00:00.000Z", 2, "beta changed");
  lib.put("c", "2026-02-01T00:00:00.000Z", 1, "gamma shared");
  lib.drop("a");
  r = refresher.refresh(lib.list(), lib.reader());
  // Only b and c are read; a is removed without being read.
  EXPECT_EQ(lib.reads, (Strings{"b", "c"}));
  EXPECT_EQ(r.removed, 1u);
  EXPECT_EQ(hits(index, "shared"), (Strings{"c"}));
  EXPECT_EQ(hits(index, "alpha"), Strings{});
  EXPECT_EQ(hits(index, "changed"), (Strings{"b"}));
  EXPECT_EQ(index.fingerprintOf("b"), "2026-01-01T00:00:00.000Z:2");
  EXPECT_EQ(index.ids(), (Strings{"b", "c"}));  // re-indexed pages move to the end, in list order
}

TEST(SearchRefresh, VanishedAndUnreadablePagesAreSkippedAndRetried) {
  SearchIndex index;
  SearchRefresher refresher(index);
  FakeLibrary lib;
  lib.put("a", "t", 1, "word");
  lib.put("b", "t", 1, "word");
  lib.put("c", "t", 1, "word");
  std::vector<PageStamp> listed = lib.list();
  listed.push_back(PageStamp{"ghost", "t:1"});  // listed, but its file is gone when read
  bool failB = true;
  auto reader = [&](const std::string& id) -> std::optional<IndexedDocument> {
    if (id == "b" && failB) throw std::runtime_error("unreadable");
    return lib.reader()(id);
  };
  RefreshReport r = refresher.refresh(listed, reader);
  EXPECT_EQ(r.failed, 1u);
  // a and c are stored. b threw, and ghost returned nullopt, which counts as neither failed nor
  // indexed.
  EXPECT_EQ(r.indexed, 2u);
  // The throw is caught per page inside upsertChanged, so the refresh itself completes.
  EXPECT_FALSE(r.aborted);
  EXPECT_EQ(hits(index, "word"), (Strings{"a", "c"}));
  EXPECT_EQ(index.fingerprintOf("ghost"), std::nullopt);

  failB = false;
  lib.reads.clear();
  r = refresher.refresh(listed, reader);
  EXPECT_EQ(lib.reads, (Strings{"b", "ghost"}));  // a and c are current; b and ghost were never stored
  // The newly upserted b follows a and c.
  EXPECT_EQ(hits(index, "word"), (Strings{"a", "c", "b"}));
}

TEST(SearchRefresh, RefreshesRunOneAfterAnotherInCallOrder) {
  SearchIndex index;
  SearchRefresher refresher(index);
  std::promise<void> firstEntered;
  std::promise<void> releaseFirst;
  std::shared_future<void> release = releaseFirst.get_future().share();
  // active counts the reads in progress, and maxActive records the highest count seen. maxActive
  // stays 1 only if no two refreshes ever read at once.
  std::atomic<int> active{0};
  std::atomic<int> maxActive{0};
  Strings log;
  std::mutex logMutex;
  auto reader = [&](const std::string& id) -> std::optional<IndexedDocument> {
    const int now = ++active;
    maxActive = std::max(maxActive.load(), now);
    {
      std::lock_guard lock(logMutex);
      log.push_back(id);
    }
    if (id == "first") {
      firstEntered.set_value();
      // Holds the first refresh mid-read, while it still holds its turn, until the test releases
      // it.
      release.wait();
    }
    --active;
    return IndexedDocument{id, id, id, {}, "x"};
  };
  std::thread one([&] { refresher.refresh({PageStamp{"first", "1"}}, reader); });
  // Waiting here ensures the first refresh has taken its ticket before the second thread asks for
  // one.
  firstEntered.get_future().wait();
  std::thread two([&] { refresher.refresh({PageStamp{"first", "1"}, PageStamp{"second", "1"}}, reader); });
  // The second refresh must wait for the first: give it time to (wrongly) start.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  {
    std::lock_guard lock(logMutex);
    EXPECT_EQ(log, (Strings{"first"}));
  }
  // Searches are not blocked by a running refresh.
  EXPECT_TRUE(index.search("x").empty());
  releaseFirst.set_value();
  one.join();
  two.join();
  EXPECT_EQ(log, (Strings{"first", "second"}));  // the second saw first's fingerprint stored
  EXPECT_EQ(maxActive.load(), 1);
  // The second refresh kept "first" and added "second".
  EXPECT_EQ(index.size(), 2u);
}

TEST(SearchRefresh, SwitchingLibrariesStartsFromAnEmptyIndex) {
  SearchIndex index;
  SearchRefresher refresher(index);
  FakeLibrary one;
  one.put("same-id", "t", 1, "from library one");
  FakeLibrary two;
  two.put("same-id", "t", 1, "from library two");  // same id and fingerprint, other text
  refresher.refresh(one.list(), one.reader(), "/lib/one");
  EXPECT_TRUE(refresher.covers("/lib/one"));
  // Only the most recent scope is covered.
  EXPECT_FALSE(refresher.covers("/lib/two"));
  refresher.refresh(two.list(), two.reader(), "/lib/two");
  // two's page is read despite the equal fingerprint "t:1", because the change of scope cleared
  // the index first.
  EXPECT_EQ(two.reads, (Strings{"same-id"}));
  // No text from library one is left to match.
  EXPECT_EQ(hits(index, "one"), Strings{});
  EXPECT_EQ(hits(index, "two"), (Strings{"same-id"}));
  EXPECT_TRUE(refresher.covers("/lib/two"));
}

}  // namespace
}  // namespace tessaron::store
