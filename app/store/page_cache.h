#pragma once
// Parsed page files of one folder (pages/ or trash/), cached between calls.
//
// Every scan lists the folder and stats each file; an entry is reused only when the
// file's size and modification time are unchanged and the modification time lay
// safely before the moment the entry was read (a file rewritten within the timestamp
// granularity of the file system could otherwise keep its old size and time). Files
// written or removed through the store are forgotten at once, so changes made through
// this process are visible to the next call; files changed by others (sync, another
// process, an editor) are noticed by size and time. Back ends without stat (the
// in-memory fallback) are re-read on every scan.
//
// The cached record is the file's JSON without the heavy body: `content` is removed and
// the two previews are kept instead. Operations that rewrite a page read its file.
#include <memory>
#include <string>
#include <vector>

#include "app/api/context.h"
#include "app/api/json.h"

namespace tessaron::store {

struct CachedPage {
  std::string fileName;  // "<id>.json" as listed
  bool parsed = false;   // false: not parsable JSON object (listings skip it)
  Json light;            // the record without `content` (when parsed)
  std::string summaryPreview;  // preview of a PageSummary (legacy-aware)
  std::string plainPreview;    // first 200 UTF-16 units of content.text (trash listing)
};

// The ".json" files of `folder` in the order the file layer lists them.
using FolderSnapshot = std::vector<std::shared_ptr<const CachedPage>>;

FolderSnapshot scanFolder(api::Context& ctx, const std::string& folder);

// Drops the cached entry of one file; call after writing or removing it.
void forgetPageFile(api::Context& ctx, const std::string& path);
// Drops every cached entry (tests, relocation).
void clearPageCache();

}  // namespace tessaron::store
