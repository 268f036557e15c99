#pragma once
// Typed, weighted relations between pages, stored inside the page files: forward
// relations with inverse twins on their targets, unresolved proposals, wikilink sync,
// the relation recall for orphan pages and the user's confirm/reject/resolve actions.
// Relation edits leave updatedAt, version and the manifest alone and send no event.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::store {

inline constexpr double kAutoThreshold = 0.55;
inline constexpr double kPendingThreshold = 0.3;
inline constexpr double kInverseFactor = 0.9;
inline constexpr std::int64_t kRecallIntervalMs = 300000;

// The inverse of a forward type; nullopt for inverse and unknown types.
std::optional<std::string> inverseRelationType(const std::string& forwardType);
// User-visible label of a forward or inverse type ("" for unknown types).
std::string relationTypeLabel(const std::string& type);

// {auto, pending}, each in input order; confidences below 0.3 are dropped.
Json splitRelationsByThreshold(const Json& relations);

// {sourceId, sourceTitle, sourceSlug, relations, relationsSource?} → {affectedIds, unresolved}.
Json persistRelations(core::Context& ctx, const Json& input);

// Adds "manual" relations for new wikilinks of the page body and drops those (and their
// "manual" twins) whose link was removed. `page` is the record just written.
void syncManualWikilinkRelations(core::Context& ctx, const Json& page);

// The relation analysis of the model pipeline, as seen by the orphan recall: given the
// page {title, pageTypes, tags, keyPoints} and candidate PageSummaries, the proposed
// relation inputs [{slug, relationType, confidence, reason?}]. Called without the
// library lock held.
class RelationAnalyzer {
 public:
  virtual ~RelationAnalyzer() = default;
  virtual Json analyze(core::Context& ctx, const Json& page, const Json& candidates) = 0;
};
// Reports no relations; used until a model-backed analyzer is installed.
class NoRelationAnalyzer final : public RelationAnalyzer {
 public:
  Json analyze(core::Context&, const Json&, const Json&) override { return Json::array(); }
};
// The analyzer this core's command uses (NoRelationAnalyzer until replaced).
void setRelationAnalyzer(core::Context& ctx, std::shared_ptr<RelationAnalyzer> analyzer);
std::shared_ptr<RelationAnalyzer> relationAnalyzer(core::Context& ctx);

// → {ran, added}
Json ensureRelationsForOrphan(core::Context& ctx, const std::string& pageId, RelationAnalyzer& analyzer);

// First n non-empty trimmed lines, each cut to 100 characters.
Json textKeyPoints(const std::string& text, std::size_t n);

// → {outgoing, incoming, mergedFrom, mergedInto, unresolved}
Json getRelatedForPage(core::Context& ctx, const std::string& slug);
// → {affectedIds}
Json resolveUnresolvedRelation(core::Context& ctx, const std::string& sourceId, const std::string& targetId,
                               const std::string& unresolvedRelationId);
Json discardUnresolvedRelation(core::Context& ctx, const std::string& sourceId, const std::string& unresolvedRelationId);
void confirmRelation(core::Context& ctx, const std::string& relationId);
// Fails with "只能拒绝 pending 关系，已确认的关系请用其他方式撤销" for a relation that is not pending.
void rejectRelation(core::Context& ctx, const std::string& relationId);

}  // namespace tessaron::store
