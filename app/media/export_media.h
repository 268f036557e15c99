#pragma once
// The media of a page for a Markdown export: each file a page uses is copied into the
// export's media folder, and image values that are not yet library references (local-
// file URLs, data URLs) are rewritten to "media/" + name.
#include <set>
#include <string>
#include <vector>

#include "app/core/context.h"
#include "app/core/json.h"
#include "app/media/export_target.h"

namespace tessaron::media {

struct ExportedMedia {
  Json doc;                         // the rewritten document
  std::vector<std::string> copied;  // file names copied by this call
  std::vector<std::string> missing;  // references that could not be copied (first 60 characters)
};

// `mediaFolder` is the export's media folder relative to the target root ("media").
// `alreadyCopied` holds the names copied earlier in the same export; they are not copied
// again, and this call's names are added. Library files are read from `library`'s media
// folder only when the reference is exactly "media/" + a content-hash file name and the
// file is a regular file there; a local-file URL's own path is read only inside the
// file-access scope. Never throws: a failure on one embed records it as missing.
ExportedMedia copyMediaForExport(core::Context& ctx, const Json& doc, const std::string& library, ExportTarget& target,
                                 const std::string& mediaFolder, std::set<std::string>& alreadyCopied);

// The number of distinct media file names that `image` and `localVideo` embeds of the
// document refer to as "media/" + a plain file name.
std::size_t countExportedMediaNames(const Json& doc);

}  // namespace tessaron::media
