#pragma once
// The records of links between pages, stored inside page files: relations
// (`outgoingRelations`), unresolved relations (`unresolvedRelations`) and merge records
// (`mergedFrom`, `mergedInto`), plus the relation proposals callers hand to
// persistRelations. The one place that spells their field names (see record_view.h).
#include <optional>
#include <string>

#include "app/core/json.h"
#include "app/store/record_view.h"

namespace tessaron::store {

// Field names shared with the lists built from relations (getRelatedForPage, lint).
namespace relation_fields {
inline constexpr const char* kId = "id";
inline constexpr const char* kTargetId = "targetId";
inline constexpr const char* kTargetSlug = "targetSlug";
inline constexpr const char* kTargetTitle = "targetTitle";
inline constexpr const char* kRelationType = "relationType";
inline constexpr const char* kConfidence = "confidence";
inline constexpr const char* kReason = "reason";
inline constexpr const char* kStatus = "status";
inline constexpr const char* kCreatedAt = "createdAt";
inline constexpr const char* kSource = "source";
}  // namespace relation_fields

// An element of a page's outgoingRelations. Getters ending in OrNull behave like
// Json::value(field, null): the stored value, null when absent, and a throw for an
// element that is not an object.
class PageRelationView : public RecordView {
 public:
  explicit PageRelationView(const Json& relation) : RecordView(relation) {}

  std::string id() const { return text(relation_fields::kId); }
  std::string targetId() const { return text(relation_fields::kTargetId); }
  std::string relationType() const { return text(relation_fields::kRelationType); }
  std::string status() const { return text(relation_fields::kStatus); }
  std::string source() const { return text(relation_fields::kSource); }
  bool hasSource() const { return has(relation_fields::kSource); }

  Json idOrNull() const { return valueOr(relation_fields::kId, nullptr); }
  Json targetSlugOrNull() const { return valueOr(relation_fields::kTargetSlug, nullptr); }
  Json targetTitleOrNull() const { return valueOr(relation_fields::kTargetTitle, nullptr); }
  Json relationTypeOrNull() const { return valueOr(relation_fields::kRelationType, nullptr); }
  Json confidenceOrNull() const { return valueOr(relation_fields::kConfidence, nullptr); }
  Json reasonOrNull() const { return valueOr(relation_fields::kReason, nullptr); }
  Json statusOrNull() const { return valueOr(relation_fields::kStatus, nullptr); }
  Json sourceOrNull() const { return valueOr(relation_fields::kSource, nullptr); }
};

class PageRelation : public PageRelationView, private RecordEditor {
 public:
  explicit PageRelation(Json& relation) : PageRelationView(relation), RecordEditor(relation) {}

  struct Fields {
    std::string id;
    std::string targetId;
    std::string targetSlug;
    std::string targetTitle;
    std::string relationType;
    double confidence = 0;
    std::optional<std::string> reason;  // absent from the record when nullopt
    std::string status;
    std::string createdAt;
    std::optional<std::string> source;  // absent from the record when nullopt
  };
  // A new relation with its fields in the stored order.
  static Json make(const Fields& fields);

  void setConfidence(double confidence) { set(relation_fields::kConfidence, confidence); }
  // Stores a text reason; any other value removes the field.
  void setOrRemoveReason(const Json& reason);
  void setStatus(const std::string& status) { set(relation_fields::kStatus, status); }
  void setSource(const std::string& source) { set(relation_fields::kSource, source); }
};

// An element of a page's unresolvedRelations.
class UnresolvedRelationView : public RecordView {
 public:
  explicit UnresolvedRelationView(const Json& relation) : RecordView(relation) {}

  std::string relationId() const { return text(kRelationId); }
  std::string attemptedSlug() const { return text(kAttemptedSlug); }
  std::string relationType() const { return text(relation_fields::kRelationType); }
  std::string reason() const { return text(relation_fields::kReason); }
  // 0 when absent or not a number.
  double confidence() const { return number(relation_fields::kConfidence).value_or(0.0); }

  struct Fields {
    std::string relationId;
    std::string attemptedSlug;
    std::string attemptedTitle;
    std::string source;
    std::string relationType;
    double confidence = 0;
    std::optional<std::string> reason;  // absent from the record when nullopt
    std::string capturedAt;
  };
  static Json make(const Fields& fields);

 private:
  static constexpr const char* kRelationId = "relationId";
  static constexpr const char* kAttemptedSlug = "attemptedSlug";
};

// An element of mergedFrom (on the page that absorbed another) or mergedInto (on the
// absorbed page; there the source fields name the page it went into).
class MergeRecordView : public RecordView {
 public:
  explicit MergeRecordView(const Json& record) : RecordView(record) {}

  std::string relationId() const { return text(kRelationId); }
  std::string sourceId() const { return text(kSourceId); }

  struct Fields {
    std::string relationId;
    std::string sourceId;
    std::string sourceSlug;
    std::string sourceTitle;
    std::string mergedAt;
    std::optional<std::string> reason;  // absent from the record when nullopt
    std::optional<Json> keyPoints;      // mergedFrom records only
  };
  static Json make(const Fields& fields);

 private:
  static constexpr const char* kRelationId = "relationId";
  static constexpr const char* kSourceId = "sourceId";
};

// A relation proposal {slug, relationType, confidence, reason?} as persistRelations takes
// it; `slug` may also be a page id.
class RelationProposalView : public RecordView {
 public:
  explicit RelationProposalView(const Json& proposal) : RecordView(proposal) {}

  std::string slug() const { return text(kSlug); }
  std::string relationType() const { return text(relation_fields::kRelationType); }
  // 0 when absent or not a number.
  double confidence() const { return number(relation_fields::kConfidence).value_or(0.0); }
  // The reason when it is a text, else null.
  Json reasonIfText() const;

  static Json make(const std::string& slug, const std::string& relationType, double confidence, const std::string& reason);

 private:
  static constexpr const char* kSlug = "slug";
};

}  // namespace tessaron::store
