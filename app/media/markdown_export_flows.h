#pragma once
// Exporting one page, or the whole library, as Markdown files with front matter and the
// media they use. Both ask the user where through the native dialogs; without dialogs
// (the in-memory demo, a front end without them) there is no export and both give
// nothing.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::media {

// Asks with the save dialog "导出为 Markdown" (proposing safeFileName(title) + ".md",
// filter "Markdown"), copies the page's media to "media" beside the chosen file and
// writes the file. nullopt when cancelled or without dialogs. Sends the usage event
// "export.markdown_page". Fails with "Page not found: " + id, or the write's error.
std::optional<std::string> exportPageMarkdown(core::Context& ctx, const std::string& pageId);

struct LibraryExportResult {
  std::string dir;
  std::size_t pageCount = 0;   // pages written
  std::size_t mediaCount = 0;  // media files copied
  std::vector<std::string> failed;  // relative paths of pages that could not be written
};
Json libraryExportResultToJson(const LibraryExportResult& result);

// Writes every live page of the library (template pages included, the trash not) below
// `dir`, in folders mirroring the groups, and the media they use into `dir`/media.
// `progress(done, total)` is called after each page; it may throw to stop (a cancelled
// job). A page that fails is listed and the others are still written.
LibraryExportResult writeLibraryMarkdown(core::Context& ctx, const std::string& dir,
                                         const std::function<void(std::size_t, std::size_t)>& progress = {});

// Asks for a folder with the dialog "选择导出文件夹" and starts the export as a job of kind
// "export" whose result is libraryExportResultToJson; sends the usage event
// "export.markdown_library" when it ends. {jobId, dir}, or nullopt when cancelled or
// without dialogs.
std::optional<Json> startLibraryExport(core::Context& ctx);

}  // namespace tessaron::media
