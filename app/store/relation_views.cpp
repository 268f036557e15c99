/*
 * Builds and edits the JSON records of page links through views over a Json object. Each make
 * assembles a fresh record from a Fields struct or from arguments, and writes optional members
 * only when they hold a value. The view and editor methods read or change an existing record in
 * place.
 */
#include "app/store/relation_views.h"

namespace tessaron::store {

Json PageRelation::make(const Fields& f) {
  using namespace relation_fields;
  Json relation{{kId, f.id},           {kTargetId, f.targetId},       {kTargetSlug, f.targetSlug},
                {kTargetTitle, f.targetTitle}, {kRelationType, f.relationType}, {kConfidence, f.confidence}};
  // A nullopt reason leaves the key out entirely rather than storing null.
  if (f.reason) relation[kReason] = *f.reason;
  relation[kStatus] = f.status;
  relation[kCreatedAt] = f.createdAt;
  if (f.source) relation[kSource] = *f.source;
  return relation;
}

void PageRelation::setOrRemoveReason(const Json& reason) {
  // Null, numbers and every other non-string erase the field, so an update without text clears an
  // older reason.
  if (reason.is_string()) set(relation_fields::kReason, reason);
  else erase(relation_fields::kReason);
}

Json UnresolvedRelationView::make(const Fields& f) {
  Json relation{{kRelationId, f.relationId},
                {kAttemptedSlug, f.attemptedSlug},
                {"attemptedTitle", f.attemptedTitle},
                {relation_fields::kSource, f.source},
                {relation_fields::kRelationType, f.relationType},
                {relation_fields::kConfidence, f.confidence}};
  if (f.reason) relation[relation_fields::kReason] = *f.reason;
  relation["capturedAt"] = f.capturedAt;
  return relation;
}

Json MergeRecordView::make(const Fields& f) {
  Json record{{kRelationId, f.relationId},
              {kSourceId, f.sourceId},
              {"sourceSlug", f.sourceSlug},
              {"sourceTitle", f.sourceTitle},
              {"mergedAt", f.mergedAt}};
  if (f.reason) record[relation_fields::kReason] = *f.reason;
  if (f.keyPoints) record["keyPoints"] = *f.keyPoints;
  return record;
}

Json RelationProposalView::reasonIfText() const {
  const Json* reason = find(relation_fields::kReason);
  // A reason that is absent, or present but not a string (a number, say), both come back as a null
  // Json.
  return reason && reason->is_string() ? *reason : Json();
}

Json RelationProposalView::make(const std::string& slug, const std::string& relationType, double confidence,
                                const std::string& reason) {
  // The reason key is always written, even when it is an empty string.
  return Json{{kSlug, slug},
              {relation_fields::kRelationType, relationType},
              {relation_fields::kConfidence, confidence},
              {relation_fields::kReason, reason}};
}

}  // namespace tessaron::store
