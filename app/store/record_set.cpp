/*
 * Gives a consistent view of one library's pages and trash by scanning both folders once at
 * construction, then answering id and slug lookups from those snapshots. Each lookup first asks
 * the per-folder key index through keyed and falls back to a linear scan over all() when no index
 * is available or the answer is ambiguous. all() builds its list lazily, and every RecordRef
 * pointer returned points into refs_ or lookedUp_ owned by the set. full() reads and migrates
 * whole records on demand and caches them. writeChanged writes back each id in changed_ to the
 * folder it was found in, then empties the set.
 */
#include "app/store/record_set.h"

#include <algorithm>
#include <functional>

#include "app/core/clock.h"
#include "app/store/library_files.h"
#include "app/store/page_files.h"
#include "app/store/page_record.h"
#include "app/store/page_record_view.h"

namespace tessaron::store {

RecordSet::RecordSet(core::Context& ctx, const std::string& library)
    : ctx_(ctx), library_(library), pages_(scanFolder(ctx, pagesDirOf(library))), trash_(scanFolder(ctx, trashDirOf(library))) {}

const std::vector<RecordRef>& RecordSet::all() const {
  if (listed_) return refs_;
  // Built once on first use: pages/ entries first, then trash/, skipping unparsed files and unsafe
  // ids. `live` is true when the entry is not deleted, whichever folder holds it.
  refs_.reserve(pages_.size() + trash_.size());
  for (const bool inTrash : {false, true}) {
    for (const auto& page : inTrash ? trash_ : pages_) {
      if (!page->parsed || !page->safeId) continue;
      refs_.push_back(RecordRef{page.get(), &page->fields, page->id, inTrash, !page->deleted, page->idHash, page->slugHash});
    }
  }
  listed_ = true;
  return refs_;
}

std::optional<std::vector<const CachedPage*>> RecordSet::keyed(bool inTrash, PageKey key, const std::string& value) const {
  // Remains nullopt if withPageIndexOf never runs the callback; callers treat that as "no index"
  // and fall back to a scan.
  std::optional<std::vector<const CachedPage*>> out;
  const std::string folder = inTrash ? trashDirOf(library_) : pagesDirOf(library_);
  withPageIndexOf(ctx_, folder, inTrash ? trash_ : pages_, key, [&](const PageKeyIndex& index) {
    out = index.find(value);
    std::erase_if(*out, [](const CachedPage* page) { return !page->safeId; });  // not records of the set
  });
  return out;
}

const RecordRef* RecordSet::refTo(const CachedPage* page, bool inTrash) const {
  // Appends a new ref on every call, even for a page already returned.
  return &lookedUp_.emplace_back(
      RecordRef{page, &page->fields, page->id, inTrash, !page->deleted, page->idHash, page->slugHash});
}

// Each lookup asks the indexes of pages/ and then trash/; which of several matching
// records comes first is a question of listing order, left to the scan (ids and slugs
// are unique but for hand-made files, so that is rare).

const RecordRef* RecordSet::byId(const std::string& id) const {
  // A miss in pages/ moves on to trash/; any folder with several hits defers to the scan, which
  // returns the first in listing order.
  for (const bool inTrash : {false, true}) {
    const auto found = keyed(inTrash, PageKey::kId, id);
    if (!found || found->size() > 1) return byIdScan(id);
    if (found->size() == 1) return refTo(found->front(), inTrash);
  }
  return nullptr;
}

const RecordRef* RecordSet::bySlugOrId(const std::string& key) const {
  if (key.empty()) return bySlugOrIdScan(key);  // an empty text slug is not indexed
  for (const bool inTrash : {false, true}) {
    auto byId = keyed(inTrash, PageKey::kId, key);
    const auto bySlug = keyed(inTrash, PageKey::kSlug, key);
    if (!byId || !bySlug) return bySlugOrIdScan(key);
    // Merges id and slug hits without duplicates, so one record matching both counts once. The key
    // being A's id and B's slug gives two hits and goes to the scan.
    for (const CachedPage* page : *bySlug)
      if (std::find(byId->begin(), byId->end(), page) == byId->end()) byId->push_back(page);
    if (byId->size() > 1) return bySlugOrIdScan(key);
    if (byId->size() == 1) return refTo(byId->front(), inTrash);
  }
  return nullptr;
}

const RecordRef* RecordSet::bySlugLiveFirst(const std::string& slug) const {
  if (slug.empty()) return bySlugLiveFirstScan(slug);
  std::vector<std::pair<const CachedPage*, bool>> live, trashed;  // (page, in trash/)
  for (const bool inTrash : {false, true}) {
    const auto found = keyed(inTrash, PageKey::kSlug, slug);
    if (!found) return bySlugLiveFirstScan(slug);
    // Live and trashed are told apart by the deleted flag, not by folder. A trashed match is
    // returned only when no live one exists.
    for (const CachedPage* page : *found) (page->deleted ? trashed : live).emplace_back(page, inTrash);
  }
  const auto& pick = live.empty() ? trashed : live;
  if (pick.size() > 1) return bySlugLiveFirstScan(slug);
  return pick.empty() ? nullptr : refTo(pick.front().first, pick.front().second);
}

const RecordRef* RecordSet::byIdScan(const std::string& id) const {
  // The hash is compared first, so most refs are skipped without a string comparison.
  const std::size_t h = std::hash<std::string>{}(id);
  for (const auto& r : all())
    if (r.idHash == h && r.id == id) return &r;
  return nullptr;
}

const RecordRef* RecordSet::bySlugOrIdScan(const std::string& key) const {
  const std::size_t h = std::hash<std::string>{}(key);
  for (const auto& r : all()) {
    if (r.idHash == h && r.id == key) return &r;
    // The cached slug reads "" also when the field is absent or not text; only a text
    // slug matches an empty key.
    if (r.slugHash == h && r.page->slug == key && (!key.empty() || PageRecordView(*r.fields).slugIsText())) return &r;
  }
  return nullptr;
}

const RecordRef* RecordSet::bySlugLiveFirstScan(const std::string& slug) const {
  const std::size_t h = std::hash<std::string>{}(slug);
  const RecordRef* trashed = nullptr;
  for (const auto& r : all()) {
    if (r.slugHash != h || r.page->slug != slug) continue;
    if (r.live) return &r;
    // The first trashed match is remembered while the scan continues looking for a live one.
    if (!trashed) trashed = &r;
  }
  return trashed;
}

Json* RecordSet::full(const std::string& id) {
  auto it = loaded_.find(id);
  // Misses are cached as nullopt too, so an unknown id is not looked up again. Records are
  // migrated in memory only.
  if (it == loaded_.end()) {
    std::optional<Json> record;
    if (const RecordRef* ref = byId(id)) {
      auto raw = readPageFile(ctx_, ref->inTrashFolder ? trashDirOf(library_) : pagesDirOf(library_), id);
      if (raw) record = migratePageFileIfNeeded(*raw, ctx_.clock.nowIso());
    }
    it = loaded_.emplace(id, std::move(record)).first;
  }
  return it->second ? &*it->second : nullptr;
}

void RecordSet::writeChanged() {
  for (const auto& [id, flag] : changed_) {
    const RecordRef* ref = byId(id);
    Json* record = full(id);
    // Ids with no ref or no readable record are skipped without error.
    if (!ref || !record) continue;
    writePageFile(ctx_, ref->inTrashFolder ? trashDirOf(library_) : pagesDirOf(library_), *record);
  }
  changed_.clear();
}

}  // namespace tessaron::store
