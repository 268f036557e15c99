#include "app/store/record_set.h"

#include "app/api/clock.h"
#include "app/store/library_files.h"
#include "app/store/page_files.h"
#include "app/store/page_record.h"

namespace tessaron::store {

RecordSet::RecordSet(api::Context& ctx, const std::string& library)
    : ctx_(ctx), library_(library), pages_(scanFolder(ctx, pagesDirOf(library))), trash_(scanFolder(ctx, trashDirOf(library))) {
  refs_.reserve(pages_.size() + trash_.size());
  for (const bool inTrash : {false, true}) {
    for (const auto& page : inTrash ? trash_ : pages_) {
      if (!page->parsed) continue;
      RecordRef ref;
      ref.light = &page->light;
      ref.id = textField(page->light, "id");
      if (!isSafePageId(ref.id)) continue;
      ref.inTrashFolder = inTrash;
      ref.live = !page->light.contains("deletedAt") || page->light["deletedAt"].is_null();
      refs_.push_back(std::move(ref));
    }
  }
}

const RecordRef* RecordSet::byId(const std::string& id) const {
  for (const auto& r : refs_)
    if (r.id == id) return &r;
  return nullptr;
}

const RecordRef* RecordSet::bySlugOrId(const std::string& key) const {
  for (const auto& r : refs_) {
    if (r.id == key) return &r;
    auto it = r.light->find("slug");
    if (it != r.light->end() && it->is_string() && it->get_ref<const std::string&>() == key) return &r;
  }
  return nullptr;
}

const RecordRef* RecordSet::bySlugLiveFirst(const std::string& slug) const {
  const RecordRef* trashed = nullptr;
  for (const auto& r : refs_) {
    if (textField(*r.light, "slug") != slug) continue;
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
