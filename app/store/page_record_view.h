#pragma once
// The page record (a file in pages/ or trash/) and its annotations: the one place that
// spells their field names. PageRecordView reads a record, PageRecord also changes it;
// both work in place on the JSON they are given (see record_view.h).
//
// The list items built from records (PageSummary, GraphPage, trash items) carry the
// record's own field names, so PageRecordView reads them too.
#include <optional>
#include <string>

#include "app/core/json.h"
#include "app/store/record_view.h"

namespace tessaron::store {

// Field names, for the code that builds items from records under the same names and for
// the fast page parser, which matches keys without building JSON.
namespace page_fields {
inline constexpr const char* kSchemaVersion = "schemaVersion";
inline constexpr const char* kId = "id";
inline constexpr const char* kSlug = "slug";
inline constexpr const char* kTitle = "title";
inline constexpr const char* kPageTypes = "pageTypes";
inline constexpr const char* kContent = "content";
inline constexpr const char* kContentDelta = "delta";  // inside content
inline constexpr const char* kContentText = "text";    // inside content
inline constexpr const char* kSummary = "summary";
inline constexpr const char* kTags = "tags";
inline constexpr const char* kRelated = "related";
inline constexpr const char* kMergedFrom = "mergedFrom";
inline constexpr const char* kMergedInto = "mergedInto";
inline constexpr const char* kOutgoingRelations = "outgoingRelations";
inline constexpr const char* kUnresolvedRelations = "unresolvedRelations";
inline constexpr const char* kGroupId = "groupId";
inline constexpr const char* kSourceUrl = "sourceUrl";
inline constexpr const char* kAnnotations = "annotations";
inline constexpr const char* kLastRelationRecallAt = "lastRelationRecallAt";
inline constexpr const char* kCreatedAt = "createdAt";
inline constexpr const char* kUpdatedAt = "updatedAt";
inline constexpr const char* kVersion = "version";
inline constexpr const char* kDeletedAt = "deletedAt";
}  // namespace page_fields

// Getters named after a field return its typed value: a text is "" and a list is empty
// when the field is absent or of another type. Getters ending in AsStored return the
// stored value whatever its type, or nullptr when the field is absent.
class PageRecordView : public RecordView {
 public:
  explicit PageRecordView(const Json& record) : RecordView(record) {}

  // The stored schemaVersion when it is a number.
  std::optional<double> schemaVersion() const { return number(page_fields::kSchemaVersion); }
  std::string id() const { return text(page_fields::kId); }
  bool idIsText() const { return isText(page_fields::kId); }
  std::string slug() const { return text(page_fields::kSlug); }
  bool slugIsText() const { return isText(page_fields::kSlug); }
  std::string title() const { return text(page_fields::kTitle); }
  const Json& pageTypes() const { return list(page_fields::kPageTypes); }
  const Json* pageTypesAsStored() const { return find(page_fields::kPageTypes); }
  // content.text; "" unless content is an object holding a text. Refers into the record.
  const std::string& contentText() const;
  // content.delta as stored; null unless content is an object holding a delta.
  const Json& contentDelta() const;
  // content is an object with a `text` field of any type.
  bool hasContentText() const;
  const Json* summaryAsStored() const { return find(page_fields::kSummary); }
  const Json& tags() const { return list(page_fields::kTags); }
  const Json& mergedFrom() const { return list(page_fields::kMergedFrom); }
  const Json& mergedInto() const { return list(page_fields::kMergedInto); }
  const Json& outgoingRelations() const { return list(page_fields::kOutgoingRelations); }
  const Json& unresolvedRelations() const { return list(page_fields::kUnresolvedRelations); }
  // The group id when it is a text (null, absent and other types: none).
  std::optional<std::string> groupId() const { return optionalText(page_fields::kGroupId); }
  const Json* groupIdAsStored() const { return find(page_fields::kGroupId); }
  const Json* sourceUrlAsStored() const { return find(page_fields::kSourceUrl); }
  const Json& annotations() const { return list(page_fields::kAnnotations); }
  std::string lastRelationRecallAt() const { return text(page_fields::kLastRelationRecallAt); }
  const Json* createdAtAsStored() const { return find(page_fields::kCreatedAt); }
  std::string updatedAt() const { return text(page_fields::kUpdatedAt); }
  const Json* updatedAtAsStored() const { return find(page_fields::kUpdatedAt); }
  // Json::value("version", 0): 0 when absent; throws for a value that is not a number.
  int version() const { return json().value(page_fields::kVersion, 0); }
  const Json* versionAsStored() const { return find(page_fields::kVersion); }
  // Carries a deletedAt that is not null (the record belongs in trash/).
  bool isTrashed() const { return hasNonNull(page_fields::kDeletedAt); }
  std::optional<std::string> deletedAt() const { return optionalText(page_fields::kDeletedAt); }
  const Json* deletedAtAsStored() const { return find(page_fields::kDeletedAt); }
};

class PageRecord : public PageRecordView, private RecordEditor {
 public:
  explicit PageRecord(Json& record) : PageRecordView(record), RecordEditor(record) {}

  void setSchemaVersion(int version) { set(page_fields::kSchemaVersion, version); }
  void setId(const std::string& id) { set(page_fields::kId, id); }
  void setSlug(const std::string& slug) { set(page_fields::kSlug, slug); }
  void setTitle(const std::string& title) { set(page_fields::kTitle, title); }
  void setPageTypes(Json types) { set(page_fields::kPageTypes, std::move(types)); }
  // content = {delta, text}, replacing whatever content was there.
  void setContent(Json delta, const std::string& text);
  // Replaces content.text (content must be an object or absent).
  void setContentText(const std::string& text);
  void removeContent() { erase(page_fields::kContent); }
  void setSummary(const std::string& summary) { set(page_fields::kSummary, summary); }
  void setTags(Json tags) { set(page_fields::kTags, std::move(tags)); }
  void setRelated(Json related) { set(page_fields::kRelated, std::move(related)); }
  void setMergedFrom(Json records) { set(page_fields::kMergedFrom, std::move(records)); }
  void setMergedInto(Json records) { set(page_fields::kMergedInto, std::move(records)); }
  void setOutgoingRelations(Json relations) { set(page_fields::kOutgoingRelations, std::move(relations)); }
  void setUnresolvedRelations(Json relations) { set(page_fields::kUnresolvedRelations, std::move(relations)); }
  // A text, or null for "no group".
  void setGroupId(Json groupId) { set(page_fields::kGroupId, std::move(groupId)); }
  void setAnnotations(Json annotations) { set(page_fields::kAnnotations, std::move(annotations)); }
  void setLastRelationRecallAt(const std::string& at) { set(page_fields::kLastRelationRecallAt, at); }
  void setCreatedAt(const std::string& at) { set(page_fields::kCreatedAt, at); }
  void setUpdatedAt(const std::string& at) { set(page_fields::kUpdatedAt, at); }
  void setVersion(int version) { set(page_fields::kVersion, version); }
  void setDeletedAt(const std::string& at) { set(page_fields::kDeletedAt, at); }
  void removeDeletedAt() { erase(page_fields::kDeletedAt); }

  // The lists for appending; a field that is absent or not a list becomes [] first.
  Json& mergedFromForUpdate() { return listForUpdate(page_fields::kMergedFrom); }
  Json& mergedIntoForUpdate() { return listForUpdate(page_fields::kMergedInto); }
  Json& outgoingRelationsForUpdate() { return listForUpdate(page_fields::kOutgoingRelations); }
  Json& unresolvedRelationsForUpdate() { return listForUpdate(page_fields::kUnresolvedRelations); }
  Json& annotationsForUpdate() { return listForUpdate(page_fields::kAnnotations); }

  // Gives every field the page operations rely on a value of its type when it has none
  // (fields of the right type are left alone): id, slug, title → ""; the lists → [];
  // content → an empty body; groupId → null when absent; createdAt, updatedAt → `nowIso`;
  // version → 1. Missing fields are appended in that order.
  void fillMissingFields(const std::string& nowIso);
};

// An element of a record's `annotations`. The addAnnotation request uses the same field
// names, so the view reads it too.
class AnnotationView : public RecordView {
 public:
  explicit AnnotationView(const Json& annotation) : RecordView(annotation) {}

  std::string id() const { return text(kId); }
  // Json::value semantics (throw for an annotation that is not an object).
  Json kindOr(const Json& fallback) const { return valueOr(kKind, fallback); }
  Json textOr(const Json& fallback) const { return valueOr(kText, fallback); }
  const Json* sourcePageIdAsStored() const { return find(kSourcePageId); }
  std::optional<std::string> sourcePageId() const { return optionalText(kSourcePageId); }
  std::optional<std::string> sourcePageSlug() const { return optionalText(kSourcePageSlug); }
  std::optional<std::string> sourcePageTitle() const { return optionalText(kSourcePageTitle); }

 protected:
  static constexpr const char* kId = "id";
  static constexpr const char* kKind = "kind";
  static constexpr const char* kText = "text";
  static constexpr const char* kSourcePageId = "sourcePageId";
  static constexpr const char* kSourcePageSlug = "sourcePageSlug";
  static constexpr const char* kSourcePageTitle = "sourcePageTitle";
  static constexpr const char* kCreatedAt = "createdAt";
};

class Annotation : public AnnotationView, private RecordEditor {
 public:
  explicit Annotation(Json& annotation) : AnnotationView(annotation), RecordEditor(annotation) {}

  void setId(const std::string& id) { set(kId, id); }
  void setKind(Json kind) { set(kKind, std::move(kind)); }
  void setText(Json text) { set(kText, std::move(text)); }
  void setSourcePageId(const std::string& id) { set(kSourcePageId, id); }
  void setSourcePageSlug(const std::string& slug) { set(kSourcePageSlug, slug); }
  void setSourcePageTitle(const std::string& title) { set(kSourcePageTitle, title); }
  void setCreatedAt(const std::string& at) { set(kCreatedAt, at); }
};

}  // namespace tessaron::store
