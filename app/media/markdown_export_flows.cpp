/*
 * Writes pages as Markdown files, and copies each media file they refer to into a "media" folder
 * beside them. exportPageMarkdown asks for one file path, splits it into a folder for an
 * ExportTarget and a file name, and writes a single page. writeLibraryMarkdown reads the page
 * records and the groups, lets planMarkdownExportPaths choose one relative path per page, and
 * writes them all into one target. startLibraryExport asks for a folder and runs
 * writeLibraryMarkdown as a job. In both flows copyMediaForExport rewrites the delta, which
 * replaces the delta in a copy of the page before pageToMarkdownFile renders it.
 */
#include "app/media/markdown_export_flows.h"

#include "app/account/telemetry.h"
#include "app/content/markdown_export.h"
#include "app/core/command_error.h"
#include "app/core/jobs.h"
#include "app/core/log.h"
#include "app/fs/dialogs.h"
#include "app/fs/file_system.h"
#include "app/fs/library_location.h"
#include "app/media/export_media.h"
#include "app/media/export_target.h"
#include "app/store/group_files.h"
#include "app/store/library_files.h"
#include "app/store/pages.h"

namespace tessaron::media {

namespace {

constexpr const char* kMediaFolder = "media";

// Both dialog flows return nullopt up front unless a host is present and dialogs are set, so
// neither reads nor writes anything in that case.
bool exportsPossible(core::Context& ctx) { return ctx.hostPresent && ctx.dialogs != nullptr; }

// The page is taken by value, so the caller's record keeps its original delta. A missing or
// non-object "content" is replaced by an empty object before the delta is set.
Json withDelta(Json page, Json delta) {
  if (!page.contains("content") || !page["content"].is_object()) page["content"] = Json::object();
  page["content"]["delta"] = std::move(delta);
  return page;
}

// The result points into the page, or to a static null value when the page, its "content" or its
// "delta" is missing. It is valid only as long as the page is.
const Json& deltaOf(const Json& page) {
  static const Json kNone;
  if (!page.is_object()) return kNone;
  auto content = page.find("content");
  if (content == page.end() || !content->is_object()) return kNone;
  auto delta = content->find("delta");
  return delta == content->end() ? kNone : *delta;
}

// A missing or non-string field gives an empty string instead of throwing.
std::string stringField(const Json& page, const char* key) {
  auto it = page.find(key);
  return it != page.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<std::string> exportPageMarkdown(core::Context& ctx, const std::string& pageId) {
  if (!exportsPossible(ctx)) return std::nullopt;
  const auto page = store::readPageById(ctx, pageId);
  if (!page) core::fail("Page not found: " + pageId);
  const auto chosen = ctx.dialogs->save("导出为 Markdown", content::safeFileName(stringField(*page, "title")) + ".md",
                                        {fs::FileFilter{"Markdown", {"md"}}});
  if (!chosen) return std::nullopt;
  // The chosen path is split at its last slash: "/tmp/sub/page.md" gives the folder "/tmp/sub" and
  // the file "page.md", and "/page.md" gives the folder "/". A path with no slash, or one ending
  // in a slash, is refused.
  const auto slash = chosen->rfind('/');
  if (slash == std::string::npos || slash + 1 == chosen->size()) core::fail("导出路径无效:" + *chosen);
  ExportTarget target(slash == 0 ? "/" : chosen->substr(0, slash));
  // Names already copied are recorded here; for a single page the set only keeps a file from being
  // copied twice.
  std::set<std::string> copied;
  const Json& delta = deltaOf(*page);
  auto media = copyMediaForExport(ctx, delta, ctx.location.getActiveLibraryPath(), target, kMediaFolder, copied);
  target.writeText(chosen->substr(slash + 1), content::pageToMarkdownFile(withDelta(*page, std::move(media.doc))));
  // The media count comes from the page's original delta. The event is sent only after the file
  // was written, because a failed write throws first.
  account::track(ctx, "export.markdown_page", Json{{"mediaCount", countExportedMediaNames(delta)}});
  return *chosen;
}

Json libraryExportResultToJson(const LibraryExportResult& r) {
  return Json{{"dir", r.dir}, {"pageCount", r.pageCount}, {"mediaCount", r.mediaCount}, {"failed", r.failed}};
}

LibraryExportResult writeLibraryMarkdown(core::Context& ctx, const std::string& dir,
                                         const std::function<void(std::size_t, std::size_t)>& progress) {
  const std::string library = ctx.location.getActiveLibraryPath();
  const std::string pagesDir = store::pagesDirOf(library);
  // Only the pages folder is read, so trashed pages are not exported. A file without a JSON name,
  // one that cannot be read and one that does not parse to an object are all left out silently and
  // not counted as failed.
  Json pages = Json::array();
  if (ctx.files.exists(pagesDir)) {
    for (const auto& name : ctx.files.listFiles(pagesDir)) {
      if (!store::isJsonName(name)) continue;
      try {
        const auto text = ctx.files.readText(fs::joinPath(pagesDir, name));
        if (!text) continue;
        auto record = store::parseFileText(*text);
        if (record && record->is_object()) pages.push_back(std::move(*record));
      } catch (const std::exception&) {
        // Unreadable pages are not exported.
      }
    }
  }
  Json groups = Json::array();
  // Without readable groups the export still runs with the empty array set above, so pages are
  // planned without group folders.
  try {
    groups = store::readGroups(ctx, library);
  } catch (const std::exception& e) {
    core::logWarning(std::string("[markdownExport] groups.json unreadable, exporting without folders: ") + e.what());
  }

  const auto planned = content::planMarkdownExportPaths(pages, groups);
  ExportTarget target(dir);
  // All pages share one set, so a media file used by several pages is copied once and mediaCount
  // counts distinct files.
  std::set<std::string> copied;
  LibraryExportResult result;
  result.dir = dir;
  std::size_t done = 0;
  for (const auto& entry : planned) {
    // pageIndex indexes the pages array built above. withDelta works on a copy, so that array
    // stays unchanged.
    const Json& page = pages[entry.pageIndex];
    try {
      auto media = copyMediaForExport(ctx, deltaOf(page), library, target, kMediaFolder, copied);
      target.writeText(entry.path, content::pageToMarkdownFile(withDelta(page, std::move(media.doc))));
    } catch (const core::JobCancelled&) {
      throw;
    } catch (const std::exception& e) {
      core::logWarning("[markdownExport] " + entry.path + ": " + e.what());
      result.failed.push_back(entry.path);
    }
    // Failed pages are counted too, so done reaches planned.size() on a run that was not
    // cancelled. Progress is called outside the per-page try, so anything it throws ends the
    // export.
    ++done;
    if (progress) progress(done, planned.size());
  }
  // Every planned page either was written or is listed in failed, so the difference is the number
  // written: 10 planned with 2 failed gives 8.
  result.pageCount = planned.size() - result.failed.size();
  result.mediaCount = copied.size();
  return result;
}

std::optional<Json> startLibraryExport(core::Context& ctx) {
  if (!exportsPossible(ctx)) return std::nullopt;
  fs::PickOptions options;
  options.title = "选择导出文件夹";
  options.directory = true;
  options.recursive = true;
  const auto picked = ctx.dialogs->pick(options);
  // A cancelled dialog and an empty selection both mean no export. Only the first picked folder is
  // used.
  if (!picked || picked->empty()) return std::nullopt;
  // Trailing slashes are dropped, so a pick of "/x/all/" gives "/x/all", which is also the dir
  // returned to the caller.
  const std::string dir = fs::withoutTrailingSlashes(picked->front());
  // The job captures ctx by reference and dir by value, so the context must outlive the job.
  const std::string jobId = ctx.jobs.start("export", [&ctx, dir](core::JobHandle& job) -> Json {
    job.progress("exporting", 0, 0);
    const auto result = writeLibraryMarkdown(ctx, dir, [&job](std::size_t done, std::size_t total) {
      // checkpoint runs after every page, and whatever it throws stops the export at that page.
      job.checkpoint();
      // Progress events for every page would flood the interface; a few hundred suffice.
      if (done == total || done % 50 == 0) job.progress("exporting", static_cast<double>(done), static_cast<double>(total));
    });
    // The usage event is sent only after writeLibraryMarkdown returned, so a cancelled job never
    // sends it.
    account::track(ctx, "export.markdown_library",
                   Json{{"pageCount", result.pageCount}, {"mediaCount", result.mediaCount}, {"failedCount", result.failed.size()}});
    return libraryExportResultToJson(result);
  });
  return Json{{"jobId", jobId}, {"dir", dir}};
}

}  // namespace tessaron::media
