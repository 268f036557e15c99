/*
 * Each function reads the page and sends it to callLlmForWiki under an endpoint label. For edit
 * and restore it then reads the page again and writes the model's answer back through updatePage,
 * using the current title. Any exception is logged with the caller's prefix and becomes {ok:false,
 * message}, so these functions return rather than throw.
 */
#include "app/llm/background_compiles.h"

#include "app/content/render_delta.h"
#include "app/core/command_error.h"
#include "app/core/json_text.h"
#include "app/core/log.h"
#include "app/llm/llm_errors.h"
#include "app/llm/wiki_compile.h"
#include "app/store/library_files.h"
#include "app/store/page_files.h"
#include "app/store/page_record_view.h"
#include "app/store/pages.h"

namespace tessaron::llm {

namespace {

// Joins the items with no separator, e.g. ["ab","c"] gives "abc".
std::string concatenated(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) out += s;
  return out;
}

Json failure(const char* logPrefix, const std::exception& e) {
  core::logWarning(std::string(logPrefix) + " " + e.what());
  return Json{{"ok", false}, {"message", displayMessage(e, "LLM 调用失败")}};
}

// Takes slug, types and tags from the page's own stored record; the caller supplies the HTML
// rendering of its content.
CompileRequest requestFor(const char* endpoint, const Json& page, std::string html) {
  const store::PageRecordView view(page);
  return {endpoint,
          {view.title(), std::move(html), view.id(), view.slug(), textItems(view.pageTypes()), textItems(view.tags())}};
}

}  // namespace

Json recompileAfterEdit(core::Context& ctx, const EditRecompile& request) {
  try {
    auto saved = store::readPageById(ctx, request.pageId);
    if (!saved) core::fail("Page not found: " + request.pageId);
    const store::PageRecordView view(*saved);
    // Slug and types come from the request (their values before the save) and tags from what the
    // user typed, not from the saved record.
    CompileRequest compile{"wiki_edit",
                           {view.title(), content::deltaToLlmHtml(view.contentDelta()), view.id(), request.previousSlug,
                            request.previousPageTypes, request.typedTags}};
    Json compiled = callLlmForWiki(ctx, compile);
    // The page may have been saved again while the model worked.
    auto current = store::readPageById(ctx, request.pageId);
    if (!current) core::fail("Page not found: " + request.pageId);
    const auto currentTags = textItems(store::PageRecordView(*current).tags());
    // The stored tags are compared with those sent as joined text. When they differ, they replace
    // the model's tags in the reply, so tags edited during the compile are kept; otherwise the
    // model's tags apply.
    if (concatenated(currentTags) != concatenated(request.typedTags)) compiled["tags"] = store::PageRecordView(*current).tags();
    // The title comes from the re-read page, not from the compile reply.
    Json page = store::updatePage(ctx, Json{{"id", request.pageId},
                                            {"title", store::PageRecordView(*current).title()},
                                            {"llmResponse", compiled}});
    return Json{{"ok", true}, {"message", "已更新档案元数据"}, {"page", page}};
  } catch (const std::exception& e) {
    return failure("[EntryEditor] background LLM update failed:", e);
  }
}

Json recompileAfterRestore(core::Context& ctx, const std::string& pageId) {
  try {
    auto page = store::readPageById(ctx, pageId);
    if (!page) core::fail("Page not found: " + pageId);
    Json compiled = callLlmForWiki(ctx, requestFor("wiki_restore", *page,
                                                   content::renderDelta(store::PageRecordView(*page).contentDelta())));
    auto current = store::readPageById(ctx, pageId);
    if (!current) core::fail("Page not found: " + pageId);
    store::updatePage(ctx, Json{{"id", pageId}, {"title", store::PageRecordView(*current).title()}, {"llmResponse", compiled}});
    return Json{{"ok", true}, {"message", ""}};
  } catch (const std::exception& e) {
    return failure("[RecycleBinView] background wiki_restore LLM failed:", e);
  }
}

Json recompileAfterDelete(core::Context& ctx, const std::string& pageId) {
  try {
    const std::string library = store::libraryOf(ctx);
    // Looks in the library's trash directory first, where a deleted page has moved, and falls back
    // to lookup by id.
    auto page = store::readPageFile(ctx, store::trashDirOf(library), pageId);
    if (!page) page = store::readPageById(ctx, pageId);
    if (!page) core::fail("Page not found: " + pageId);
    callLlmForWiki(ctx, requestFor("wiki_delete", *page,
                                   content::deltaToLlmHtml(store::PageRecordView(*page).contentDelta())));
    return Json{{"ok", true}, {"message", ""}};
  } catch (const std::exception& e) {
    return failure("[DeleteConfirmDialog] background wiki_delete LLM failed:", e);
  }
}

}  // namespace tessaron::llm
