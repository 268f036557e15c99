#include "app/store/record_set.h"

#include <functional>

#include "app/core/clock.h"
#include "app/store/library_files.h"
#include "app/store/page_files.h"
#include "app/store/page_record.h"
#include "app/store/page_record_view.h"

namespace tessaron::store {

RecordSet::RecordSet(core::Context& ctx, const std::string& library)
    : ctx_(ctx), library_(library), pages_(scanFolder(ctx, pagesDirOf(library))), trash_(scanFolder(ctx, trashDirOf(library))) {
  refs_.reserve(pages_.size() + trash_.size());
  for (const bool inTrash : {false, true}) {
    for (const auto& page : inTrash ? trash_ : pages_) {
      if (!page->parsed || !page->safeId) continue;
      refs_.push_back(RecordRef{page.get(), &page->light, page->id, inTrash, !page->deleted, page->idHash, page->slugHash});
    }
  }
}

const RecordRef* RecordSet::byId(const std::string& id) const {
  const std::size_t h = std::hash<std::string>{}(id);
  for (const auto& r : refs_)
    if (r.idHash == h && r.id == id) return &r;
  return nullptr;
}

const RecordRef* RecordSet::bySlugOrId(const std::string& key) const {
  const std::size_t h = std::hash<std::string>{}(key);
  for (const auto& r : refs_) {
    if (r.idHash == h && r.id == key) return &r;
    // The cached slug reads "" also when the field is absent or not text; only a text
    // slug matches an empty key.
    if (r.slugHash == h && r.page->slug == key && (!key.empty() || PageRecordView(*r.light).slugIsText())) return &r;
  }
  return nullptr;
}

const RecordRef* RecordSet::bySlugLiveFirst(const std::string& slug) const {
  const std::size_t h = std::hash<std::string>{}(slug);
  const RecordRef* trashed = nullptr;
  for (const auto& r : refs_) {
    if (r.slugHash != h || r.page->slug != slug) continue;
    if (r.live) return &r;
    if (!trashed) trashed = &r;
  }
  return trashed;
}

Json* RecordSet::full(const std::string& id) {
  auto it = loaded_.find(id);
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
    if (!ref || !record) continue;
    writePageFile(ctx_, ref->inTrashFolder ? trashDirOf(library_) : pagesDirOf(library_), *record);
  }
  changed_.clear();
}

}  // namespace tessaron::store
