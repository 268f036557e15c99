#pragma once
// The page records of a library as one relation operation sees them: the cached light
// records of pages/ then trash/ for lookups, and full records loaded on demand for the
// pages that change. Every changed record is written back to the folder it came from.
// Callers hold the library lock for the lifetime of the set.
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/context.h"
#include "app/core/json.h"
#include "app/store/page_cache.h"

namespace tessaron::store {

struct RecordRef {
  const CachedPage* page = nullptr;
  const Json* fields = nullptr;  // the cached record without content and relations (CachedPage::fields)
  std::string_view id;          // the page's id (the cached page's)
  bool inTrashFolder = false;
  bool live = false;  // no deletedAt
  std::size_t idHash = 0;  // copies of the page's, kept in the array that lookups scan
  std::size_t slugHash = 0;
};

class RecordSet {
 public:
  RecordSet(core::Context& ctx, const std::string& library);

  // Parsable records with a safe id, pages/ first, then trash/, in listing order (listed
  // at the first call; the lookups below use the page cache's indexes instead).
  const std::vector<RecordRef>& all() const;
  // First record with this id.
  const RecordRef* byId(const std::string& id) const;
  // First record whose slug equals `key` or whose id equals it.
  const RecordRef* bySlugOrId(const std::string& key) const;
  // First record with this slug, live ones before trashed ones.
  const RecordRef* bySlugLiveFirst(const std::string& slug) const;

  // The full normalised record for modification (loaded once per id); nullopt when the
  // file has gone or no longer parses.
  Json* full(const std::string& id);
  void markChanged(const std::string& id) { changed_.insert({id, true}); }
  // Writes every changed record back.
  void writeChanged();

 private:
  core::Context& ctx_;
  std::string library_;
  // The pages of the folder with `value` as id or slug, as the snapshot holds them, or
  // nullopt when the cache has moved past the snapshot.
  std::optional<std::vector<const CachedPage*>> keyed(bool inTrash, PageKey key, const std::string& value) const;
  const RecordRef* refTo(const CachedPage* page, bool inTrash) const;
  // The lookups by scanning every record, for what the indexes cannot answer alone.
  const RecordRef* byIdScan(const std::string& id) const;
  const RecordRef* bySlugOrIdScan(const std::string& key) const;
  const RecordRef* bySlugLiveFirstScan(const std::string& slug) const;

  FolderSnapshot pages_;
  FolderSnapshot trash_;
  mutable std::vector<RecordRef> refs_;
  mutable bool listed_ = false;
  mutable std::deque<RecordRef> lookedUp_;  // stable addresses for the lookups' answers
  std::map<std::string, std::optional<Json>> loaded_;
  std::map<std::string, bool> changed_;
};

}  // namespace tessaron::store
