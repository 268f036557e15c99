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
#include "app/store/pages.h"
#include "app/store/record_set.h"
#include "app/text/trim.h"
#include "app/text/utf16.h"

namespace tessaron::store {
namespace {

struct TypeInfo {
  const char* forward;
  const char* forwardLabel;
  const char* inverse;
  const char* inverseLabel;
};
constexpr TypeInfo kTypes[] = {
    {"related", "相关", "related", "相关"},          {"builds_on", "延伸", "extends", "被延伸"},
    {"contrasts", "对比", "contrasted_by", "被对比"}, {"depends_on", "依赖", "required_by", "被依赖"},
    {"implements", "实现", "implemented_as", "被实现"},
};

double confidenceOf(const Json& v) {
  auto it = v.find("confidence");
  return it != v.end() && it->is_number() ? it->get<double>() : 0.0;
}

bool hasDeletedAt(const Json& r) { return r.contains("deletedAt") && !r["deletedAt"].is_null(); }

Json& relationsOf(Json& record) {
  if (!record.contains("outgoingRelations") || !record["outgoingRelations"].is_array())
    record["outgoingRelations"] = Json::array();
  return record["outgoingRelations"];
}

void setReason(Json& relation, const Json& reason) {
  if (reason.is_string()) relation["reason"] = reason;
  else relation.erase("reason");
}

// Updates the relation to `targetId` of `type` or appends a new one.
void upsertRelation(core::Context& ctx, Json& record, const std::string& targetId, const std::string& targetSlug,
                    const std::string& targetTitle, const std::string& type, double confidence, const Json& reason,
                    const std::string& status, const std::string& origin) {
  Json& list = relationsOf(record);
  for (auto& r : list) {
    if (textField(r, "targetId") == targetId && textField(r, "relationType") == type) {
      r["confidence"] = confidence;
      setReason(r, reason);
      r["status"] = status;
      if (!r.contains("source")) r["source"] = origin;
      return;
    }
  }
  Json r{{"id", ctx.random.uuidV4()}, {"targetId", targetId}, {"targetSlug", targetSlug}, {"targetTitle", targetTitle},
         {"relationType", type},      {"confidence", confidence}};
  setReason(r, reason);
  r["status"] = status;
  r["createdAt"] = ctx.clock.nowIso();
  r["source"] = origin;
  list.push_back(std::move(r));
}

// The analyser a core uses, kept in its context's slots.
struct AnalyzerSlot {
  std::mutex mutex;
  std::shared_ptr<RelationAnalyzer> analyzer = std::make_shared<NoRelationAnalyzer>();
};

}  // namespace

std::optional<std::string> inverseRelationType(const std::string& forwardType) {
  for (const auto& t : kTypes)
    if (forwardType == t.forward) return std::string(t.inverse);
  return std::nullopt;
}

std::string relationTypeLabel(const std::string& type) {
  for (const auto& t : kTypes) {
    if (type == t.forward) return t.forwardLabel;
    if (type == t.inverse) return t.inverseLabel;
  }
  return {};
}

Json splitRelationsByThreshold(const Json& relations) {
  Json out{{"auto", Json::array()}, {"pending", Json::array()}};
  if (!relations.is_array()) return out;
  for (const auto& r : relations) {
    if (!r.is_object()) continue;
    const double c = confidenceOf(r);
    if (c >= kAutoThreshold) out["auto"].push_back(r);
    else if (c >= kPendingThreshold) out["pending"].push_back(r);
  }
  return out;
}

Json persistRelations(core::Context& ctx, const Json& input) {
  Json result{{"affectedIds", Json::array()}, {"unresolved", Json::array()}};
  const Json split = splitRelationsByThreshold(input.contains("relations") ? input["relations"] : Json());
  if (split["auto"].empty() && split["pending"].empty()) return result;
  const std::string sourceId = textField(input, "sourceId");
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  RecordSet set(ctx, library);
  Json* source = set.byId(sourceId) ? set.full(sourceId) : nullptr;
  if (!source) return result;
  const std::string origin = input.contains("relationsSource") && input["relationsSource"].is_string()
                                 ? input["relationsSource"].get<std::string>()
                                 : "llm";
  const std::string unresolvedOrigin = origin == "manual" ? "wikilink" : origin;
  const std::string sourceSlug = textField(input, "sourceSlug");
  const std::string sourceTitle = textField(input, "sourceTitle");
  std::vector<std::string> affected{sourceId};
  set.markChanged(sourceId);
  Json collected = Json::array();

  for (const char* bucket : {"auto", "pending"}) {
    const std::string status = bucket;
    for (const auto& rel : split[bucket]) {
      const std::string slug = textField(rel, "slug");
      const std::string type = textField(rel, "relationType");
      const double confidence = confidenceOf(rel);
      const Json reason = rel.contains("reason") && rel["reason"].is_string() ? rel["reason"] : Json();
      const RecordRef* target = set.bySlugOrId(slug);
      if (!target) {
        // Checked against stored and just-collected entries so a batch that repeats a
        // proposal does not record it twice.
        bool known = false;
        for (const auto* list : {&listField(*source, "unresolvedRelations"), static_cast<const Json*>(&collected)})
          for (const auto& u : *list)
            if (textField(u, "attemptedSlug") == slug && textField(u, "relationType") == type) known = true;
        if (known) continue;
        Json u{{"relationId", ctx.random.uuidV4()},
               {"attemptedSlug", slug},
               {"attemptedTitle", reason.is_string() && !reason.get<std::string>().empty() ? reason.get<std::string>() : slug},
               {"source", unresolvedOrigin},
               {"relationType", type},
               {"confidence", confidence}};
        if (reason.is_string()) u["reason"] = reason;
        u["capturedAt"] = ctx.clock.nowIso();
        collected.push_back(std::move(u));
        continue;
      }
      if (target->id == sourceId) continue;
      const std::string targetId = target->id;
      Json* targetRecord = set.full(targetId);
      if (!targetRecord) continue;
      upsertRelation(ctx, *source, targetId, textField(*targetRecord, "slug"), textField(*targetRecord, "title"), type,
                     confidence, reason, status, origin);
      if (auto inverse = inverseRelationType(type)) {
        upsertRelation(ctx, *targetRecord, sourceId, sourceSlug, sourceTitle, *inverse, confidence * kInverseFactor, reason,
                       status, origin);
        set.markChanged(targetId);
        if (std::find(affected.begin(), affected.end(), targetId) == affected.end()) affected.push_back(targetId);
      }
    }
  }
  if (!collected.empty()) {
    if (!source->contains("unresolvedRelations") || !(*source)["unresolvedRelations"].is_array())
      (*source)["unresolvedRelations"] = Json::array();
    Json& list = (*source)["unresolvedRelations"];
    for (const auto& u : collected) {
      bool present = false;
      for (const auto& e : list) present = present || textField(e, "relationId") == textField(u, "relationId");
      if (!present) list.push_back(u);
    }
  }
  set.writeChanged();
  for (const auto& id : affected) result["affectedIds"].push_back(id);
  result["unresolved"] = collected;
  return result;
}

void syncManualWikilinkRelations(core::Context& ctx, const Json& page) {
  const Json& body = page.contains("content") && page["content"].is_object() && page["content"].contains("delta")
                         ? page["content"]["delta"]
                         : Json();
  const auto links = content::collectDeltaWikilinks(body);
  const auto diff = content::diffManualWikilinks(links, listField(page, "outgoingRelations"));
  const std::string pageId = textField(page, "id");
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  if (!diff.remove.empty()) {
    RecordSet set(ctx, library);
    if (Json* source = set.byId(pageId) ? set.full(pageId) : nullptr) {
      const std::set<std::string> drop(diff.remove.begin(), diff.remove.end());
      Json kept = Json::array();
      std::vector<Json> dropped;
      for (const auto& r : listField(*source, "outgoingRelations")) {
        if (drop.count(textField(r, "id")) && textField(r, "source") == "manual") dropped.push_back(r);
        else kept.push_back(r);
      }
      (*source)["outgoingRelations"] = kept;
      set.markChanged(pageId);
      for (const auto& r : dropped) {
        auto inverse = inverseRelationType(textField(r, "relationType"));
        if (!inverse) continue;
        const std::string targetId = textField(r, "targetId");
        Json* target = set.byId(targetId) ? set.full(targetId) : nullptr;
        if (!target) continue;
        Json remaining = Json::array();
        bool any = false;
        for (const auto& t : listField(*target, "outgoingRelations")) {
          if (textField(t, "targetId") == pageId && textField(t, "relationType") == *inverse && textField(t, "source") == "manual")
            any = true;
          else remaining.push_back(t);
        }
        if (any) {
          (*target)["outgoingRelations"] = remaining;
          set.markChanged(targetId);
        }
      }
      set.writeChanged();
    }
  }
  if (!diff.add.empty()) {
    Json relations = Json::array();
    for (const auto& slug : diff.add)
      relations.push_back(Json{{"slug", slug}, {"relationType", "related"}, {"confidence", 1}, {"reason", "manual wikilink"}});
    persistRelations(ctx, Json{{"sourceId", pageId},
                               {"sourceTitle", textField(page, "title")},
                               {"sourceSlug", textField(page, "slug")},
                               {"relations", relations},
                               {"relationsSource", "manual"}});
  }
}

void setRelationAnalyzer(core::Context& ctx, std::shared_ptr<RelationAnalyzer> analyzer) {
  auto& slot = ctx.state->get<AnalyzerSlot>();
  std::lock_guard lock(slot.mutex);
  slot.analyzer = analyzer ? std::move(analyzer) : std::make_shared<NoRelationAnalyzer>();
}

std::shared_ptr<RelationAnalyzer> relationAnalyzer(core::Context& ctx) {
  auto& slot = ctx.state->get<AnalyzerSlot>();
  std::lock_guard lock(slot.mutex);
  return slot.analyzer;
}

Json textKeyPoints(const std::string& text, std::size_t n) {
  Json out = Json::array();
  std::size_t pos = 0;
  while (pos <= text.size() && out.size() < n) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text::trimWellFormed(std::string_view(text).substr(pos, end - pos));
    if (!line.empty()) out.push_back(text::utf16Prefix(line, 100));
    pos = end + 1;
  }
  return out;
}

namespace {
std::size_t countAuto(const Json& record) {
  std::size_t n = 0;
  for (const auto& r : listField(record, "outgoingRelations")) n += textField(r, "status") == "auto" ? 1 : 0;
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
    if (!raw || hasDeletedAt(*raw)) return notRun;
    std::int64_t last = 0;
    if (core::parseIsoUtc(textField(*raw, "lastRelationRecallAt"), last) && ctx.clock.nowMs() - last < kRecallIntervalMs)
      return notRun;
    for (const auto& s : listPages(ctx))
      if (textField(s, "id") != pageId) candidates.push_back(s);
    if (candidates.empty()) return notRun;
    const std::string text = raw->contains("content") && (*raw)["content"].is_object() ? textField((*raw)["content"], "text") : "";
    newPage = Json{{"title", textField(*raw, "title")},
                   {"pageTypes", effectiveTypes(*raw)},
                   {"tags", listField(*raw, "tags")},
                   {"keyPoints", textKeyPoints(text, 8)}};
  }
  // The model is asked without the lock; the page is re-read afterwards so edits made
  // meanwhile are not overwritten.
  const Json proposals = analyzer.analyze(ctx, newPage, candidates);
  auto guard = ctx.locks.lock(library);
  auto current = readPageFile(ctx, pagesDirOf(library), pageId);
  if (!current) return Json{{"ran", true}, {"added", 0}};
  (*current)["lastRelationRecallAt"] = ctx.clock.nowIso();
  writePageFile(ctx, pagesDirOf(library), *current);
  if (!proposals.is_array() || proposals.empty()) return Json{{"ran", true}, {"added", 0}};
  const std::size_t before = countAuto(*current);
  persistRelations(ctx, Json{{"sourceId", pageId},
                             {"sourceTitle", textField(*current, "title")},
                             {"sourceSlug", textField(*current, "slug")},
                             {"relations", proposals},
                             {"relationsSource", "llm"}});
  auto after = readPageFile(ctx, pagesDirOf(library), pageId);
  const std::size_t afterCount = after ? countAuto(*after) : before;
  return Json{{"ran", true}, {"added", afterCount > before ? afterCount - before : 0}};
}

Json getRelatedForPage(core::Context& ctx, const std::string& slug) {
  Json out{{"outgoing", Json::array()}, {"incoming", Json::array()}, {"mergedFrom", Json::array()},
           {"mergedInto", Json::array()}, {"unresolved", Json::array()}};
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  RecordSet set(ctx, library);
  const RecordRef* page = set.bySlugLiveFirst(slug);
  if (!page) return out;
  std::set<std::string> liveIds;
  for (const auto& r : set.all())
    if (r.live) liveIds.insert(r.id);
  std::set<std::string> outgoingTargets;
  for (const auto& r : listField(*page->light, "outgoingRelations")) {
    const std::string targetId = textField(r, "targetId");
    outgoingTargets.insert(targetId);
    if (!liveIds.count(targetId)) continue;
    out["outgoing"].push_back(Json{{"relationId", r.value("id", Json())}, {"targetId", targetId},
                                   {"targetSlug", r.value("targetSlug", Json())}, {"targetTitle", r.value("targetTitle", Json())},
                                   {"relationType", r.value("relationType", Json())}, {"confidence", r.value("confidence", Json())},
                                   {"reason", r.value("reason", Json())}, {"status", r.value("status", Json())},
                                   {"source", r.value("source", Json())}});
  }
  for (const auto& other : set.all()) {
    if (!other.live || other.id == page->id || outgoingTargets.count(other.id)) continue;
    for (const auto& r : listField(*other.light, "outgoingRelations")) {
      if (textField(r, "targetId") != page->id) continue;
      out["incoming"].push_back(Json{{"relationId", r.value("id", Json())}, {"sourceId", other.id},
                                     {"sourceSlug", textField(*other.light, "slug")}, {"sourceTitle", textField(*other.light, "title")},
                                     {"relationType", r.value("relationType", Json())}, {"confidence", r.value("confidence", Json())},
                                     {"reason", r.value("reason", Json())}, {"status", r.value("status", Json())},
                                     {"source", r.value("source", Json())}});
    }
  }
  out["mergedFrom"] = listField(*page->light, "mergedFrom");
  out["mergedInto"] = listField(*page->light, "mergedInto");
  out["unresolved"] = listField(*page->light, "unresolvedRelations");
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
  if (!source || !target) return none;
  Json entry;
  Json kept = Json::array();
  for (const auto& u : listField(*source, "unresolvedRelations")) {
    if (entry.is_null() && textField(u, "relationId") == unresolvedRelationId) entry = u;
    else kept.push_back(u);
  }
  if (entry.is_null()) return none;
  (*source)["unresolvedRelations"] = kept;
  set.markChanged(sourceId);
  const std::string type = textField(entry, "relationType");
  const std::string attempted = textField(entry, "attemptedSlug");
  const std::string reason = textField(entry, "reason");
  const double confidence = confidenceOf(entry);
  const std::string now = ctx.clock.nowIso();
  bool exists = false;
  for (const auto& r : listField(*source, "outgoingRelations"))
    exists = exists || (textField(r, "targetId") == targetId && textField(r, "relationType") == type);
  if (!exists) {
    relationsOf(*source).push_back(Json{{"id", ctx.random.uuidV4()}, {"targetId", targetId},
                                        {"targetSlug", textField(*target, "slug")}, {"targetTitle", textField(*target, "title")},
                                        {"relationType", type}, {"confidence", confidence},
                                        {"reason", !reason.empty() ? reason : "用户解析自 unresolved: " + attempted},
                                        {"status", "auto"}, {"createdAt", now}});
  }
  Json affected = Json::array({sourceId});
  if (auto inverse = inverseRelationType(type)) {
    bool twin = false;
    for (const auto& r : listField(*target, "outgoingRelations"))
      twin = twin || (textField(r, "targetId") == sourceId && textField(r, "relationType") == *inverse);
    if (!twin) {
      relationsOf(*target).push_back(Json{{"id", ctx.random.uuidV4()}, {"targetId", sourceId},
                                          {"targetSlug", textField(*source, "slug")}, {"targetTitle", textField(*source, "title")},
                                          {"relationType", *inverse}, {"confidence", confidence * kInverseFactor},
                                          {"reason", "反向：" + (!reason.empty() ? reason : "用户解析 " + attempted)},
                                          {"status", "auto"}, {"createdAt", now}});
      set.markChanged(targetId);
    }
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
  for (const auto& u : listField(*source, "unresolvedRelations")) {
    if (!found && textField(u, "relationId") == unresolvedRelationId) found = true;
    else kept.push_back(u);
  }
  if (!found) return Json{{"affectedIds", Json::array()}};
  (*source)["unresolvedRelations"] = kept;
  set.markChanged(sourceId);
  set.writeChanged();
  return Json{{"affectedIds", Json::array({sourceId})}};
}

namespace {
// The record holding an outgoing relation with this id (first in load order).
const RecordRef* holderOf(const RecordSet& set, const std::string& relationId) {
  for (const auto& r : set.all())
    for (const auto& rel : listField(*r.light, "outgoingRelations"))
      if (textField(rel, "id") == relationId) return &r;
  return nullptr;
}
}  // namespace

void confirmRelation(core::Context& ctx, const std::string& relationId) {
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  RecordSet set(ctx, library);
  const RecordRef* holder = holderOf(set, relationId);
  if (!holder) return;
  Json* record = set.full(holder->id);
  if (!record) return;
  for (auto& r : relationsOf(*record)) {
    if (textField(r, "id") != relationId) continue;
    if (textField(r, "status") == "auto") return;
    r["status"] = "auto";
    set.markChanged(holder->id);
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
  Json* record = set.full(holder->id);
  if (!record) return;
  Json relation;
  Json kept = Json::array();
  for (const auto& r : listField(*record, "outgoingRelations")) {
    if (relation.is_null() && textField(r, "id") == relationId) relation = r;
    else kept.push_back(r);
  }
  if (relation.is_null()) return;
  if (textField(relation, "status") != "pending") core::fail("只能拒绝 pending 关系，已确认的关系请用其他方式撤销");
  (*record)["outgoingRelations"] = kept;
  set.markChanged(holder->id);
  const std::string targetId = textField(relation, "targetId");
  auto inverse = inverseRelationType(textField(relation, "relationType"));
  Json* target = inverse && set.byId(targetId) ? set.full(targetId) : nullptr;
  if (target && targetId != holder->id) {
    Json remaining = Json::array();
    for (const auto& r : listField(*target, "outgoingRelations"))
      if (!(textField(r, "targetId") == holder->id && textField(r, "relationType") == *inverse)) remaining.push_back(r);
    (*target)["outgoingRelations"] = remaining;
    set.markChanged(targetId);
  }
  set.writeChanged();
}

}  // namespace tessaron::store
