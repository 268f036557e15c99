#include "app/store/annotations.h"

#include "app/core/clock.h"
#include "app/core/command_error.h"
#include "app/core/command_table.h"
#include "app/core/random.h"
#include "app/fs/library_locks.h"
#include "app/store/library_files.h"
#include "app/store/page_events.h"
#include "app/store/page_files.h"
#include "app/store/page_record.h"
#include "app/store/pages.h"

namespace tessaron::store {
namespace {

Json optionalText(const Json& input, const char* field) {
  if (input.contains(field) && input[field].is_string()) return input[field];
  return Json();
}

}  // namespace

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
    auto guard = ctx.locks.lock(library);
    auto page = readPageById(ctx, pageId);
    if (!page) core::fail("找不到档案: " + pageId);
    record = *page;
    const Json text = input.value("text", Json(""));
    const Json sourcePageId = optionalText(input, "sourcePageId");
    for (const auto& a : listField(record, "annotations")) {
      const Json existingSource = a.contains("sourcePageId") ? a["sourcePageId"] : Json();
      if (a.value("text", Json()) == text && existingSource == sourcePageId) return record;
    }
    if (!record.contains("annotations") || !record["annotations"].is_array()) record["annotations"] = Json::array();
    Json a{{"id", ctx.random.uuidV4()}, {"kind", input.value("kind", Json("note"))}, {"text", text}};
    for (const char* field : {"sourcePageId", "sourcePageSlug", "sourcePageTitle"})
      if (input.contains(field) && input[field].is_string()) a[field] = input[field];
    const std::string now = ctx.clock.nowIso();
    a["createdAt"] = now;
    record["annotations"].push_back(a);
    record["updatedAt"] = now;
    record["version"] = record.value("version", 0) + 1;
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
    Json kept = Json::array();
    for (const auto& a : listField(record, "annotations"))
      if (textField(a, "id") != annotationId) kept.push_back(a);
    if (kept.size() == listField(record, "annotations").size()) return record;
    record["annotations"] = kept;
    record["updatedAt"] = ctx.clock.nowIso();
    record["version"] = record.value("version", 0) + 1;
    writePageFile(ctx, pagesDirOf(library), record);
  }
  emitPagesChanged(ctx, "updated", pageId);
  return record;
}

}  // namespace tessaron::store
