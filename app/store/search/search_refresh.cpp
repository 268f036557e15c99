#include "app/store/search/search_refresh.h"

#include <unordered_set>

namespace tessaron::store {

std::string searchFingerprint(std::string_view updatedAt, std::string_view version) {
  std::string out;
  out.reserve(updatedAt.size() + 1 + version.size());
  out.append(updatedAt).append(":").append(version);
  return out;
}

bool SearchRefresher::covers(std::string_view scope) const {
  std::lock_guard lock(mutex_);
  return scope_ && *scope_ == scope;
}

template <class Work>
RefreshReport SearchRefresher::serialised(std::string_view scope, Work&& work) {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = nextTicket_++;
  turn_.wait(lock, [&] { return serving_ == ticket; });
  const bool switched = scope_ && *scope_ != scope;
  lock.unlock();

  RefreshReport report;
  try {
    if (switched) index_.clear();
    report = work();
  } catch (...) {
    // A failed refresh must not block the ones queued behind it.
    report.aborted = true;
  }

  lock.lock();
  scope_ = std::string(scope);
  ++serving_;
  turn_.notify_all();
  return report;
}

RefreshReport SearchRefresher::refresh(const std::vector<PageStamp>& pages, const IndexRecordReader& read,
                                       std::string_view scope) {
  return serialised(scope, [&] {
    std::unordered_set<std::string_view> listed;
    listed.reserve(pages.size());
    for (const PageStamp& page : pages) listed.insert(page.id);
    std::size_t removed = 0;
    for (const std::string& id : index_.ids()) {
      if (!listed.count(id)) {
        index_.remove(id);
        ++removed;
      }
    }
    RefreshReport report = upsertChanged(pages, read);
    report.removed = removed;
    return report;
  });
}

RefreshReport SearchRefresher::refreshSome(const std::vector<PageStamp>& present, const std::vector<std::string>& gone,
                                           const IndexRecordReader& read, std::string_view scope) {
  return serialised(scope, [&] {
    std::size_t removed = 0;
    for (const std::string& id : gone) {
      if (!index_.fingerprintOf(id)) continue;
      index_.remove(id);
      ++removed;
    }
    RefreshReport report = upsertChanged(present, read);
    report.removed = removed;
    return report;
  });
}

RefreshReport SearchRefresher::upsertChanged(const std::vector<PageStamp>& pages, const IndexRecordReader& read) {
  RefreshReport report;
  // A first fill reserves exactly; grown by doubling, the slots of a large library
  // would hold up to half again as much room as they use.
  const bool firstFill = index_.slotCount() == 0;
  if (firstFill) index_.reserve(pages.size());
  for (const PageStamp& page : pages) {
    const std::optional<std::string> stored = index_.fingerprintOf(page.id);
    if (stored && *stored == page.fingerprint) continue;
    ++report.reread;
    std::optional<IndexedDocument> doc;
    try {
      doc = read(page.id);
    } catch (...) {
      // One unreadable page (say, a half-synced file) must not keep every later page
      // out of the index; it is retried at the next refresh since nothing was stored.
      ++report.failed;
      continue;
    }
    if (!doc) continue;
    index_.upsert(std::move(*doc), page.fingerprint);
    ++report.indexed;
  }
  if (firstFill) index_.shrinkToFit();
  return report;
}

}  // namespace tessaron::store
