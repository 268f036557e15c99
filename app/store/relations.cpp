/*
 * Keeps typed links between pages inside their stored records, and makes every change to stored
 * records under the library lock. persistRelations is the common write path. It sorts proposals by
 * confidence into auto and pending, matches them to pages by slug or id, and upserts them on the
 * source page. It mirrors each one on the target with the inverse type at reduced confidence, and
 * turns unknown targets into unresolved entries. Wikilink sync and the analyser-driven recall both
 * feed it. The remaining functions report, confirm, reject, resolve or discard single links,
 * mostly by collecting edits in a RecordSet and writing them once.
 */
#include "app/store/relations.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "app/core/clock.h"
#include "app/core/command_error.h"
#include "app/core/random.h"
#include "app/content/wikilinks.h"
#include "app/fs/library_locks.h"
#include "app/store/library_files.h"
#include "app/store/page_files.h"
#include "app/store/page_record.h"
#include "app/store/page_record_view.h"
#include "app/store/pages.h"
#include "app/store/record_set.h"
#include "app/store/relation_views.h"
#include "app/text/trim.h"
#include "app/text/utf16.h"

namespace tessaron::store {
namespace {

// Pairs a forward type with the inverse type the target page stores pointing back, plus a display
// label for each.
struct TypeInfo {
  const char* forward;
  const char* forwardLabel;
  const char* inverse;
  const char* inverseLabel;
};
// related is its own inverse. The inverse names are not forward entries, so inverse-typed
// relations get no twin of their own.
constexpr TypeInfo kTypes[] = {
    {"related", "相关", "related", "相关"},          {"builds_on", "延伸", "extends", "被延伸"},
    {"contrasts", "对比", "contrasted_by", "被对比"}, {"depends_on", "依赖", "required_by", "被依赖"},
    {"implements", "实现", "implemented_as", "被实现"},
};

// Updates the relation to `targetId` of `type` or appends a new one.
void upsertRelation(core::Context& ctx, Json& record, const std::string& targetId, const std::string& targetSlug,
                    const std::string& targetTitle, const std::string& type, double confidence, const Json& reason,
                    const std::string& status, const std::string& origin) {
  Json& list = PageRecord(record).outgoingRelationsForUpdate();
  for (auto& r : list) {
    PageRelation relation(r);
    // A relation is identified by its target and type together, so one target may carry several
    // relations of different types. Only the first match is updated.
    if (relation.targetId() == targetId && relation.relationType() == type) {
      relation.setConfidence(confidence);
      relation.setOrRemoveReason(reason);
      relation.setStatus(status);
      // An existing source is kept. An llm proposal that repeats a manual link therefore leaves it
      // manual, which wikilink sync relies on when it removes only manual links.
      if (!relation.hasSource()) relation.setSource(origin);
      return;
    }
  }
  // A new relation gets a fresh random id and the current time. confirm, reject and wikilink
  // removal look relations up by that id.
  const std::string id = ctx.random.uuidV4();
  list.push_back(PageRelation::make({id, targetId, targetSlug, targetTitle, type, confidence,
                                     reason.is_string() ? std::optional(reason.get<std::string>()) : std::nullopt, status,
                                     ctx.clock.nowIso(), origin}));
}

// The analyser a core uses, kept in its context's slots.
struct AnalyzerSlot {
  std::mutex mutex;
  // The slot starts with a NoRelationAnalyzer, and setRelationAnalyzer never stores null, so
  // relationAnalyzer always returns a non-null pointer.
  std::shared_ptr<RelationAnalyzer> analyzer = std::make_shared<NoRelationAnalyzer>();
};

}  // namespace

std::optional<std::string> inverseRelationType(const std::string& forwardType) {
  // Only forward names are searched. builds_on gives extends, but extends and any unknown type
  // give nullopt, which callers treat as no twin to write or remove.
  for (const auto& t : kTypes)
    if (forwardType == t.forward) return std::string(t.inverse);
  return std::nullopt;
}

std::string relationTypeLabel(const std::string& type) {
  // Within each entry the forward name is tried before the inverse, which only matters for
  // related. An unknown type yields an empty string.
  for (const auto& t : kTypes) {
    if (type == t.forward) return t.forwardLabel;
    if (type == t.inverse) return t.inverseLabel;
  }
  return {};
}

Json splitRelationsByThreshold(const Json& relations) {
  Json out{{"auto", Json::array()}, {"pending", Json::array()}};
  // Input that is not an array gives two empty buckets, and elements that are not objects are
  // skipped.
  if (!relations.is_array()) return out;
  for (const auto& r : relations) {
    if (!r.is_object()) continue;
    const double c = RelationProposalView(r).confidence();
    // A missing or non-numeric confidence reads as 0. A confidence exactly at kAutoThreshold goes
    // to auto, and one below kPendingThreshold is dropped without trace.
    if (c >= kAutoThreshold) out["auto"].push_back(r);
    else if (c >= kPendingThreshold) out["pending"].push_back(r);
  }
  return out;
}

Json persistRelations(core::Context& ctx, const Json& input) {
  Json result{{"affectedIds", Json::array()}, {"unresolved", Json::array()}};
  const Json split = splitRelationsByThreshold(input.contains("relations") ? input["relations"] : Json());
  // When no proposal qualifies, the function returns before taking the lock, and no page is read
  // or written.
  if (split["auto"].empty() && split["pending"].empty()) return result;
  const std::string sourceId = textField(input, "sourceId");
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  RecordSet set(ctx, library);
  Json* source = set.byId(sourceId) ? set.full(sourceId) : nullptr;
  // An unknown sourceId returns the empty result, and nothing is recorded as unresolved.
  if (!source) return result;
  const std::string origin = input.contains("relationsSource") && input["relationsSource"].is_string()
                                 ? input["relationsSource"].get<std::string>()
                                 : "llm";
  // Unresolved entries coming from manual links are tagged wikilink; other origins are copied
  // unchanged.
  const std::string unresolvedOrigin = origin == "manual" ? "wikilink" : origin;
  const std::string sourceSlug = textField(input, "sourceSlug");
  const std::string sourceTitle = textField(input, "sourceTitle");
  std::vector<std::string> affected{sourceId};
  // The source is marked changed even if every proposal is later skipped, so any call that gets
  // this far rewrites it.
  set.markChanged(sourceId);
  Json collected = Json::array();

  // auto is processed before pending, and upsertRelation overwrites status. When one batch holds
  // the same target and type in both buckets, the pending copy's status, confidence and reason
  // win.
  for (const char* bucket : {"auto", "pending"}) {
    const std::string status = bucket;
    for (const auto& rel : split[bucket]) {
      const RelationProposalView proposal(rel);
      const std::string slug = proposal.slug();
      const std::string type = proposal.relationType();
      const double confidence = proposal.confidence();
      const Json reason = proposal.reasonIfText();
      // slug may name a page by its slug or by its id. A miss turns the proposal into an
      // unresolved entry instead of a relation.
      const RecordRef* target = set.bySlugOrId(slug);
      if (!target) {
        // Checked against stored and just-collected entries so a batch that repeats a
        // proposal does not record it twice.
        bool known = false;
        for (const auto* list : {&PageRecordView(*source).unresolvedRelations(), static_cast<const Json*>(&collected)})
          for (const auto& u : *list) {
            const UnresolvedRelationView stored(u);
            if (stored.attemptedSlug() == slug && stored.relationType() == type) known = true;
          }
        if (known) continue;
        const std::string relationId = ctx.random.uuidV4();
        const std::optional<std::string> reasonText =
            reason.is_string() ? std::optional(reason.get<std::string>()) : std::nullopt;
        // The reason doubles as the title of the missing page. With no reason or an empty one the
        // slug is used, so slug graph-db without a reason gives attemptedTitle graph-db.
        const std::string attemptedTitle = reasonText && !reasonText->empty() ? *reasonText : slug;
        collected.push_back(UnresolvedRelationView::make(
            {relationId, slug, attemptedTitle, unresolvedOrigin, type, confidence, reasonText, ctx.clock.nowIso()}));
        continue;
      }
      // A proposal pointing back at its own page is ignored.
      if (target->id == sourceId) continue;
      const std::string targetId(target->id);
      Json* targetRecord = set.full(targetId);
      if (!targetRecord) continue;
      // The forward copy stores the target's stored slug and title. The twin below instead uses
      // sourceSlug and sourceTitle as given in the input.
      upsertRelation(ctx, *source, targetId, PageRecordView(*targetRecord).slug(), PageRecordView(*targetRecord).title(),
                     type, confidence, reason, status, origin);
      if (auto inverse = inverseRelationType(type)) {
        // The twin's confidence is scaled by kInverseFactor. Only targets that receive a twin are
        // marked changed and listed in affectedIds, after the source, each listed once.
        upsertRelation(ctx, *targetRecord, sourceId, sourceSlug, sourceTitle, *inverse, confidence * kInverseFactor, reason,
                       status, origin);
        set.markChanged(targetId);
        if (std::find(affected.begin(), affected.end(), targetId) == affected.end()) affected.push_back(targetId);
      }
    }
  }
  // An entry is not appended when its relationId is already in the stored list.
  if (!collected.empty()) {
    Json& list = PageRecord(*source).unresolvedRelationsForUpdate();
    for (const auto& u : collected) {
      bool present = false;
      for (const auto& e : list)
        present = present || UnresolvedRelationView(e).relationId() == UnresolvedRelationView(u).relationId();
      if (!present) list.push_back(u);
    }
  }
  set.writeChanged();
  for (const auto& id : affected) result["affectedIds"].push_back(id);
  // This reports only the entries added by this call, not the page's full unresolved list.
  result["unresolved"] = collected;
  return result;
}

void syncManualWikilinkRelations(core::Context& ctx, const Json& page) {
  const PageRecordView record(page);
  // Links are taken from the page passed in and diffed against that page's relations. remove holds
  // relation ids and add holds slugs.
  const auto links = content::collectDeltaWikilinks(record.contentDelta());
  const auto diff = content::diffManualWikilinks(links, record.outgoingRelations());
  const std::string pageId = record.id();
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  if (!diff.remove.empty()) {
    RecordSet set(ctx, library);
    if (Json* source = set.byId(pageId) ? set.full(pageId) : nullptr) {
      // Removal works on the page as re-read from the set. It drops only the listed ids whose
      // source is manual, so llm links to the same page survive.
      const std::set<std::string> drop(diff.remove.begin(), diff.remove.end());
      Json kept = Json::array();
      std::vector<Json> dropped;
      for (const auto& r : PageRecordView(*source).outgoingRelations()) {
        if (drop.count(PageRelationView(r).id()) && PageRelationView(r).source() == "manual") dropped.push_back(r);
        else kept.push_back(r);
      }
      PageRecord(*source).setOutgoingRelations(kept);
      set.markChanged(pageId);
      for (const auto& r : dropped) {
        auto inverse = inverseRelationType(PageRelationView(r).relationType());
        if (!inverse) continue;
        const std::string targetId = PageRelationView(r).targetId();
        Json* target = set.byId(targetId) ? set.full(targetId) : nullptr;
        if (!target) continue;
        Json remaining = Json::array();
        bool any = false;
        // Every manual relation on the target that points back here with the inverse type is
        // removed, and the target is rewritten only if one was found.
        for (const auto& t : PageRecordView(*target).outgoingRelations()) {
          const PageRelationView twin(t);
          if (twin.targetId() == pageId && twin.relationType() == *inverse && twin.source() == "manual") any = true;
          else remaining.push_back(t);
        }
        if (any) {
          PageRecord(*target).setOutgoingRelations(remaining);
          set.markChanged(targetId);
        }
      }
      set.writeChanged();
    }
  }
  if (!diff.add.empty()) {
    Json relations = Json::array();
    // Added links become related proposals with confidence 1 and source manual. They pass the same
    // thresholds, dedup and twin writing as any proposal, and unknown slugs become wikilink-tagged
    // unresolved entries.
    for (const auto& slug : diff.add) relations.push_back(RelationProposalView::make(slug, "related", 1, "manual wikilink"));
    persistRelations(ctx, Json{{"sourceId", pageId},
                               {"sourceTitle", record.title()},
                               {"sourceSlug", record.slug()},
                               {"relations", relations},
                               {"relationsSource", "manual"}});
  }
}

void setRelationAnalyzer(core::Context& ctx, std::shared_ptr<RelationAnalyzer> analyzer) {
  auto& slot = ctx.state->get<AnalyzerSlot>();
  std::lock_guard lock(slot.mutex);
  // Passing null restores the do-nothing analyser instead of emptying the slot.
  slot.analyzer = analyzer ? std::move(analyzer) : std::make_shared<NoRelationAnalyzer>();
}

std::shared_ptr<RelationAnalyzer> relationAnalyzer(core::Context& ctx) {
  auto& slot = ctx.state->get<AnalyzerSlot>();
  std::lock_guard lock(slot.mutex);
  // A copy of the shared pointer is returned, so the caller's analyser stays alive even if another
  // thread replaces it meanwhile.
  return slot.analyzer;
}

Json textKeyPoints(const std::string& text, std::size_t n) {
  Json out = Json::array();
  std::size_t pos = 0;
  // The <= lets an empty text, or a text ending in a line break, run one pass over an empty tail,
  // which the emptiness check then drops.
  while (pos <= text.size() && out.size() < n) {
    // CR and LF each end a line, so a CRLF pair yields an empty line that is skipped. The text a,
    // CR, LF, b gives [a, b].
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text::trimWellFormed(std::string_view(text).substr(pos, end - pos));
    // Each kept line is trimmed and cut to its first 100 UTF-16 units; only non-empty lines count
    // towards n.
    if (!line.empty()) out.push_back(text::utf16Prefix(line, 100));
    pos = end + 1;
  }
  return out;
}

namespace {
// Counts outgoing relations whose status is auto; pending ones are ignored.
std::size_t countAuto(const Json& record) {
  std::size_t n = 0;
  for (const auto& r : PageRecordView(record).outgoingRelations()) n += PageRelationView(r).status() == "auto" ? 1 : 0;
  return n;
}
}  // namespace

Json ensureRelationsForOrphan(core::Context& ctx, const std::string& pageId, RelationAnalyzer& analyzer) {
  const Json notRun{{"ran", false}, {"added", 0}};
  const std::string library = libraryOf(ctx);
  Json newPage;
  Json candidates = Json::array();
  {
    auto guard = ctx.locks.lock(library);
    auto raw = readPageFile(ctx, pagesDirOf(library), pageId);
    if (!raw || PageRecordView(*raw).isTrashed()) return notRun;
    const PageRecordView stored(*raw);
    std::int64_t last = 0;
    // Runs are spaced kRecallIntervalMs apart from the last recorded recall. A missing or
    // unparsable timestamp lets the run go ahead.
    if (core::parseIsoUtc(stored.lastRelationRecallAt(), last) && ctx.clock.nowMs() - last < kRecallIntervalMs)
      return notRun;
    for (const auto& s : listPages(ctx))
      if (PageRecordView(s).id() != pageId) candidates.push_back(s);
    // With no other page to compare against, no analysis runs and no timestamp is written.
    if (candidates.empty()) return notRun;
    // The analysis sees the page as a partial record plus its key lines.
    PageRecord analysed(newPage);
    analysed.setTitle(stored.title());
    analysed.setPageTypes(effectiveTypes(*raw));
    analysed.setTags(stored.tags());
    // keyPoints holds at most eight leading non-empty lines of the page text.
    newPage["keyPoints"] = textKeyPoints(stored.contentText(), 8);
  }
  // The model is asked without the lock; the page is re-read afterwards so edits made
  // meanwhile are not overwritten.
  const Json proposals = analyzer.analyze(ctx, newPage, candidates);
  auto guard = ctx.locks.lock(library);
  auto current = readPageFile(ctx, pagesDirOf(library), pageId);
  // A page deleted while the analyser ran counts as run but gets no timestamp.
  if (!current) return Json{{"ran", true}, {"added", 0}};
  PageRecord(*current).setLastRelationRecallAt(ctx.clock.nowIso());
  // The timestamp is written before the answer is checked, so an empty or non-array answer still
  // starts a new interval.
  writePageFile(ctx, pagesDirOf(library), *current);
  if (!proposals.is_array() || proposals.empty()) return Json{{"ran", true}, {"added", 0}};
  const std::size_t before = countAuto(*current);
  persistRelations(ctx, Json{{"sourceId", pageId},
                             {"sourceTitle", PageRecordView(*current).title()},
                             {"sourceSlug", PageRecordView(*current).slug()},
                             {"relations", proposals},
                             {"relationsSource", "llm"}});
  auto after = readPageFile(ctx, pagesDirOf(library), pageId);
  // added is the growth in auto relations, read back from storage after persisting. Pending
  // additions do not count, while an existing relation upgraded from pending to auto does. If the
  // page cannot be re-read, 0 is reported.
  const std::size_t afterCount = after ? countAuto(*after) : before;
  return Json{{"ran", true}, {"added", afterCount > before ? afterCount - before : 0}};
}

Json getRelatedForPage(core::Context& ctx, const std::string& slug) {
  Json out{{"outgoing", Json::array()}, {"incoming", Json::array()}, {page_fields::kMergedFrom, Json::array()},
           {page_fields::kMergedInto, Json::array()}, {"unresolved", Json::array()}};
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  RecordSet set(ctx, library);
  const RecordRef* page = set.bySlugLiveFirst(slug);
  // An unknown slug returns the five empty lists.
  if (!page) return out;
  std::set<std::string, std::less<>> liveIds;
  for (const auto& r : set.all())
    if (r.live) liveIds.emplace(r.id);
  std::set<std::string, std::less<>> outgoingTargets;
  using namespace relation_fields;
  for (const auto& r : page->page->outgoingRelations()) {
    const PageRelationView relation(r);
    const std::string targetId = relation.targetId();
    // Targets are noted before the liveness filter. Those pages are left out of incoming below, so
    // a pair linked both ways appears once, as outgoing.
    outgoingTargets.insert(targetId);
    if (!liveIds.count(targetId)) continue;
    // Outgoing entries report id as relationId, and give absent fields as null instead of omitting
    // them.
    out["outgoing"].push_back(Json{{"relationId", relation.idOrNull()}, {kTargetId, targetId},
                                   {kTargetSlug, relation.targetSlugOrNull()}, {kTargetTitle, relation.targetTitleOrNull()},
                                   {kRelationType, relation.relationTypeOrNull()}, {kConfidence, relation.confidenceOrNull()},
                                   {kReason, relation.reasonOrNull()}, {kStatus, relation.statusOrNull()},
                                   {kSource, relation.sourceOrNull()}});
  }
  for (const auto& other : set.all()) {
    if (!other.live || other.id == page->id || outgoingTargets.count(other.id)) continue;
    // Records for which relationsMayMention is false are skipped without walking their relation
    // lists.
    if (!other.page->relationsMayMention(page->id)) continue;
    const PageRecordView otherPage(*other.fields);
    for (const auto& r : other.page->outgoingRelations()) {
      const PageRelationView relation(r);
      if (relation.targetId() != page->id) continue;
      out["incoming"].push_back(Json{{"relationId", relation.idOrNull()}, {"sourceId", other.id},
                                     {"sourceSlug", otherPage.slug()}, {"sourceTitle", otherPage.title()},
                                     {kRelationType, relation.relationTypeOrNull()}, {kConfidence, relation.confidenceOrNull()},
                                     {kReason, relation.reasonOrNull()}, {kStatus, relation.statusOrNull()},
                                     {kSource, relation.sourceOrNull()}});
    }
  }
  const PageRecordView found(*page->fields);
  // Merge records and unresolved entries are copied as stored, without any liveness filtering.
  out[page_fields::kMergedFrom] = found.mergedFrom();
  out[page_fields::kMergedInto] = found.mergedInto();
  out["unresolved"] = found.unresolvedRelations();
  return out;
}

Json resolveUnresolvedRelation(core::Context& ctx, const std::string& sourceId, const std::string& targetId,
                               const std::string& unresolvedRelationId) {
  Json none{{"affectedIds", Json::array()}};
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  RecordSet set(ctx, library);
  Json* source = set.byId(sourceId) ? set.full(sourceId) : nullptr;
  Json* target = set.byId(targetId) ? set.full(targetId) : nullptr;
  // Both pages must exist; otherwise the unresolved entry stays in place and nothing is written.
  if (!source || !target) return none;
  Json entry;
  Json kept = Json::array();
  for (const auto& u : PageRecordView(*source).unresolvedRelations()) {
    // Only the first entry with this id is taken, and any later duplicates are kept.
    if (entry.is_null() && UnresolvedRelationView(u).relationId() == unresolvedRelationId) entry = u;
    else kept.push_back(u);
  }
  if (entry.is_null()) return none;
  PageRecord(*source).setUnresolvedRelations(kept);
  set.markChanged(sourceId);
  const UnresolvedRelationView unresolved(entry);
  const std::string type = unresolved.relationType();
  const std::string attempted = unresolved.attemptedSlug();
  const std::string reason = unresolved.reason();
  const double confidence = unresolved.confidence();
  const std::string now = ctx.clock.nowIso();
  // Matches on target and type alone. An existing relation for that pair, pending or auto, blocks
  // a new one and is left unchanged.
  auto hasRelation = [](const Json& record, const std::string& to, const std::string& relationType) {
    for (const auto& r : PageRecordView(record).outgoingRelations())
      if (PageRelationView(r).targetId() == to && PageRelationView(r).relationType() == relationType) return true;
    return false;
  };
  if (!hasRelation(*source, targetId, type)) {
    const std::string id = ctx.random.uuidV4();
    // The new relation is auto straight away and carries no source field. An empty stored reason
    // is replaced by a fixed text naming the attempted slug.
    PageRecord(*source).outgoingRelationsForUpdate().push_back(
        PageRelation::make({id, targetId, PageRecordView(*target).slug(), PageRecordView(*target).title(), type, confidence,
                            !reason.empty() ? reason : "用户解析自 unresolved: " + attempted, "auto", now, std::nullopt}));
  }
  Json affected = Json::array({sourceId});
  if (auto inverse = inverseRelationType(type)) {
    if (!hasRelation(*target, sourceId, *inverse)) {
      const std::string id = ctx.random.uuidV4();
      // The twin gets kInverseFactor times the confidence, and the reason behind a fixed prefix.
      PageRecord(*target).outgoingRelationsForUpdate().push_back(
          PageRelation::make({id, sourceId, PageRecordView(*source).slug(), PageRecordView(*source).title(), *inverse,
                              confidence * kInverseFactor, "反向：" + (!reason.empty() ? reason : "用户解析 " + attempted),
                              "auto", now, std::nullopt}));
      set.markChanged(targetId);
    }
    // The target is listed whenever the type has an inverse and the target differs from the
    // source, even if its twin already existed and nothing on it was written.
    if (targetId != sourceId) affected.push_back(targetId);
  }
  set.writeChanged();
  return Json{{"affectedIds", affected}};
}

Json discardUnresolvedRelation(core::Context& ctx, const std::string& sourceId, const std::string& unresolvedRelationId) {
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  RecordSet set(ctx, library);
  Json* source = set.byId(sourceId) ? set.full(sourceId) : nullptr;
  if (!source) return Json{{"affectedIds", Json::array()}};
  Json kept = Json::array();
  bool found = false;
  for (const auto& u : PageRecordView(*source).unresolvedRelations()) {
    // Only the first entry with this id is removed. When none matches, nothing is written and
    // affectedIds stays empty.
    if (!found && UnresolvedRelationView(u).relationId() == unresolvedRelationId) found = true;
    else kept.push_back(u);
  }
  if (!found) return Json{{"affectedIds", Json::array()}};
  PageRecord(*source).setUnresolvedRelations(kept);
  set.markChanged(sourceId);
  set.writeChanged();
  return Json{{"affectedIds", Json::array({sourceId})}};
}

namespace {
// The record holding an outgoing relation with this id (first in load order).
const RecordRef* holderOf(const RecordSet& set, const std::string& relationId) {
  for (const auto& r : set.all()) {
    // Every record is searched in load order, live or not.
    if (!r.page->relationsMayMention(relationId)) continue;
    for (const auto& rel : r.page->outgoingRelations())
      if (PageRelationView(rel).id() == relationId) return &r;
  }
  return nullptr;
}
}  // namespace

void confirmRelation(core::Context& ctx, const std::string& relationId) {
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  RecordSet set(ctx, library);
  const RecordRef* holder = holderOf(set, relationId);
  if (!holder) return;
  const std::string holderId(holder->id);
  Json* record = set.full(holderId);
  if (!record) return;
  for (auto& r : PageRecord(*record).outgoingRelationsForUpdate()) {
    PageRelation relation(r);
    if (relation.id() != relationId) continue;
    // An already-auto relation returns without writing. Only the holder's relation changes; its
    // twin on the target keeps its own status.
    if (relation.status() == "auto") return;
    relation.setStatus("auto");
    set.markChanged(holderId);
    break;
  }
  set.writeChanged();
}

void rejectRelation(core::Context& ctx, const std::string& relationId) {
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  RecordSet set(ctx, library);
  const RecordRef* holder = holderOf(set, relationId);
  if (!holder) return;
  const std::string holderId(holder->id);
  Json* record = set.full(holderId);
  if (!record) return;
  Json relation;
  Json kept = Json::array();
  for (const auto& r : PageRecordView(*record).outgoingRelations()) {
    if (relation.is_null() && PageRelationView(r).id() == relationId) relation = r;
    else kept.push_back(r);
  }
  if (relation.is_null()) return;
  const PageRelationView rejected(relation);
  // This check runs before any record is changed or marked.
  if (rejected.status() != "pending") core::fail("只能拒绝 pending 关系，已确认的关系请用其他方式撤销");
  PageRecord(*record).setOutgoingRelations(kept);
  set.markChanged(holderId);
  const std::string targetId = rejected.targetId();
  auto inverse = inverseRelationType(rejected.relationType());
  Json* target = inverse && set.byId(targetId) ? set.full(targetId) : nullptr;
  // A self-link has no separate twin to clean up. Otherwise every relation on the target back to
  // the holder with the inverse type is dropped, whatever its status or source.
  if (target && targetId != holder->id) {
    Json remaining = Json::array();
    for (const auto& r : PageRecordView(*target).outgoingRelations())
      if (!(PageRelationView(r).targetId() == holder->id && PageRelationView(r).relationType() == *inverse)) remaining.push_back(r);
    PageRecord(*target).setOutgoingRelations(remaining);
    set.markChanged(targetId);
  }
  set.writeChanged();
}

}  // namespace tessaron::store
