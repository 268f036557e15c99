#include "app/store/manifest.h"

#include <algorithm>

#include "app/core/clock.h"
#include "app/core/random.h"
#include "app/fs/file_system.h"
#include "app/fs/key_value_store.h"
#include "app/fs/library_locks.h"
#include "app/store/library_files.h"
#include "app/store/page_cache.h"
#include "app/store/page_record.h"

namespace tessaron::store {
namespace {

std::string manifestPath(const std::string& library) { return fs::joinPath(library, kManifestFile); }

std::int64_t counter(const Json& m, const char* field) {
  auto it = m.find(field);
  if (it == m.end() || !it->is_number()) return 0;
  return it->is_number_float() ? static_cast<std::int64_t>(it->get<double>()) : it->get<std::int64_t>();
}

std::size_t countJsonNames(core::Context& ctx, const std::string& folder) {
  const auto names = ctx.files.listFiles(folder);
  return static_cast<std::size_t>(std::count_if(names.begin(), names.end(), isJsonName));
}

}  // namespace

std::optional<std::string> earliestTrashDeletedAt(core::Context& ctx, const std::string& library) {
  std::optional<std::string> earliest;
  for (const auto& page : scanFolder(ctx, trashDirOf(library))) {
    if (!page->parsed) continue;
    auto it = page->light.find("deletedAt");
    if (it == page->light.end() || !it->is_string()) continue;
    const auto& at = it->get_ref<const std::string&>();
    if (!earliest || at < *earliest) earliest = at;
  }
  return earliest;
}

std::string earlierTrashOldestAt(const Json& manifest, const std::string& nowIso) {
  auto it = manifest.find("trashOldestAt");
  if (it != manifest.end() && it->is_string() && it->get_ref<const std::string&>() < nowIso) return it->get<std::string>();
  return nowIso;
}

Json loadManifest(core::Context& ctx, const std::optional<std::string>& libraryPath) {
  const std::string library = libraryOf(ctx, libraryPath);
  auto guard = ctx.locks.lock(library);
  if (auto text = ctx.files.readText(manifestPath(library))) {
    auto parsed = parseFileText(*text);
    if (parsed && parsed->is_object()) {
      auto v = parsed->find("schemaVersion");
      if (v != parsed->end() && v->is_number() && v->get<double>() == kManifestSchemaVersion) return *parsed;
    }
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
      relations += static_cast<std::int64_t>(listField(page->light, "mergedFrom").size() +
                                             listField(page->light, "mergedInto").size());
    }
  }
  const auto oldest = earliestTrashDeletedAt(ctx, library);
  const std::string now = ctx.clock.nowIso();
  Json m;
  m["schemaVersion"] = kManifestSchemaVersion;
  m["libraryId"] = libraryId && !libraryId->empty() ? *libraryId : ctx.random.uuidV4();
  m["userId"] = readUserIdHint(ctx).value_or("");
  m["createdAt"] = now;
  m["updatedAt"] = now;
  m["pageCount"] = countJsonNames(ctx, pagesDirOf(library));
  m["trashCount"] = countJsonNames(ctx, trashDirOf(library));
  m["groupCount"] = 0;
  m["relationCount"] = relations;
  if (oldest) m["trashOldestAt"] = *oldest;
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
  m["updatedAt"] = ctx.clock.nowIso();
  m["groupCount"] = std::max<std::int64_t>(0, counter(m, "groupCount") + d.groupCountDelta.value_or(0));
  m["relationCount"] = std::max<std::int64_t>(0, counter(m, "relationCount") + d.relationCountDelta.value_or(0));
  if (d.pageDelta) m["pageCount"] = std::max<std::int64_t>(0, counter(m, "pageCount") + *d.pageDelta);
  std::int64_t trashCount = counter(m, "trashCount");
  if (d.trashDelta) {
    trashCount = std::max<std::int64_t>(0, trashCount + *d.trashDelta);
    m["trashCount"] = trashCount;
  }
  if (d.trashOldestAt) m["trashOldestAt"] = *d.trashOldestAt;
  else if (d.trashDelta && trashCount == 0) m.erase("trashOldestAt");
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
