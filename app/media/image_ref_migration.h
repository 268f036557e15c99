#pragma once
// The one-time start-up migration that moves older image references into the media
// folder: local-file URLs and data URLs in page bodies become "media/" references.
//
// Page bodies are outside input, so a URL's path is read only when it lies inside the
// file-access scope (the library, the application data folder, what the user picked);
// anything else is recorded as missing and left as it was. Copied files are stored under
// their content hash like every other media file.
#include <string>
#include <vector>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::media {

inline constexpr const char* kImageRefsBackupDir = "migrations-backup/image-refs-20260925";

struct ImageRefMigrationSummary {
  int scanned = 0;
  int migrated = 0;
  int rewritten = 0;
  std::vector<std::string> missing;
  std::vector<std::string> failed;  // file names
};

// Rewrites the `image` values of one page record's body; returns how many changed.
// Missing references are appended to `missing`.
int migratePageImageRefs(core::Context& ctx, Json& page, const std::string& library, std::vector<std::string>& missing);

// Every ".json" file of pages/ and trash/ (an unlistable folder is skipped, an
// unparsable file left alone). A changed page's file text is first copied, as read,
// into kImageRefsBackupDir under the same name, then the page is written with the new
// body, `updatedAt` = now and `version` + 1. A failure on one file records it and goes on.
ImageRefMigrationSummary migrateLibraryImageRefs(core::Context& ctx, const std::string& library);

// Runs the library migration in the background when the files are on disk and the
// setting `imageRefsMigratedAt` is unset; logs the summary; sets the setting (and sends
// "pages-changed" "updated" when pages changed) unless a file failed, so that the next
// start repeats it. Returns at once.
void migrateImageRefsOnStartup(core::Context& ctx);

}  // namespace tessaron::media
