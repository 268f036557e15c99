/*
 * Reads, writes and removes single page JSON files in a library's pages and trash folders, and
 * loads every record of both folders with migration applied. Writes and removals go through the
 * context's file system, then drop the path's cache entry so later folder scans see the change.
 */
#include "app/store/page_files.h"

#include "app/core/clock.h"
#include "app/fs/file_system.h"
#include "app/store/library_files.h"
#include "app/store/page_cache.h"
#include "app/store/page_record.h"
#include "app/store/page_record_view.h"

namespace tessaron::store {

std::optional<Json> readPageFile(core::Context& ctx, const std::string& folder, const std::string& id) {
  // An unsafe id returns nullopt before any path is built or read.
  if (!isSafePageId(id)) return std::nullopt;
  auto text = ctx.files.readText(pageFilePath(folder, id));
  if (!text) return std::nullopt;
  auto parsed = parseFileText(*text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

void writePageFile(core::Context& ctx, const std::string& folder, const Json& record) {
  const std::string path = pageFilePath(folder, PageRecordView(record).id());
  // The cache entry is forgotten both before and after the write, so whatever was cached for this
  // path by the time the write finishes is discarded.
  forgetPageFile(ctx, path);
  ctx.files.writeText(path, toFileText(record));
  forgetPageFile(ctx, path);
}

void removePageFile(core::Context& ctx, const std::string& folder, const std::string& id) {
  const std::string path = pageFilePath(folder, id);
  ctx.files.remove(path);
  forgetPageFile(ctx, path);
}

void writeRecordWhereItBelongs(core::Context& ctx, const std::string& library, const Json& record) {
  const bool trashed = PageRecordView(record).isTrashed();
  writePageFile(ctx, trashed ? trashDirOf(library) : pagesDirOf(library), record);
}

std::vector<Json> loadAllPageRecords(core::Context& ctx, const std::optional<std::string>& libraryPath) {
  const std::string library = libraryOf(ctx, libraryPath);
  const std::string now = ctx.clock.nowIso();
  std::vector<Json> out;
  for (const std::string& folder : {pagesDirOf(library), trashDirOf(library)}) {
    for (const auto& name : ctx.files.listFiles(folder)) {
      // Non-JSON names, unreadable files and non-object contents are skipped, so one bad file does
      // not stop the load.
      if (!isJsonName(name)) continue;
      auto text = ctx.files.readText(fs::joinPath(folder, name));
      if (!text) continue;
      auto parsed = parseFileText(*text);
      if (!parsed || !parsed->is_object()) continue;
      out.push_back(migratePageFileIfNeeded(*parsed, now));
    }
  }
  return out;
}

}  // namespace tessaron::store
