/*
 * Rewrites older image references in stored page files into "media/" references.
 * migrateImageRefsOnStartup starts a background job that runs migrateLibraryImageRefs over pages/
 * and trash/. That function reads each JSON file under the library lock and hands the parsed page
 * to migratePageImageRefs. migratePageImageRefs walks content.delta.ops, resolving asset URLs
 * through migrateAsset and storing data URLs through saveImageBlob. A changed page is backed up
 * once, given a new updatedAt and version, and written back. Unresolvable references go into a
 * shared `missing` list, and files that throw go into `failed`.
 */
#include "app/media/image_ref_migration.h"

#include "app/content/delta.h"
#include "app/content/media_address.h"
#include "app/core/clock.h"
#include "app/core/jobs.h"
#include "app/core/log.h"
#include "app/fs/file_system.h"
#include "app/fs/library_locks.h"
#include "app/fs/library_location.h"
#include "app/media/image_values.h"
#include "app/media/media_store.h"
#include "app/shell/settings.h"
#include "app/store/library_files.h"
#include "app/store/page_cache.h"
#include "app/store/page_events.h"

namespace tessaron::media {

namespace {

// An absent or non-string title gives "", so missing entries then read "[] …".
std::string titleOf(const Json& page) {
  auto it = page.find("title");
  return it != page.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The image extension of a file name, or "" when it names no image format.
std::string imageExtensionOfName(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  std::string ext = name.substr(dot + 1);
  // ASCII lower-casing in place, e.g. "cat.PNG" yields "png"; bmp is accepted here although
  // insertion refuses it.
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (ext == "jpeg") ext = "jpg";
  for (const char* known : {"png", "jpg", "gif", "webp", "bmp"}) {
    if (ext == known) return ext;
  }
  return {};
}

// The new value for an asset URL, or nullopt (then `missing` got an entry).
std::optional<std::string> migrateAsset(core::Context& ctx, const std::string& value, const std::string& library,
                                        const std::string& title, std::vector<std::string>& missing) {
  const auto path = assetPathOf(value);
  const auto name = path ? plainFileNameOf(*path) : std::nullopt;
  if (!name) {
    missing.push_back("[" + title + "] " + valuePreview(value));
    return std::nullopt;
  }
  if (content::isMediaFileName(*name) && ctx.files.exists(fs::joinPath(mediaDirOf(library), *name))) {
    return "media/" + *name;
  }
  const std::string ext = imageExtensionOfName(*name);
  if (!ext.empty()) {
    try {
      // Through the scoped file layer: a path outside the scope reads as refused.
      if (auto bytes = core::callerFiles(ctx).readBytes(*path); bytes && !bytes->empty()) {
        // The copy is stored under its content hash, and its extension comes from the file name
        // without sniffing the content.
        return saveImageBlob(ctx, *bytes, ext);
      }
    } catch (const std::exception&) {
      // Refused or unreadable: missing, below.
    }
  }
  missing.push_back("[" + title + "] asset://" + *name + "(库内与原路径都找不到)");
  return std::nullopt;
}

}  // namespace

// Returns 0 without touching `missing` when any level of page.content.delta.ops is absent or of
// the wrong JSON type.
int migratePageImageRefs(core::Context& ctx, Json& page, const std::string& library, std::vector<std::string>& missing) {
  if (!page.is_object()) return 0;
  auto content = page.find("content");
  if (content == page.end() || !content->is_object()) return 0;
  auto delta = content->find("delta");
  if (delta == content->end() || !delta->is_object()) return 0;
  auto ops = delta->find("ops");
  if (ops == delta->end() || !ops->is_array()) return 0;
  const std::string title = titleOf(page);
  int rewritten = 0;
  // Ops are visited by reference, so the assignment below edits the caller's page in place.
  for (Json& op : *ops) {
    if (!op.is_object()) continue;
    auto insert = op.find("insert");
    if (insert == op.end() || !insert->is_object()) continue;
    auto image = insert->find("image");
    if (image == insert->end() || !image->is_string()) continue;
    const std::string value = image->get<std::string>();
    std::optional<std::string> replacement;
    switch (classifyImageValue(value)) {
      case ImageValueKind::kLocal:
      case ImageValueKind::kExternal:
        break;
      case ImageValueKind::kAsset:
        replacement = migrateAsset(ctx, value, library, title, missing);
        break;
      case ImageValueKind::kData:
        // A data URL that does not parse is listed as missing and its value is kept.
        if (auto data = parseDataImage(value)) {
          replacement = saveImageBlob(ctx, data->bytes, data->extension);
        } else {
          missing.push_back("[" + title + "] data:image(无法解析)");
        }
        break;
    }
    // Only a replacement that differs from the value counts, so a page whose values all stay as
    // they were is not written back.
    if (replacement && *replacement != value) {
      *image = *replacement;
      ++rewritten;
    }
  }
  return rewritten;
}

ImageRefMigrationSummary migrateLibraryImageRefs(core::Context& ctx, const std::string& library) {
  ImageRefMigrationSummary summary;
  const std::string backupDir = fs::joinPath(library, kImageRefsBackupDir);
  for (const std::string& folder : {store::pagesDirOf(library), store::trashDirOf(library)}) {
    std::vector<std::string> names;
    try {
      names = ctx.files.listFiles(folder);
    } catch (const std::exception&) {
      // An unlistable folder, e.g. a library without a trash folder, is skipped without being
      // recorded as a failure.
      continue;
    }
    for (const auto& name : names) {
      if (!store::isJsonName(name)) continue;
      const std::string path = fs::joinPath(folder, name);
      try {
        // The lock is taken per file and held across the read, backup and write. It is released at
        // the end of each iteration, including on continue and on a throw.
        auto lock = ctx.locks.lock(library);
        const auto text = ctx.files.readText(path);
        // Unreadable or unparsable files are skipped before counting, so `scanned` counts only
        // parsed object pages.
        if (!text) continue;
        auto page = store::parseFileText(*text);
        if (!page || !page->is_object()) continue;
        ++summary.scanned;
        const int rewritten = migratePageImageRefs(ctx, *page, library, summary.missing);
        if (rewritten == 0) continue;
        // The first run's copy is the original; a repeated run must not replace it.
        const std::string backup = fs::joinPath(backupDir, name);
        if (!ctx.files.exists(backup)) ctx.files.writeText(backup, *text);
        (*page)["updatedAt"] = ctx.clock.nowIso();
        const Json& version = (*page)["version"];
        (*page)["version"] = (version.is_number() ? version.get<std::int64_t>() : 0) + 1;
        ctx.files.writeText(path, store::toFileText(*page));
        // Called after the write so store::forgetPageFile is told of the path only once the new
        // text is on disk.
        store::forgetPageFile(ctx, path);
        ++summary.migrated;
        summary.rewritten += rewritten;
      } catch (const std::exception& e) {
        core::logWarning("[migrate-image-refs] " + name + ": " + e.what());
        // A file that throws is recorded by name and the loop goes on with the next file.
        summary.failed.push_back(name);
      }
    }
  }
  return summary;
}

void migrateImageRefsOnStartup(core::Context& ctx) {
  // Nothing runs when ctx.hostPresent is false.
  if (!ctx.hostPresent) return;
  const Json settings = shell::loadSettings(ctx);
  // Any non-null value, not only a timestamp, marks the migration as done.
  if (settings.contains("imageRefsMigratedAt") && !settings["imageRefsMigratedAt"].is_null()) return;
  const std::string library = ctx.location.getActiveLibraryPath();
  // The job captures ctx by reference, so the context must outlive it; the library path is
  // captured by value when the job is started.
  ctx.jobs.start("migrate-image-refs", [&ctx, library](core::JobHandle&) -> Json {
    try {
      const auto s = migrateLibraryImageRefs(ctx, library);
      core::logInfo("[migrate-image-refs] 扫描 " + std::to_string(s.scanned) + " 页,迁移 " + std::to_string(s.migrated) +
                    " 页,重写 " + std::to_string(s.rewritten) + " 张图,缺失 " + std::to_string(s.missing.size()) +
                    " 张,失败 " + std::to_string(s.failed.size()) + " 页");
      if (!s.missing.empty()) {
        std::string list;
        for (const auto& m : s.missing) list += "\n  " + m;
        core::logInfo("[migrate-image-refs] 找不到源文件的引用(已保留原样):" + list);
      }
      if (!s.failed.empty()) {
        std::string list;
        for (const auto& f : s.failed) list += "\n  " + f;
        core::logWarning("[migrate-image-refs] 迁移失败的页(下次启动续跑):" + list);
        // The flag stays unset, so the next start reruns the whole migration. Backups already
        // written are kept because of the exists check.
        return Json(nullptr);
      }
      // The account may have changed meanwhile: the setting belongs to the library's.
      if (ctx.location.getActiveLibraryPath() == library) shell::updateImageRefsMigratedAt(ctx, ctx.clock.nowIso());
      if (s.migrated > 0) store::emitPagesChanged(ctx, "updated");
    } catch (const std::exception& e) {
      // An exception reaching here skips both the flag and the event, so the migration reruns at
      // the next start.
      core::logError(std::string("[migrate-image-refs] 启动迁移异常: ") + e.what());
    }
    return Json(nullptr);
  });
}

}  // namespace tessaron::media
