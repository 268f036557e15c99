/*
 * Moves a library to a user-picked folder in fixed stages: refuse unsafe targets, probe that the
 * target is writable, copy the JSON, page, trash and media files, verify counts against the source
 * and the target manifest, then stamp the manifest, switch the location setting and delete the old
 * folder. A failure during copying or verification removes the whole target folder and throws
 * before the setting changes, so the old library stays active.
 */
#include "app/fs/library_migration.h"

#include "app/core/command_error.h"

namespace tessaron::fs {

namespace {

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string trimTrailingSlashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// Text length as the interface measures it: UTF-16 code units.
std::uint64_t utf16Length(const std::string& s) {
  std::uint64_t units = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    // Example: "a" followed by a 3-byte and a 4-byte character is 1+3+4 bytes and counts 1+1+2 = 4
    // units.
    units += (c >= 0xF0) ? 2 : 1;      // 4-byte sequences are surrogate pairs
  }
  return units;
}

std::size_t countJson(FileSystem& files, const std::string& folder) {
  std::size_t n = 0;
  for (const auto& name : files.listFiles(folder))
    if (endsWith(name, ".json")) ++n;
  return n;
}

void removeQuietly(FileSystem& files, const std::string& path) {
  try {
    files.removeTree(path);
  } catch (...) {
  }
}

// Copies only *.json entries of one folder and skips files that read back as absent; text sizes go
// into totalBytes as UTF-16 units, unlike media, which adds raw bytes.
void copyJsonFiles(FileSystem& files, const std::string& from, const std::string& to, MigrationResult& result) {
  for (const auto& name : files.listFiles(from)) {
    if (!endsWith(name, ".json")) continue;
    auto text = files.readText(joinPath(from, name));
    if (!text) continue;
    files.writeText(joinPath(to, name), *text);
    result.fileCount += 1;
    result.totalBytes += utf16Length(*text);
  }
}

}  // namespace

MigrationResult migrateLibraryTo(FileSystem& files, LibraryLocation& location, const core::Clock& clock,
                                 const ManifestHooks& manifests, const std::string& pickedParent,
                                 const std::string& oldPath) {
  if (!location.hostPresent()) core::fail("开发态不支持迁移档案库(需要桌面端)");
  const std::string target = normalizeToLibraryPath(pickedParent);
  const std::string old = trimTrailingSlashes(oldPath);

  // Step 6 removes the old library with everything in it, so a target inside it would
  // be deleted together with it.
  if (!old.empty() && (target == old || target.rfind(old + "/", 0) == 0))
    core::fail("目标目录不能是当前档案库或其子目录：" + target);
  // Rollback removes the whole target folder; never let that take the user's files.
  if (!old.empty() && !files.listFiles(target).empty()) core::fail("目标目录已有文件，请选择空目录：" + target);

  // The probe runs after the refusals, so a refused target is never created; ensureDir here also
  // creates the folder the copy writes into.
  const std::string probe = joinPath(target, ".tessaron-write-test");
  try {
    files.ensureDir(target);
    files.writeText(probe, "ok");
    files.remove(probe);
  } catch (...) {
    core::fail("目标目录不可写： " + target);
  }

  // With nothing to move, loading through the hooks creates a manifest in the empty target, which
  // then becomes active with zero files and bytes.
  if (old.empty()) {
    manifests.load(target);
    location.setLibraryPathSetting(target);
    location.initCachedLibraryPath();
    return MigrationResult{0, 0, target};
  }

  MigrationResult result;
  result.newPath = target;
  try {
    // Top-level files other than *.json are not carried; pages and trash are copied one level deep
    // as text, media as bytes.
    if (files.exists(old)) copyJsonFiles(files, old, target, result);
    for (const char* sub : {"pages", "trash"}) {
      const auto from = joinPath(old, sub);
      if (!files.exists(from)) continue;
      const auto to = joinPath(target, sub);
      files.ensureDir(to);
      copyJsonFiles(files, from, to, result);
    }
    const auto mediaFrom = joinPath(old, "media");
    if (files.exists(mediaFrom)) {
      const auto mediaTo = joinPath(target, "media");
      files.ensureDir(mediaTo);
      for (const auto& name : files.listFiles(mediaFrom)) {
        auto bytes = files.readBytes(joinPath(mediaFrom, name));
        if (!bytes) continue;
        files.writeBytes(joinPath(mediaTo, name), *bytes);
        result.fileCount += 1;
        result.totalBytes += bytes->size();
      }
    }
  } catch (const std::exception& e) {
    // Removes everything under the target, including files already copied; the old folder and the
    // setting have not been touched yet.
    removeQuietly(files, target);
    core::fail(std::string("迁移拷贝失败： ") + e.what() + "。已清理半成品，原库未动。");
  }

  Json manifest;
  std::size_t sourcePages = 0, targetPages = 0, sourceTrash = 0, targetTrash = 0;
  long long manifestPages = 0;
  try {
    sourcePages = countJson(files, joinPath(old, "pages"));
    targetPages = countJson(files, joinPath(target, "pages"));
    sourceTrash = countJson(files, joinPath(old, "trash"));
    targetTrash = countJson(files, joinPath(target, "trash"));
    manifest = manifests.load(target);
    // A missing pageCount counts as 0 and a non-numeric one as -1; for example, a source with 3
    // pages and no pageCount fails the check below.
    const Json& count = manifest.contains("pageCount") ? manifest["pageCount"] : Json(0);
    manifestPages = count.is_number() ? count.get<long long>() : -1;
  } catch (const std::exception& e) {
    removeQuietly(files, target);
    core::fail(std::string("迁移拷贝失败： ") + e.what() + "。已清理半成品，原库未动。");
  }
  // All three must agree: page counts and trash counts of source and copy, and the manifest's
  // pageCount against the source pages.
  if (sourcePages != targetPages || sourceTrash != targetTrash || manifestPages != static_cast<long long>(sourcePages)) {
    removeQuietly(files, target);
    core::fail("迁移校验失败：源 pages " + std::to_string(sourcePages) + "/trash " + std::to_string(sourceTrash) +
              ",目标 pages " + std::to_string(targetPages) + "/trash " + std::to_string(targetTrash) +
              ",目标 manifest.pageCount " + std::to_string(manifestPages) + "。已回滚。");
  }

  manifest["updatedAt"] = clock.nowIso();
  manifests.write(manifest, target);
  // The setting switches only after the stamped manifest is written, and the old folder is deleted
  // last; a failure deleting it is swallowed and leaves the new library active.
  location.setLibraryPathSetting(target);
  location.initCachedLibraryPath();
  removeQuietly(files, old);
  return result;
}

}  // namespace tessaron::fs
