/*
 * Adds and removes annotations on a stored page record while holding the library's lock. Both
 * commands read the page by id and edit its annotation list. They then raise `version` by one, set
 * `updatedAt`, write the page file and, once the lock is released, send an "updated" pages event.
 * A request that changes nothing returns the record as read, with no write and no event.
 */
#include "app/store/annotations.h"

#include "app/core/clock.h"
#include "app/core/command_error.h"
#include "app/core/command_table.h"
#include "app/core/random.h"
#include "app/fs/library_locks.h"
#include "app/store/library_files.h"
#include "app/store/page_events.h"
#include "app/store/page_files.h"
#include "app/store/page_record_view.h"
#include "app/store/pages.h"

namespace tessaron::store {
std::string annotationKindLabel(const std::string& kind) {
  if (kind == "outdated") return "可能过时";
  if (kind == "conflict") return "存在冲突";
  if (kind == "note") return "提示";
  return {};
}

Json addAnnotation(core::Context& ctx, const Json& input) {
  const std::string pageId = core::requireString(input, "pageId");
  const std::string library = libraryOf(ctx);
  Json record;
  {
    // The guard spans the read, the check and the write, so another command on the same library
    // cannot come between them. Leaving the block releases it before the event is sent.
    auto guard = ctx.locks.lock(library);
    auto page = readPageById(ctx, pageId);
    if (!page) core::fail("找不到档案: " + pageId);
    record = *page;
    // The request carries the annotation's own field names.
    const AnnotationView request(input);
    const Json text = request.textOr("");
    const std::optional<std::string> sourcePageId = request.sourcePageId();
    // A duplicate has the same text and the same source page id, and two absent ids count as
    // equal. The early return skips the write and the event.
    for (const auto& a : PageRecordView(record).annotations()) {
      const AnnotationView existing(a);
      if (existing.textOr(nullptr) == text &&
          storedOr(existing.sourcePageIdAsStored(), nullptr) == (sourcePageId ? Json(*sourcePageId) : Json()))
        return record;
    }
    PageRecord updated(record);
    Json& annotations = updated.annotationsForUpdate();
    Json a = Json::object();
    Annotation annotation(a);
    annotation.setId(ctx.random.uuidV4());
    annotation.setKind(request.kindOr("note"));
    annotation.setText(text);
    if (sourcePageId) annotation.setSourcePageId(*sourcePageId);
    if (auto slug = request.sourcePageSlug()) annotation.setSourcePageSlug(*slug);
    if (auto title = request.sourcePageTitle()) annotation.setSourcePageTitle(*title);
    const std::string now = ctx.clock.nowIso();
    annotation.setCreatedAt(now);
    annotations.push_back(a);
    updated.setUpdatedAt(now);
    // A page read at version 3 is written as version 4.
    updated.setVersion(updated.version() + 1);
    writePageFile(ctx, pagesDirOf(library), record);
  }
  emitPagesChanged(ctx, "updated", pageId);
  return record;
}

Json removeAnnotation(core::Context& ctx, const Json& input) {
  const std::string pageId = core::requireString(input, "pageId");
  const std::string annotationId = core::requireString(input, "annotationId");
  const std::string library = libraryOf(ctx);
  Json record;
  {
    auto guard = ctx.locks.lock(library);
    auto page = readPageById(ctx, pageId);
    if (!page) core::fail("找不到档案: " + pageId);
    record = *page;
    PageRecord updated(record);
    Json kept = Json::array();
    // Every annotation carrying the given id is dropped, not only the first.
    for (const auto& a : updated.annotations())
      if (AnnotationView(a).id() != annotationId) kept.push_back(a);
    // Equal sizes mean no id matched. For example, two annotations and an unknown id keep both,
    // and then nothing is written or announced.
    if (kept.size() == updated.annotations().size()) return record;
    updated.setAnnotations(kept);
    updated.setUpdatedAt(ctx.clock.nowIso());
    updated.setVersion(updated.version() + 1);
    writePageFile(ctx, pagesDirOf(library), record);
  }
  emitPagesChanged(ctx, "updated", pageId);
  return record;
}

}  // namespace tessaron::store
