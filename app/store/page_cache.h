#pragma once
// Parsed page files of one folder (pages/ or trash/), cached between calls.
//
// On a local disk the cache watches the folder: the first scan lists it and reads every
// file, later scans re-read only the files the watch reports as created, written,
// renamed or removed, by this process or any other (sync, an editor), and files written
// or removed through the store. A scan therefore costs nothing per unchanged file. When
// the watch loses events, the folder is replaced or no watch is possible (network file
// systems, the in-memory fallback), every scan lists the folder again and re-reads each
// file whose size or modification time changed, or whose time lay too close to the
// moment it was read to rule out a second write within the time stamp's granularity;
// back ends without stat are re-read completely.
//
// Order: the order the file layer listed the folder in when it was last listed, with
// files created since then at the end.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/context.h"
#include "app/store/cached_page.h"
#include "app/store/page_key_index.h"

namespace tessaron::store {

// The ".json" files of a folder as one scan saw them; cheap to copy, never changes.
class FolderSnapshot {
 public:
  using Pages = std::vector<std::shared_ptr<const CachedPage>>;
  FolderSnapshot() : pages_(std::make_shared<const Pages>()) {}
  FolderSnapshot(std::shared_ptr<const Pages> pages, std::uint64_t generation)
      : pages_(std::move(pages)), generation_(generation) {}

  Pages::const_iterator begin() const { return pages_->begin(); }
  Pages::const_iterator end() const { return pages_->end(); }
  std::size_t size() const { return pages_->size(); }
  bool empty() const { return pages_->empty(); }
  const std::shared_ptr<const CachedPage>& operator[](std::size_t i) const { return (*pages_)[i]; }
  // Two snapshots of a folder, both still held, share an identity exactly when nothing
  // changed between them (a held snapshot is never updated in place).
  const void* identity() const { return pages_.get(); }
  // Counts the folder's changes as the cache saw them; equal generations, equal pages.
  std::uint64_t generation() const { return generation_; }

 private:
  std::shared_ptr<const Pages> pages_;
  std::uint64_t generation_ = 0;
};

FolderSnapshot scanFolder(core::Context& ctx, const std::string& folder);

// Scans the folder, then calls `use` with its pages by `key` as that scan saw them; no
// scan of the folder changes the index until `use` returns. The index is built at the
// first call and then kept current by the scans, so a lookup does not visit every page.
void withPageIndex(core::Context& ctx, const std::string& folder, PageKey key,
                   const std::function<void(const PageKeyIndex&)>& use);
// The same for the pages of `snapshot`, without scanning: false, and `use` is not
// called, when the folder has been scanned since and the index may describe other files.
bool withPageIndexOf(core::Context& ctx, const std::string& folder, const FolderSnapshot& snapshot, PageKey key,
                     const std::function<void(const PageKeyIndex&)>& use);

// The snapshot's live pages (parsed, not deleted, with a safe id), newest `updatedAt`
// first, ties in listing order: the order every page list shows. Pointers stay valid
// while the snapshot lives.
std::vector<const CachedPage*> livePagesNewestFirst(const FolderSnapshot& snapshot);

// Marks one file for re-reading; call after writing or removing it.
void forgetPageFile(core::Context& ctx, const std::string& path);
// Drops every cached folder of this core and its watch.
void clearPageCache(core::Context& ctx);

}  // namespace tessaron::store
