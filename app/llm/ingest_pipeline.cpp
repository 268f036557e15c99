/*
 * Runs one ingest of new material from start to finish. The ingest decision and the page compile
 * go to the model at the same time. When the decision is merge or append, the caller may be asked
 * what to do. Relations are then proposed against every other listed page, and the material is
 * either saved as a new page or saved and merged into the target. StageReporter maps the model
 * calls' own stage names onto the current step list and drops repeats. A merge is entered in a
 * journal before its page is created and removed only once the merge succeeds or the orphan page
 * is gone.
 */
#include "app/llm/ingest_pipeline.h"

#include <future>
#include <mutex>
#include <thread>

#include "app/content/text_forms.h"
#include "app/content/wikilinks.h"
#include "app/core/clock.h"
#include "app/core/command_error.h"
#include "app/core/log.h"
#include "app/core/random.h"
#include "app/llm/ingest_decision.h"
#include "app/llm/listed_pages.h"
#include "app/llm/merge_journal.h"
#include "app/llm/relation_analysis.h"
#include "app/llm/wiki_compile.h"
#include "app/store/library_files.h"
#include "app/store/merges.h"
#include "app/store/page_record.h"
#include "app/store/page_record_view.h"
#include "app/store/pages.h"
#include "app/store/relations.h"
#include "app/text/trim.h"
#include "app/text/utf8.h"

namespace tessaron::llm {

namespace {

// Reports stages on the current step list. The model calls report their own stage names,
// which the parallel steps stand for; the latest report wins.
class StageReporter {
 public:
  // Holds the hooks by reference; they must outlive the reporter, as ingestMaterial's parameter
  // does.
  explicit StageReporter(const IngestHooks& hooks) : hooks_(hooks) {}

  void steps(const std::vector<std::string>& list) {
    std::lock_guard lock(mutex_);
    if (hooks_.onSteps) hooks_.onSteps(list);
  }
  void stage(const std::string& reported) {
    std::string shown = reported;
    // Example: the decision reports "sending-decision" and the compile reports "sending"; both
    // show as "sending-parallel", and the second report is dropped as a repeat.
    if (reported == "sending" || reported == "sending-decision") shown = "sending-parallel";
    else if (reported == "compiling" || reported == "compiling-decision") shown = "compiling-parallel";
    // The lock also covers the hook call, because the decision thread and the compile thread
    // report concurrently and the hooks must not run from both at once.
    std::lock_guard lock(mutex_);
    if (shown == current_) return;
    current_ = shown;
    if (hooks_.onStage) hooks_.onStage(shown);
  }
  StageCallback callback() {
    return [this](const std::string& s) { stage(s); };
  }

 private:
  const IngestHooks& hooks_;
  std::mutex mutex_;
  std::string current_;
};

// Returns an empty string for a non-object, a missing field or a non-string value, so a malformed
// decision reads as no action.
std::string textOf(const Json& object, const char* field) {
  if (!object.is_object()) return {};
  auto it = object.find(field);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Removes the ids a and b from the candidates (b only when it is non-empty), so neither the new
// page nor a merge target is proposed as a relation of itself.
std::vector<ListedPage> without(const std::vector<ListedPage>& pages, std::string_view a, std::string_view b = {}) {
  std::vector<ListedPage> out;
  out.reserve(pages.size());
  for (const auto& p : pages)
    if (p.id != a && (b.empty() || p.id != b)) out.push_back(p);
  return out;
}

// The record createPage will write, as far as the relation proposals look at it.
Json prospectiveRecord(core::Context& ctx, const std::string& id, const std::string& title, const IngestInput& input,
                       const Json& compiled) {
  // The plain text comes from the delta when one is given, otherwise from the HTML.
  const std::string text = input.delta.is_null() ? content::extractText(input.html) : content::deltaToText(input.delta);
  const Json* types = compiled.contains("pageTypes") ? &compiled["pageTypes"] : nullptr;
  return Json{{"id", id},
              {"title", title},
              {"pageTypes", store::normalizeTypes(types ? *types : Json(), Json::array({"concept"}))},
              {"tags", compiled.contains("tags") ? compiled["tags"] : Json::array()},
              {"content", Json{{"text", text}}},
              {"groupId", nullptr},
              {"createdAt", ctx.clock.nowIso()}};
}

struct Proposals {
  std::vector<content::WikilinkMatch> matches;
  std::vector<content::PageRef> refs;
  Json fromModel = Json::array();
};

Proposals proposeFor(core::Context& ctx, const Json& record, const std::vector<ListedPage>& candidates,
                     StageReporter& reporter) {
  Proposals p;
  // Wikilink anchors in the text are matched to listed pages, excluding the record's own id. The
  // pages they match become references merged into the stored relations.
  const auto anchors = content::extractWikilinkAnchors(store::PageRecordView(record).contentText());
  p.matches = matchAnchorsToListed(anchors, candidates, store::PageRecordView(record).id());
  p.refs = pageRefsOfMatched(candidates, p.matches);
  ProposeCallbacks callbacks;
  callbacks.onStage = reporter.callback();
  // proposeRelations can report its own step list, and that list is forwarded to the hooks.
  callbacks.onStepsChange = [&reporter](const std::vector<std::string>& steps) { reporter.steps(steps); };
  p.fromModel = proposeRelations(ctx, record, candidates, p.matches, callbacks);
  return p;
}

Json storeRelations(core::Context& ctx, const Json& record, const Proposals& proposals, const char* origin) {
  Json all = content::mergeWikilinkRelations(proposals.fromModel, proposals.matches, proposals.refs);
  // When there is nothing to store, the call returns before reaching the store.
  if (all.empty()) return all;
  const store::PageRecordView page(record);
  try {
    store::persistRelations(ctx, Json{{"sourceId", page.id()},
                                      {"sourceTitle", page.title()},
                                      {"sourceSlug", page.slug()},
                                      {"relations", all},
                                      {"relationsSource", origin}});
  } catch (const std::exception& e) {
    // The page stands without its relations; the recall of the page view can add them.
    core::logWarning(std::string("[ingest] persistRelations failed: ") + e.what());
    // An empty list is returned, so the result never lists relations that were not stored.
    return Json::array();
  }
  return all;
}

Json createRecord(core::Context& ctx, const std::string& id, const std::string& title, const IngestInput& input,
                  const Json& compiled) {
  Json request{{"id", id}, {"title", title}, {"html", input.html}, {"llmResponse", compiled}};
  // The delta is only sent when the input has one.
  if (!input.delta.is_null()) request["delta"] = input.delta;
  return store::createPage(ctx, request);
}

}  // namespace

const std::vector<std::string>& fullIngestSteps() {
  static const std::vector<std::string> steps{"sending-parallel", "compiling-parallel", "analyzing-relations", "saving"};
  return steps;
}
const std::vector<std::string>& shortIngestSteps() {
  static const std::vector<std::string> steps{"sending-parallel", "compiling-parallel", "saving"};
  return steps;
}
const std::vector<std::string>& mergeSteps() {
  static const std::vector<std::string> steps{"preparing", "merging", "archiving"};
  return steps;
}

std::optional<MergeAnswer> parseMergeAnswer(const std::string& text) {
  if (text == "abort") return MergeAnswer::Abort;
  if (text == "create") return MergeAnswer::Create;
  if (text == "merge") return MergeAnswer::Merge;
  // Any other text, including a different letter case, is not an answer.
  return std::nullopt;
}

IngestResult ingestMaterial(core::Context& ctx, const IngestInput& input, const IngestHooks& hooks) {
  const std::string title = text::trim(input.title);
  // A blank title fails before any model call or journal check.
  if (title.empty()) core::fail("标题不能为空");
  try {
    finishInterruptedMerges(ctx);
  } catch (const std::exception& e) {
    // A failed check for interrupted merges is logged and the ingest goes on.
    core::logWarning(std::string("[ingest] could not check for interrupted merges: ") + e.what());
  }
  // The id is fixed before the model calls because the prospective record and the candidate
  // exclusions use it.
  const std::string id = input.pageId.empty() ? ctx.random.uuidV4() : input.pageId;
  StageReporter reporter(hooks);
  reporter.steps(fullIngestSteps());
  // Every page is looked at (listed for the decision, matched against links, weighed as
  // a relation candidate), so they are read in place from the page cache.
  const auto entries = store::listPageEntries(ctx);
  const std::vector<ListedPage> pages = listedPagesFromCache(entries);

  // The excerpt is the HTML's first 500 code points, taken before the decision prompt is built.
  DecisionRequest decisionRequest{title, text::codePointPrefix(input.html, 500), {}};
  decisionRequest.existingPages.reserve(pages.size());
  // The candidates are views into pages and entries, both of which outlive the decision call
  // because it is awaited before either goes out of scope.
  for (const auto& p : pages) decisionRequest.existingPages.push_back({p.id, p.title, p.slug, p.preview});
  // The decision runs on its own thread while this thread compiles, and both report through the
  // same reporter.
  auto decisionCall = std::async(std::launch::async, [&] {
    return decideIngestAction(ctx, decisionRequest, reporter.callback());
  });
  Json compiled;
  std::exception_ptr compileFailure;
  try {
    // The compile starts only after hooks.compileDelay; the tests set it to zero.
    std::this_thread::sleep_for(hooks.compileDelay);
    compiled = callLlmForWiki(ctx, {"wiki_ingest", {title, input.html, "", "", {}, {}}}, reporter.callback());
  } catch (...) {
    // The compile failure is held rather than thrown at once, so the decision thread, which
    // references locals, is always joined first.
    compileFailure = std::current_exception();
  }
  // Both replies are awaited before anything else happens, also when the compile failed.
  Json decision = decisionCall.get();
  // Only a compile failure propagates here; the decision turns its own failures into create.
  if (compileFailure) std::rethrow_exception(compileFailure);

  const std::string action = textOf(decision, "action");
  const std::string targetId = textOf(decision, "targetPageId");
  MergeAnswer answer = MergeAnswer::Create;
  if ((action == "merge" || action == "append") && !targetId.empty()) {
    // A fixed placeholder title is used when the target id is not in the listing.
    MergeQuestion question{targetId, "已有档案", textOf(decision, "reason")};
    for (const auto& p : pages)
      if (p.id == targetId) question.targetTitle = std::string(p.title);
    // Without an askMerge hook, a merge or append decision falls back to create.
    answer = hooks.askMerge ? hooks.askMerge(question) : MergeAnswer::Create;
    // On abort nothing has been written; the result has a null page and no relations.
    if (answer == MergeAnswer::Abort) return {"aborted", Json(), "", decision, Json::array()};
  }

  // The record is built from the compile reply before the page exists, so relations are proposed
  // before saving.
  const Json prospective = prospectiveRecord(ctx, id, title, input, compiled);
  if (answer == MergeAnswer::Create) {
    const Proposals proposals = proposeFor(ctx, prospective, without(pages, id), reporter);
    reporter.stage("saving");
    Json record = createRecord(ctx, id, title, input, compiled);
    // Relations are stored after the page is created and attached to the record that was actually
    // written.
    Json stored = storeRelations(ctx, record, proposals, "llm");
    const std::string slug = store::PageRecordView(record).slug();
    return {"created", std::move(record), slug, std::move(decision), std::move(stored)};
  }

  // For a merge, the target is excluded as well as the new page.
  const Proposals proposals = proposeFor(ctx, prospective, without(pages, id, targetId), reporter);
  reporter.stage("saving");
  const std::optional<std::string> reason =
      decision.contains("reason") && decision["reason"].is_string() ? std::optional(decision["reason"].get<std::string>())
                                                                    : std::nullopt;
  // The journal entry is written before the page exists, so an interruption between creation and
  // merge leaves a trace behind.
  rememberPendingMerge(ctx, {store::libraryOf(ctx), id, targetId, reason});
  Json record;
  try {
    record = createRecord(ctx, id, title, input, compiled);
  } catch (...) {
    // The page was never created, so the journal entry is dropped.
    forgetPendingMerge(ctx, id);
    throw;
  }
  Json merged;
  try {
    if (hooks.afterMergePageCreated) hooks.afterMergePageCreated(id);
    // From here the merge step list replaces the ingest steps, and mergePageInto reports its
    // stages onto it.
    reporter.steps(mergeSteps());
    merged = store::mergePageInto(ctx, id, targetId, reason, [&reporter](const std::string& s) { reporter.stage(s); });
  } catch (...) {
    // The page existed only to be merged: it must not stay behind on its own. When even
    // that fails, the journal entry stays for the next sweep.
    if (removeOrphanPage(ctx, id)) forgetPendingMerge(ctx, id);
    else leavePendingMergeForSweep(ctx, id);
    throw;
  }
  // The merge succeeded, so the journal entry is no longer needed.
  forgetPendingMerge(ctx, id);
  // Relations are stored for the merge's source record, with origin "merge".
  Json stored = storeRelations(ctx, merged["source"], proposals, "merge");
  // The slug opened is the target's, since the material now lives in the target page.
  const std::string slug = store::PageRecordView(merged["target"]).slug();
  return {"merged", std::move(merged["source"]), slug, std::move(decision), std::move(stored)};
}

}  // namespace tessaron::llm
