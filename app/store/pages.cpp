/*
 * Implements the page operations declared in pages.h on top of each library's pages and trash
 * folders. Every call resolves the library from the context, takes that library's lock, and then
 * works either through the cached folder snapshot from scanFolder or through the page file
 * helpers. createPage and updatePage build the record in a local Json through the PageRecord
 * setters and store it with writePageFile. They emit the change event only after the lock scope
 * has ended. Readers normalise records with migratePageFileIfNeeded, and readPageById also writes
 * a migrated or repaired record back, which readPageBySlug and updatePage rely on by calling it
 * while already holding the lock.
 */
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
#include "app/store/compiled_page_view.h"
#include "app/store/group_views.h"
#include "app/store/page_cache.h"
#include "app/store/page_events.h"
#include "app/store/page_files.h"
#include "app/store/page_record.h"
#include "app/store/page_record_view.h"
#include "app/store/relations.h"
#include "app/store/slugs.h"
#include "app/text/trim.h"

namespace tessaron::store {
namespace {

// Empty when `obj` is not an object or the field is absent or not text; otherwise the trimmed
// text. A whitespace-only value therefore also ends up empty and triggers the caller's fallback.
std::string trimmedText(const Json& obj, const char* field) {
  if (!obj.is_object() || !obj.contains(field) || !obj[field].is_string()) return {};
  return text::trimWellFormed(obj[field].get<std::string>());
}

// An absent optional reads as empty, so model fields join the same empty-means-missing fallbacks
// as input fields.
std::string trimmed(const std::optional<std::string>& text) { return text ? text::trimWellFormed(*text) : std::string(); }

// Returns a reference, so a missing or non-object field maps to one static empty object rather
// than to a temporary that would dangle.
const Json& objectField(const Json& obj, const char* field) {
  static const Json empty = Json::object();
  if (!obj.is_object() || !obj.contains(field) || !obj[field].is_object()) return empty;
  return obj[field];
}

}  // namespace

// The id is validated before any lock or file access. Manifest load, slug choice, file write and
// manifest bump then run as one sequence under the library lock, so no other locked writer can
// take the chosen slug in between.
Json createPage(core::Context& ctx, const Json& input) {
  const std::string id = core::requireString(input, "id");
  if (!isSafePageId(id)) core::fail("Invalid page id: " + id);
  // A missing or non-object llmResponse becomes an empty object view, so every model field below
  // reads as absent.
  const CompiledPageView llm(objectField(input, "llmResponse"));
  const std::string library = libraryOf(ctx);
  Json record;
  {
    auto guard = ctx.locks.lock(library);
    // The manifest must exist before the page file does: built afterwards, its recount
    // would already include the new page and the +1 below would count it twice.
    loadManifest(ctx, library);
    ctx.files.ensureDir(pagesDirOf(library));
    // Title order: trimmed input title, then trimmed model title, then the fixed fallback. For
    // example, input "" with model title "  From Model " gives "From Model".
    std::string title = trimmedText(input, "title");
    if (title.empty()) title = trimmed(llm.title());
    if (title.empty()) title = "未命名";
    // No page is excluded here (nullopt), so three creates titled Hello get hello, hello-2 and
    // hello-3.
    const std::string slug = uniqueSlug(ctx, title, library, std::nullopt);

    Json delta;
    std::string text;
    // A non-null delta wins, and the plain text is derived from it. Otherwise the html, empty when
    // absent or not text, is converted to a delta and its text is extracted separately.
    if (input.contains("delta") && !input["delta"].is_null()) {
      delta = input["delta"];
      text = content::deltaToText(delta);
    } else {
      const std::string html = input.contains("html") && input["html"].is_string() ? input["html"].get<std::string>() : "";
      delta = content::htmlToDelta(html);
      text = content::extractText(html);
    }
    // One timestamp feeds both createdAt and updatedAt, so they are equal on a fresh page.
    const std::string now = ctx.clock.nowIso();
    // PageRecord writes through to `record`, which is both what gets stored and what is returned.
    PageRecord page(record);
    page.setSchemaVersion(kPageSchemaVersion);
    page.setId(id);
    page.setSlug(slug);
    page.setTitle(title);
    // Model page types pass through normalizeTypes. When nothing valid remains the fallback
    // applies, so ["unknown"] becomes ["concept"].
    page.setPageTypes(normalizeTypes(storedOr(llm.pageTypesAsStored(), Json()), Json::array({"concept"})));
    page.setContent(delta, text);
    // A whitespace-only summary leaves the field out of the record entirely.
    const std::string summary = trimmed(llm.summary());
    if (!summary.empty()) page.setSummary(summary);
    page.setTags(llm.tags());
    page.setRelated(llm.relatedTopics());
    page.setMergedFrom(Json::array());
    page.setMergedInto(Json::array());
    // Only a string groupId is kept; any other value stores null.
    page.setGroupId(input.contains("groupId") && input["groupId"].is_string() ? input["groupId"] : Json(nullptr));
    page.setCreatedAt(now);
    page.setUpdatedAt(now);
    page.setVersion(1);
    writePageFile(ctx, pagesDirOf(library), record);
    ManifestDeltas deltas;
    deltas.pageDelta = 1;
    bumpManifest(ctx, library, deltas);
  }
  // Emitted after the guard is released, and only when nothing above threw.
  emitPagesChanged(ctx, "created", id);
  return record;
}

// An unsafe id returns nullopt before any path is built from it.
std::optional<Json> readPageById(core::Context& ctx, const std::string& id) {
  if (!isSafePageId(id)) return std::nullopt;
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  auto raw = readPageFile(ctx, pagesDirOf(library), id);
  if (!raw) return std::nullopt;
  // Checked on the raw file, before migration stamps the current schema version onto the record.
  const bool outdated = PageRecordView(*raw).schemaVersion() != kPageSchemaVersion;
  Json record = migratePageFileIfNeeded(*raw, ctx.clock.nowIso());
  // The repair runs on migrated records as well; either change alone triggers the write-back.
  const bool repaired = repairLegacyText(record);
  if (outdated || repaired) {
    try {
      // The record is rewritten under the name it was read from, whatever its `id` says.
      Json toWrite = record;
      if (PageRecordView(toWrite).id() != id) {
        ctx.files.writeText(pageFilePath(pagesDirOf(library), id), toFileText(toWrite));
        forgetPageFile(ctx, pageFilePath(pagesDirOf(library), id));
      } else {
        writePageFile(ctx, pagesDirOf(library), toWrite);
      }
    } catch (const std::exception&) {
      // A failed write-back is reported as no page, rather than returning the unwritten record.
      return std::nullopt;
    }
  }
  return record;
}

// Built from the cached folder scan without rereading files: each summary comes from the page's
// cached fields and preview.
Json listAllPages(core::Context& ctx) {
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  const FolderSnapshot pages = scanFolder(ctx, pagesDirOf(library));
  const std::vector<const CachedPage*> items = livePagesNewestFirst(pages);
  Json out = Json::array();
  out.get_ref<Json::array_t&>().reserve(items.size());
  for (const CachedPage* page : items) out.push_back(buildPageSummary(page->fields, page->summaryPreview()));
  return out;
}

// Applies the same filters as listPages but directly on cache entries, so no summary Json is
// built. The template group is looked up before the scan.
std::vector<std::shared_ptr<const CachedPage>> listPageEntries(core::Context& ctx) {
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  const auto templateGroup = findTemplateGroupId(ctx, library);
  const FolderSnapshot pages = scanFolder(ctx, pagesDirOf(library));
  std::vector<std::shared_ptr<const CachedPage>> items;
  items.reserve(pages.size());
  for (const auto& page : pages) {
    // Drops unparsed, deleted and unsafe-id entries, and pages of the template group itself. Pages
    // in its sub-groups stay, because their groupId differs.
    if (!page->parsed || page->deleted || !page->safeId) continue;
    if (templateGroup && page->groupId == *templateGroup) continue;
    items.push_back(page);
  }
  // stable_sort keeps scan order among equal updatedAt values, so the order matches listPages
  // entry for entry.
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a->updatedAt > b->updatedAt; });
  return items;
}

// Without a template group the input is returned unchanged; otherwise a new array is built without
// the matching summaries.
Json excludeTemplates(const Json& summaries, const std::optional<std::string>& templateGroupId) {
  if (!templateGroupId) return summaries;
  Json out = Json::array();
  for (const auto& s : summaries) {
    if (PageRecordView(s).groupId() == templateGroupId) continue;
    out.push_back(s);
  }
  return out;
}

// Any exception from readGroups, such as a groups.json with a bad schema, is swallowed. A broken
// group file therefore only means that no template pages are hidden.
std::optional<std::string> findTemplateGroupId(core::Context& ctx, const std::string& library) {
  try {
    for (const auto& g : readGroups(ctx, library)) {
      const GroupRecordView group(g);
      // Only a root group, one with a null parent, with exactly that name counts; the first such
      // group in file order wins.
      if (group.name() == "模板" && group.parentIdIsNull()) return group.id();
    }
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

Json listPages(core::Context& ctx) {
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  // listAllPages takes the same library lock again inside this one, so the listing and the
  // template lookup see one state.
  return excludeTemplates(listAllPages(ctx), findTemplateGroupId(ctx, library));
}

std::optional<Json> findPageBySlug(core::Context& ctx, const std::string& slug) {
  // The first page with that slug in listPages' order: the most recently updated one, the
  // earlier listed among equal times (listPages sorts stably). Found without building the
  // summaries of every page.
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  const FolderSnapshot pages = scanFolder(ctx, pagesDirOf(library));
  // The hash is compared first, so most entries are rejected without a string comparison.
  const std::size_t slugHash = std::hash<std::string>{}(slug);
  std::optional<std::string> templateGroup;
  bool templateKnown = false;
  const CachedPage* found = nullptr;
  for (const auto& page : pages) {
    if (!page->parsed || page->deleted || !page->safeId || page->slugHash != slugHash || page->slug != slug) continue;
    // The cached slug may stand for a missing or non-text field, so only a record whose slug is
    // real text can match.
    if (!PageRecordView(page->fields).slugIsText()) continue;
    // The groups are read at most once, and only after some page matches, so a slug with no match
    // never reads groups.json.
    if (!templateKnown) {
      templateGroup = findTemplateGroupId(ctx, library);
      templateKnown = true;
    }
    if (templateGroup && PageRecordView(page->fields).groupId() == templateGroup) continue;
    // Strict > keeps the earlier entry when two pages have equal times.
    if (!found || page->updatedAt > found->updatedAt) found = page.get();
  }
  if (!found) return std::nullopt;
  return buildPageSummary(found->fields, found->summaryPreview());
}

std::optional<Json> readPageBySlug(core::Context& ctx, const std::string& slug) {
  const std::string library = libraryOf(ctx);
  // The outer lock spans the slug lookup and the read, so the page cannot change between them;
  // both inner calls lock again.
  auto guard = ctx.locks.lock(library);
  auto found = findPageBySlug(ctx, slug);
  if (!found) return std::nullopt;
  // Going through readPageById applies the same migration, repair and write-back as a read by id.
  return readPageById(ctx, PageRecordView(*found).id());
}

std::optional<Json> readTrashPageBySlug(core::Context& ctx, const std::string& slug) {
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  for (const auto& page : scanFolder(ctx, trashDirOf(library))) {
    // Trash entries are matched on their stored slug without the live-page filters; the id safety
    // check comes only after a slug match.
    if (!page->parsed || PageRecordView(page->fields).slug() != slug) continue;
    const std::string id = PageRecordView(page->fields).id();
    if (!isSafePageId(id)) continue;
    auto raw = readPageFile(ctx, trashDirOf(library), id);
    if (!raw) continue;
    // Normalised in memory only: trash files are neither repaired nor rewritten here.
    return migratePageFileIfNeeded(*raw, ctx.clock.nowIso());
  }
  return std::nullopt;
}

Json loadGraphPages(core::Context& ctx) {
  // Without the host the result is an empty array, and no lock or folder access happens.
  if (!ctx.hostPresent) return Json::array();
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  std::vector<std::string> trashed;
  for (const auto& name : ctx.files.listFiles(trashDirOf(library)))
    if (isJsonName(name)) trashed.push_back(name.substr(0, name.size() - 5));
  // Sorted so each live page can be checked with binary_search.
  std::sort(trashed.begin(), trashed.end());
  std::vector<Json> items;
  for (const auto& page : scanFolder(ctx, pagesDirOf(library))) {
    // A page is left out if its own record marks it trashed, or if a trash file with its id
    // exists.
    if (!page->parsed || PageRecordView(page->fields).isTrashed()) continue;
    const std::string id = PageRecordView(page->fields).id();
    if (std::binary_search(trashed.begin(), trashed.end(), id)) continue;
    items.push_back(buildGraphPage(page->fields, page->outgoingRelations()));
  }
  // Ordered by id, so the result does not depend on folder scan order.
  std::sort(items.begin(), items.end(),
            [](const Json& a, const Json& b) { return PageRecordView(a).id() < PageRecordView(b).id(); });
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
    // readPageById locks again under this guard, and may itself rewrite a migrated file before the
    // update is applied.
    auto old = readPageById(ctx, id);
    if (!old) core::fail("Page not found: " + id);
    const int current = PageRecordView(*old).version();
    // Only an integer expectedVersion is checked; an absent value or any other type skips the
    // check. Example: stored v3 and caller sent 2, so the call throws with detail version 3 and
    // nothing is written.
    if (input.contains("expectedVersion") && input["expectedVersion"].is_number_integer() &&
        input["expectedVersion"].get<std::int64_t>() != current) {
      throw core::CommandError("VersionConflict", "档案已在别处修改（当前版本 v" + std::to_string(current) + "）", 409,
                               Json{{"version", current}, {"updatedAt", PageRecordView(*old).updatedAt()}});
    }
    // Starts from a full copy of the old record, so fields unknown to this code survive the
    // update.
    record = *old;
    PageRecord page(record);
    const std::string oldTitle = PageRecordView(*old).title();
    // An empty or missing title keeps the old one. The slug is regenerated only when the trimmed
    // title differs, and this page's own id is excluded, so renaming Hello to Hello! keeps
    // "hello".
    std::string title = trimmedText(input, "title");
    if (title.empty()) title = oldTitle;
    if (title != oldTitle) page.setSlug(uniqueSlug(ctx, title, library, id));
    page.setTitle(title);
    if (input.contains("delta") && !input["delta"].is_null()) {
      page.setContent(input["delta"], content::deltaToText(input["delta"]));
    }
    // With an llmResponse object, the input's `tags` are ignored. Types fall back to the old
    // page's effective types, and tags change only when the model supplied a tag list.
    const bool hasLlm = input.contains("llmResponse") && input["llmResponse"].is_object();
    if (hasLlm) {
      const CompiledPageView llm(input["llmResponse"]);
      page.setPageTypes(normalizeTypes(storedOr(llm.pageTypesAsStored(), Json()), effectiveTypes(*old)));
      if (llm.hasTagList()) page.setTags(llm.tags());
      const std::string summary = trimmed(llm.summary());
      if (!summary.empty()) page.setSummary(summary);
    } else if (input.contains("tags") && input["tags"].is_array()) {
      page.setTags(input["tags"]);
    }
    page.setUpdatedAt(ctx.clock.nowIso());
    page.setVersion(current + 1);
    writePageFile(ctx, pagesDirOf(library), record);
    // The page file is already written at this point, so a relation sync failure is only logged
    // and the update still succeeds.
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
