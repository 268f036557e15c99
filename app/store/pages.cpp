#include "app/store/pages.h"

#include <algorithm>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/command_error.h"
#include "app/core/command_table.h"
#include "app/content/html_to_delta.h"
#include "app/content/text_forms.h"
#include "app/fs/file_system.h"
#include "app/fs/library_locks.h"
#include "app/store/group_files.h"
#include "app/store/library_files.h"
#include "app/store/manifest.h"
#include "app/store/page_cache.h"
#include "app/store/page_events.h"
#include "app/store/page_files.h"
#include "app/store/page_record.h"
#include "app/store/relations.h"
#include "app/store/slugs.h"
#include "app/text/trim.h"

namespace tessaron::store {
namespace {

bool hasDeletedAt(const Json& record) { return record.contains("deletedAt") && !record["deletedAt"].is_null(); }

std::string trimmedText(const Json& obj, const char* field) {
  if (!obj.is_object() || !obj.contains(field) || !obj[field].is_string()) return {};
  return text::trimWellFormed(obj[field].get<std::string>());
}

const Json& objectField(const Json& obj, const char* field) {
  static const Json empty = Json::object();
  if (!obj.is_object() || !obj.contains(field) || !obj[field].is_object()) return empty;
  return obj[field];
}

}  // namespace

Json createPage(core::Context& ctx, const Json& input) {
  const std::string id = core::requireString(input, "id");
  if (!isSafePageId(id)) core::fail("Invalid page id: " + id);
  const Json& llm = objectField(input, "llmResponse");
  const std::string library = libraryOf(ctx);
  Json record;
  {
    auto guard = ctx.locks.lock(library);
    // The manifest must exist before the page file does: built afterwards, its recount
    // would already include the new page and the +1 below would count it twice.
    loadManifest(ctx, library);
    ctx.files.ensureDir(pagesDirOf(library));
    std::string title = trimmedText(input, "title");
    if (title.empty()) title = trimmedText(llm, "title");
    if (title.empty()) title = "未命名";
    const std::string slug = uniqueSlug(ctx, title, library, std::nullopt);

    Json delta;
    std::string text;
    if (input.contains("delta") && !input["delta"].is_null()) {
      delta = input["delta"];
      text = content::deltaToText(delta);
    } else {
      const std::string html = input.contains("html") && input["html"].is_string() ? input["html"].get<std::string>() : "";
      delta = content::htmlToDelta(html);
      text = content::extractText(html);
    }
    const std::string now = ctx.clock.nowIso();
    record["schemaVersion"] = kPageSchemaVersion;
    record["id"] = id;
    record["slug"] = slug;
    record["title"] = title;
    record["pageTypes"] = normalizeTypes(llm.contains("pageTypes") ? llm["pageTypes"] : Json(), Json::array({"concept"}));
    record["content"] = Json{{"delta", delta}, {"text", text}};
    const std::string summary = trimmedText(llm, "summary");
    if (!summary.empty()) record["summary"] = summary;
    record["tags"] = listField(llm, "tags");
    record["related"] = listField(llm, "relatedTopics");
    record["mergedFrom"] = Json::array();
    record["mergedInto"] = Json::array();
    record["groupId"] = input.contains("groupId") && input["groupId"].is_string() ? input["groupId"] : Json(nullptr);
    record["createdAt"] = now;
    record["updatedAt"] = now;
    record["version"] = 1;
    writePageFile(ctx, pagesDirOf(library), record);
    ManifestDeltas deltas;
    deltas.pageDelta = 1;
    bumpManifest(ctx, library, deltas);
  }
  emitPagesChanged(ctx, "created", id);
  return record;
}

std::optional<Json> readPageById(core::Context& ctx, const std::string& id) {
  if (!isSafePageId(id)) return std::nullopt;
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  auto raw = readPageFile(ctx, pagesDirOf(library), id);
  if (!raw) return std::nullopt;
  const bool outdated = !raw->contains("schemaVersion") || !(*raw)["schemaVersion"].is_number() ||
                        (*raw)["schemaVersion"].get<double>() != kPageSchemaVersion;
  Json record = migratePageFileIfNeeded(*raw, ctx.clock.nowIso());
  const bool repaired = repairLegacyText(record);
  if (outdated || repaired) {
    try {
      // The record is rewritten under the name it was read from, whatever its `id` says.
      Json toWrite = record;
      if (textField(toWrite, "id") != id) {
        ctx.files.writeText(pageFilePath(pagesDirOf(library), id), toFileText(toWrite));
        forgetPageFile(ctx, pageFilePath(pagesDirOf(library), id));
      } else {
        writePageFile(ctx, pagesDirOf(library), toWrite);
      }
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return record;
}

Json listAllPages(core::Context& ctx) {
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  const FolderSnapshot pages = scanFolder(ctx, pagesDirOf(library));
  std::vector<const CachedPage*> items;
  items.reserve(pages.size());
  for (const auto& page : pages) {
    if (!page->parsed || page->deleted || !page->safeId) continue;
    items.push_back(page.get());
  }
  std::stable_sort(items.begin(), items.end(), [](const CachedPage* a, const CachedPage* b) { return a->updatedAt > b->updatedAt; });
  Json out = Json::array();
  out.get_ref<Json::array_t&>().reserve(items.size());
  for (const CachedPage* page : items) out.push_back(buildPageSummary(page->light, page->summaryPreview));
  return out;
}

Json excludeTemplates(const Json& summaries, const std::optional<std::string>& templateGroupId) {
  if (!templateGroupId) return summaries;
  Json out = Json::array();
  for (const auto& s : summaries) {
    const auto it = s.find("groupId");
    if (it != s.end() && it->is_string() && it->get_ref<const std::string&>() == *templateGroupId) continue;
    out.push_back(s);
  }
  return out;
}

std::optional<std::string> findTemplateGroupId(core::Context& ctx, const std::string& library) {
  try {
    for (const auto& g : readGroups(ctx, library)) {
      if (textField(g, "name") == "模板" && (!g.contains("parentId") || g["parentId"].is_null()))
        return textField(g, "id");
    }
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

Json listPages(core::Context& ctx) {
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  return excludeTemplates(listAllPages(ctx), findTemplateGroupId(ctx, library));
}

std::optional<Json> findPageBySlug(core::Context& ctx, const std::string& slug) {
  const Json pages = listPages(ctx);
  for (const auto& s : pages)
    if (textField(s, "slug") == slug) return s;
  return std::nullopt;
}

std::optional<Json> readPageBySlug(core::Context& ctx, const std::string& slug) {
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  auto found = findPageBySlug(ctx, slug);
  if (!found) return std::nullopt;
  return readPageById(ctx, textField(*found, "id"));
}

std::optional<Json> readTrashPageBySlug(core::Context& ctx, const std::string& slug) {
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  for (const auto& page : scanFolder(ctx, trashDirOf(library))) {
    if (!page->parsed || textField(page->light, "slug") != slug) continue;
    const std::string id = textField(page->light, "id");
    if (!isSafePageId(id)) continue;
    auto raw = readPageFile(ctx, trashDirOf(library), id);
    if (!raw) continue;
    return migratePageFileIfNeeded(*raw, ctx.clock.nowIso());
  }
  return std::nullopt;
}

Json loadGraphPages(core::Context& ctx) {
  if (!ctx.hostPresent) return Json::array();
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  std::vector<std::string> trashed;
  for (const auto& name : ctx.files.listFiles(trashDirOf(library)))
    if (isJsonName(name)) trashed.push_back(name.substr(0, name.size() - 5));
  std::sort(trashed.begin(), trashed.end());
  std::vector<Json> items;
  for (const auto& page : scanFolder(ctx, pagesDirOf(library))) {
    if (!page->parsed || hasDeletedAt(page->light)) continue;
    const std::string id = textField(page->light, "id");
    if (std::binary_search(trashed.begin(), trashed.end(), id)) continue;
    items.push_back(buildGraphPage(page->light));
  }
  std::sort(items.begin(), items.end(),
            [](const Json& a, const Json& b) { return textField(a, "id") < textField(b, "id"); });
  Json out = Json::array();
  for (auto& item : items) out.push_back(std::move(item));
  return out;
}

Json updatePage(core::Context& ctx, const Json& input) {
  const std::string id = core::requireString(input, "id");
  const std::string library = libraryOf(ctx);
  Json record;
  {
    auto guard = ctx.locks.lock(library);
    auto old = readPageById(ctx, id);
    if (!old) core::fail("Page not found: " + id);
    record = *old;
    std::string title = trimmedText(input, "title");
    if (title.empty()) title = textField(*old, "title");
    if (title != textField(*old, "title")) record["slug"] = uniqueSlug(ctx, title, library, id);
    record["title"] = title;
    if (input.contains("delta") && !input["delta"].is_null()) {
      record["content"] = Json{{"delta", input["delta"]}, {"text", content::deltaToText(input["delta"])}};
    }
    const bool hasLlm = input.contains("llmResponse") && input["llmResponse"].is_object();
    if (hasLlm) {
      const Json& llm = input["llmResponse"];
      record["pageTypes"] = normalizeTypes(llm.contains("pageTypes") ? llm["pageTypes"] : Json(), effectiveTypes(*old));
      if (llm.contains("tags") && llm["tags"].is_array()) record["tags"] = llm["tags"];
      const std::string summary = trimmedText(llm, "summary");
      if (!summary.empty()) record["summary"] = summary;
    } else if (input.contains("tags") && input["tags"].is_array()) {
      record["tags"] = input["tags"];
    }
    record["updatedAt"] = ctx.clock.nowIso();
    record["version"] = old->value("version", 0) + 1;
    writePageFile(ctx, pagesDirOf(library), record);
    try {
      syncManualWikilinkRelations(ctx, record);
    } catch (const std::exception& e) {
      core::logWarning(std::string("[storage] syncManualWikilinkRelations failed: ") + e.what());
    }
  }
  emitPagesChanged(ctx, "updated", id);
  return record;
}

}  // namespace tessaron::store
