/*
 * Assembles the page view and creates pages for links whose target does not exist yet.
 * readPageView looks for a live page by slug, then for a trashed page that was merged away. It
 * hands the record to viewOf, which renders the delta to HTML before removing content from the
 * record. createPageForLink creates the page and stores a manual relation from the linking page.
 * It then rewrites that page's matching wikilinks through retargetLinks so they name the new slug.
 */
#include "app/store/page_view.h"

#include "app/content/delta.h"
#include "app/content/links.h"
#include "app/content/render_delta.h"
#include "app/core/command_error.h"
#include "app/core/random.h"
#include "app/store/groups.h"
#include "app/store/library_files.h"
#include "app/store/page_record.h"
#include "app/store/page_record_view.h"
#include "app/store/pages.h"
#include "app/store/relations.h"
#include "app/text/trim.h"

namespace tessaron::store {
namespace {

// Takes the record: a long body is rendered and dropped, never copied.
Json viewOf(const char* state, Json record, Json group) {
  // Rendering must happen before removeContent below, which erases the delta read here.
  std::string html = content::renderDelta(PageRecordView(record).contentDelta());
  PageRecord(record).removeContent();
  Json types = effectiveTypes(record);
  return Json{{"state", state},
              {"page", std::move(record)},
              {"bodyHtml", std::move(html)},
              {"effectiveTypes", std::move(types)},
              {"group", std::move(group)}};
}

// A failed groups read, or a group id that is not found, gives null, so the view still loads.
Json groupOf(core::Context& ctx, const Json& record) {
  const auto id = PageRecordView(record).groupId();
  if (!id) return nullptr;
  try {
    return groupsGetById(ctx, libraryOf(ctx), *id).value_or(Json(nullptr));
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The document with every link to wikilink://from pointing at wikilink://to instead;
// nullopt when no link changed.
std::optional<Json> retargetLinks(const Json& doc, const std::string& from, const std::string& to) {
  const std::string oldUrl = content::makeWikilinkUrl(from);
  const std::string newUrl = content::makeWikilinkUrl(to);
  // The function works on a copy, so the caller's document is unchanged, and nullopt tells it
  // nothing needs saving.
  Json out = doc;
  bool changed = false;
  if (!out.is_object() || !out.contains("ops") || !out["ops"].is_array()) return std::nullopt;
  for (auto& op : out["ops"]) {
    if (!op.is_object() || !op.contains("attributes") || !op["attributes"].is_object()) continue;
    auto& attrs = op["attributes"];
    // Only ops whose link equals the old URL exactly are rewritten; their other attributes stay as
    // they are.
    if (content::linkAttribute(attrs) == oldUrl) {
      attrs["link"] = newUrl;
      changed = true;
    }
  }
  if (!changed) return std::nullopt;
  return out;
}

}  // namespace

Json readPageView(core::Context& ctx, const std::string& slug) {
  if (auto page = readPageBySlug(ctx, slug)) {
    Json group = groupOf(ctx, *page);
    return viewOf("live", std::move(*page), std::move(group));
  }
  if (auto trashed = readTrashPageBySlug(ctx, slug)) {
    // A trashed page with no mergedInto entries falls through to missing, like a plain deletion.
    if (!PageRecordView(*trashed).mergedInto().empty()) return viewOf("merged-away", std::move(*trashed), nullptr);
  }
  return Json{{"state", "missing"}};
}

Json createPageForLink(core::Context& ctx, const std::string& fromPageId, const std::string& name,
                       const std::optional<std::string>& linkTarget) {
  // Trimming happens before the emptiness check, so a name made only of spaces fails.
  const std::string title = text::trimWellFormed(name);
  if (title.empty()) core::fail("页面名称不能为空");
  // A fresh uuid becomes the id; the slug is chosen by createPage and read back from the returned
  // record below.
  const Json created = createPage(ctx, Json{{"id", ctx.random.uuidV4()},
                                            {"title", title},
                                            {"delta", content::emptyDocument()},
                                            {"llmResponse", Json{{"pageTypes", Json::array({"note"})},
                                                                 {"tags", Json::array()},
                                                                 {"summary", ""}}}});
  const PageRecordView page(created);
  const auto from = readPageById(ctx, fromPageId);
  // Without a linking page, the new page is still returned, with no relation stored and no links
  // changed.
  if (!from) return created;
  const PageRecordView source(*from);
  persistRelations(ctx, Json{{"sourceId", source.id()},
                             {"sourceTitle", source.title()},
                             {"sourceSlug", source.slug()},
                             {"relations", Json::array({Json{{"slug", page.slug()},
                                                             {"relationType", "related"},
                                                             {"confidence", 1},
                                                             {"reason", "manual wikilink: [[" + title + "]]"}}})},
                             {"relationsSource", "manual"}});
  // No target, an empty target or a target already equal to the new slug leaves the source body
  // alone.
  if (linkTarget && !linkTarget->empty() && *linkTarget != page.slug()) {
    // The source is written only when a link actually changed, and the update carries just its id
    // and new delta.
    if (auto body = retargetLinks(source.contentDelta(), *linkTarget, page.slug())) {
      updatePage(ctx, Json{{"id", source.id()}, {"delta", std::move(*body)}});
    }
  }
  return created;
}

}  // namespace tessaron::store
