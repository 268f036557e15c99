#pragma once
// Keeps a SearchIndex current with the library's page list. A page is re-read only when
// its fingerprint (`updatedAt` + ":" + `version`) differs from the one stored with it, so
// a reload after one edit re-reads one page.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/store/search/search_index.h"

namespace tessaron::store {

// One entry of the page list the index follows (a PageSummary reduced to what matters).
struct PageStamp {
  std::string id;
  std::string fingerprint;
};

// `updatedAt` + ":" + `version`, e.g. "2026-01-01T00:00:00.000Z:3".
std::string searchFingerprint(std::string_view updatedAt, std::string_view version);

// Reads the full record of a live page as an index document; nullopt when the page no
// longer exists. May throw; a throwing read skips that page only.
using IndexRecordReader = std::function<std::optional<IndexedDocument>(const std::string& id)>;

struct RefreshReport {
  std::size_t removed = 0;  // indexed ids no longer in the list
  std::size_t reread = 0;   // pages whose fingerprint changed (reader called)
  std::size_t indexed = 0;  // of those, pages upserted
  std::size_t failed = 0;   // reads that threw
  bool aborted = false;     // the refresh stopped early on an unexpected error
};

// Serialises refreshes of one index: each call waits for every earlier call to finish
// (first come, first served), so refreshes never interleave; searches may run meanwhile
// and see the documents indexed so far. Errors never escape a refresh.
class SearchRefresher {
 public:
  explicit SearchRefresher(SearchIndex& index) : index_(index) {}

  // Removes indexed ids not in `pages`, then, for each page in order whose fingerprint
  // differs from the stored one, reads it with `read` and upserts it with that
  // fingerprint. Returns when this refresh has run. `scope` names the library the list
  // comes from: when it differs from the previous refresh's, the index is emptied first,
  // so a page id that exists in two libraries never shows the other library's text.
  RefreshReport refresh(const std::vector<PageStamp>& pages, const IndexRecordReader& read,
                        std::string_view scope = {});

  // Brings only the named pages up to date: each of `present` as in refresh() (read and
  // upserted when its fingerprint differs), each id of `gone` removed; every other page
  // stays as it is. Meant for a scope this refresher already covers: a change of scope
  // empties the index first, as in refresh(), and leaves only these pages in it.
  RefreshReport refreshSome(const std::vector<PageStamp>& present, const std::vector<std::string>& gone,
                            const IndexRecordReader& read, std::string_view scope = {});

  // True once a refresh with this scope has run (and no other scope since).
  bool covers(std::string_view scope) const;

  SearchIndex& index() { return index_; }

 private:
  // Runs `work` when every earlier call has finished; `work` never throws out of here.
  template <class Work>
  RefreshReport serialised(std::string_view scope, Work&& work);
  RefreshReport upsertChanged(const std::vector<PageStamp>& pages, const IndexRecordReader& read);

  SearchIndex& index_;
  mutable std::mutex mutex_;
  std::condition_variable turn_;
  std::optional<std::string> scope_;  // guarded by mutex_
  std::uint64_t nextTicket_ = 0;
  std::uint64_t serving_ = 0;
};

}  // namespace tessaron::store
