/*
 * Implements the shared field readers and the editor's structural edits over the library's Json
 * records. Each reader first checks that the record is an object and that the field has the
 * expected type, so a wrong type or a non-object record reads as absent instead of throwing. The
 * editor's edits change one field in place and leave every other field, and its position, alone.
 */
#include "app/store/record_view.h"

namespace tessaron::store {

std::string textField(const Json& record, const char* field) {
  if (!record.is_object()) return {};
  auto it = record.find(field);
  if (it == record.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

const Json& listField(const Json& record, const char* field) {
  // A function-local static gives every miss the same empty array, so a reference can be returned
  // without allocating; it lives for the whole program and is const, so callers cannot fill it.
  static const Json empty = Json::array();
  if (!record.is_object()) return empty;
  auto it = record.find(field);
  if (it == record.end() || !it->is_array()) return empty;
  return *it;
}

// The stored value is copied and the fallback is moved out, so a large fallback costs nothing when
// the field is present.
Json storedOr(const Json* stored, Json fallback) { return stored ? *stored : std::move(fallback); }

const Json* RecordView::find(const char* field) const {
  if (!record_.is_object()) return nullptr;
  auto it = record_.find(field);
  return it == record_.end() ? nullptr : &*it;
}

bool RecordView::hasNonNull(const char* field) const {
  const Json* v = find(field);
  return v && !v->is_null();
}

bool RecordView::isText(const char* field) const {
  const Json* v = find(field);
  return v && v->is_string();
}

bool RecordView::isList(const char* field) const {
  const Json* v = find(field);
  return v && v->is_array();
}

std::optional<std::string> RecordView::optionalText(const char* field) const {
  const Json* v = find(field);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<double> RecordView::number(const char* field) const {
  const Json* v = find(field);
  if (!v || !v->is_number()) return std::nullopt;
  // get<double> also converts stored integers, so a version of 8 reads as 8.0.
  return v->get<double>();
}

Json VersionedListFileView::make(int schemaVersion, const char* listField, const Json& list) {
  return Json{{kSchemaVersionField, schemaVersion}, {listField, list}};
}

void RecordEditor::erase(const char* field) {
  // Json::erase by key throws on a non-object, so the guard turns that case into a no-op.
  if (record_.is_object()) record_.erase(field);
}

Json& RecordEditor::listForUpdate(const char* field) {
  // operator[] inserts null for an absent field, appended after the others; a present field of
  // another type, such as the text "none", is replaced by an empty array where it stands.
  Json& value = record_[field];
  if (!value.is_array()) value = Json::array();
  return value;
}

}  // namespace tessaron::store
