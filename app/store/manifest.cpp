/*
 * Reads, recounts and updates a library's manifest.json and keeps the user id hint in the
 * key-value store. loadManifest falls back to rebuildManifest, which scans pages and trash for a
 * fresh manifest. bumpManifest loads, applies deltas and writes under the library lock.
 * writeManifest writes without taking the lock, which is left to its callers. Failures of the
 * key-value store are swallowed, so the hint then only reads as absent.
 */
#include "app/store/manifest.h"

#include <algorithm>

#include "app/core/clock.h"
#include "app/core/random.h"
#include "app/fs/file_system.h"
#include "app/fs/key_value_store.h"
#include "app/fs/library_locks.h"
#include "app/store/library_files.h"
#include "app/store/manifest_view.h"
#include "app/store/page_cache.h"
#include "app/store/page_record_view.h"

namespace tessaron::store {
namespace {

std::string manifestPath(const std::string& library) { return fs::joinPath(library, kManifestFile); }

std::size_t countJsonNames(core::Context& ctx, const std::string& folder) {
  const auto names = ctx.files.listFiles(folder);
  // Counts file names only, so an unparsable page file is still counted here though the relation
  // count skips it.
  return static_cast<std::size_t>(std::count_if(names.begin(), names.end(), isJsonName));
}

}  // namespace

std::optional<std::string> earliestTrashDeletedAt(core::Context& ctx, const std::string& library) {
  std::optional<std::string> earliest;
  for (const auto& page : scanFolder(ctx, trashDirOf(library))) {
    if (!page->parsed) continue;
    const auto at = PageRecordView(page->fields).deletedAt();
    if (!at) continue;
    // Timestamps are compared as text.
    if (!earliest || *at < *earliest) earliest = at;
  }
  return earliest;
}

std::string earlierTrashOldestAt(const Json& manifest, const std::string& nowIso) {
  const auto stored = ManifestView(manifest).trashOldestAt();
  // A stored value is kept only when strictly earlier than nowIso; an absent, equal or later value
  // gives nowIso.
  if (stored && *stored < nowIso) return *stored;
  return nowIso;
}

Json loadManifest(core::Context& ctx, const std::optional<std::string>& libraryPath) {
  const std::string library = libraryOf(ctx, libraryPath);
  auto guard = ctx.locks.lock(library);
  if (auto text = ctx.files.readText(manifestPath(library))) {
    auto parsed = parseFileText(*text);
    // A missing schemaVersion reads as nullopt and so also forces a rebuild, which chooses a new
    // libraryId.
    if (parsed && parsed->is_object() && ManifestView(*parsed).schemaVersion() == kManifestSchemaVersion) return *parsed;
  }
  return rebuildManifest(ctx, std::nullopt, library);
}

Json rebuildManifest(core::Context& ctx, const std::optional<std::string>& libraryId,
                     const std::optional<std::string>& libraryPath) {
  const std::string library = libraryOf(ctx, libraryPath);
  auto guard = ctx.locks.lock(library);
  ctx.files.ensureDir(library);
  ctx.files.ensureDir(pagesDirOf(library));
  ctx.files.ensureDir(trashDirOf(library));

  std::int64_t relations = 0;
  for (const std::string& folder : {pagesDirOf(library), trashDirOf(library)}) {
    for (const auto& page : scanFolder(ctx, folder)) {
      if (!page->parsed) continue;
      const PageRecordView record(page->fields);
      // Every merge record on either side counts, in pages and trash alike, so one merge adds 2.
      relations += static_cast<std::int64_t>(record.mergedFrom().size() + record.mergedInto().size());
    }
  }
  const auto oldest = earliestTrashDeletedAt(ctx, library);
  const std::string now = ctx.clock.nowIso();
  Json m;
  Manifest manifest(m);
  manifest.setSchemaVersion(kManifestSchemaVersion);
  // An empty libraryId counts as absent.
  manifest.setLibraryId(libraryId && !libraryId->empty() ? *libraryId : ctx.random.uuidV4());
  manifest.setUserId(readUserIdHint(ctx).value_or(""));
  manifest.setCreatedAt(now);
  manifest.setUpdatedAt(now);
  manifest.setPageCount(countJsonNames(ctx, pagesDirOf(library)));
  manifest.setTrashCount(countJsonNames(ctx, trashDirOf(library)));
  // Groups are not recounted; the count restarts at 0.
  manifest.setGroupCount(0);
  manifest.setRelationCount(relations);
  // Left out when no trashed record has a deletedAt.
  if (oldest) manifest.setTrashOldestAt(*oldest);
  writeManifest(ctx, m, library);
  return m;
}

void writeManifest(core::Context& ctx, const Json& manifest, const std::optional<std::string>& libraryPath) {
  const std::string library = libraryOf(ctx, libraryPath);
  ctx.files.writeText(manifestPath(library), toFileText(manifest));
}

Json bumpManifest(core::Context& ctx, const std::optional<std::string>& libraryPath, const ManifestDeltas& d) {
  const std::string library = libraryOf(ctx, libraryPath);
  auto guard = ctx.locks.lock(library);
  Json m = loadManifest(ctx, library);
  Manifest manifest(m);
  manifest.setUpdatedAt(ctx.clock.nowIso());
  // Clamped at 0: groupCount 1 with delta -3 stores 0. Group and relation counts are rewritten
  // even without a delta, which stores a fractional value as its truncated integer.
  manifest.setGroupCount(std::max<std::int64_t>(0, manifest.groupCount() + d.groupCountDelta.value_or(0)));
  manifest.setRelationCount(std::max<std::int64_t>(0, manifest.relationCount() + d.relationCountDelta.value_or(0)));
  // Page and trash counts change only when their delta is given.
  if (d.pageDelta) manifest.setPageCount(std::max<std::int64_t>(0, manifest.pageCount() + *d.pageDelta));
  std::int64_t trashCount = manifest.trashCount();
  if (d.trashDelta) {
    trashCount = std::max<std::int64_t>(0, trashCount + *d.trashDelta);
    manifest.setTrashCount(trashCount);
  }
  // An explicit trashOldestAt wins; otherwise it is dropped only when this call's trash delta
  // brings the count to 0.
  if (d.trashOldestAt) manifest.setTrashOldestAt(*d.trashOldestAt);
  else if (d.trashDelta && trashCount == 0) manifest.removeTrashOldestAt();
  writeManifest(ctx, m, library);
  return m;
}

std::optional<std::string> readUserIdHint(core::Context& ctx) {
  try {
    return ctx.kv.get(kUserIdHintKey);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void setUserIdHint(core::Context& ctx, const std::string& userId) {
  try {
    ctx.kv.set(kUserIdHintKey, userId);
  } catch (const std::exception&) {
    // A storage failure only loses the hint; the manifest then records "".
  }
}

void removeUserIdHint(core::Context& ctx) {
  try {
    ctx.kv.remove(kUserIdHintKey);
  } catch (const std::exception&) {
  }
}

}  // namespace tessaron::store
