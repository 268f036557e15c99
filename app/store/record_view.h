#pragma once
// The common ground of the record views: typed access to named fields of a JSON record
// held by reference. The record views (page, relations, manifest, groups, tombstones,
// the model's page reply) build on it so that every field name is spelled once, in the
// file of its record.
//
// A view never copies or reorders its record: a setter assigns one field in place (a
// field that was absent is appended), so a record read from a file and written back
// keeps its unknown fields and their order. Views hold a reference and must not outlive
// the record. Reading never throws, except where a getter says it behaves like
// Json::value (which throws for a record that is not an object, or for a value that does
// not convert).
#include <optional>
#include <string>

#include "app/core/json.h"

namespace tessaron::store {

// A text field of a record, or "" when absent or not text (also when `record` is not an
// object).
std::string textField(const Json& record, const char* field);
// A list field, or an empty list when absent or not a list.
const Json& listField(const Json& record, const char* field);

// The stored value, or `fallback` when the field is absent (nullptr = absent).
Json storedOr(const Json* stored, Json fallback);

class RecordView {
 public:
  explicit RecordView(const Json& record) : record_(record) {}
  const Json& json() const { return record_; }

 protected:
  // The field's value, or nullptr when absent or when the record is not an object.
  const Json* find(const char* field) const;
  bool has(const char* field) const { return find(field) != nullptr; }
  // Present and not null.
  bool hasNonNull(const char* field) const;
  bool isText(const char* field) const;
  bool isList(const char* field) const;
  std::string text(const char* field) const { return textField(record_, field); }
  // The text, or nullopt when absent or not text.
  std::optional<std::string> optionalText(const char* field) const;
  const Json& list(const char* field) const { return listField(record_, field); }
  // The number, or nullopt when absent or not a number.
  std::optional<double> number(const char* field) const;
  // Json::value(field, fallback): the stored value or the fallback; throws for a record
  // that is not an object.
  Json valueOr(const char* field, const Json& fallback) const { return record_.value(field, fallback); }

 private:
  const Json& record_;
};

// The outer object of a file that holds one versioned list, {schemaVersion, <list>}
// (groups.json, tombstones.json).
class VersionedListFileView : public RecordView {
 public:
  VersionedListFileView(const Json& file, const char* listField) : RecordView(file), listField_(listField) {}

  // The stored values, nullptr when absent.
  const Json* schemaVersionAsStored() const { return find(kSchemaVersionField); }
  const Json* listAsStored() const { return find(listField_); }

  // {schemaVersion, <listField>: list}.
  static Json make(int schemaVersion, const char* listField, const Json& list);

 private:
  static constexpr const char* kSchemaVersionField = "schemaVersion";
  const char* listField_;
};

// The writing half: a view over a record it may change.
class RecordEditor {
 public:
  explicit RecordEditor(Json& record) : record_(record) {}

 protected:
  void set(const char* field, Json value) { record_[field] = std::move(value); }
  void erase(const char* field);
  // The field's list for appending: a field that is absent or not a list becomes an
  // empty list first (in its place, or appended when absent).
  Json& listForUpdate(const char* field);
  Json& record() { return record_; }

 private:
  Json& record_;
};

}  // namespace tessaron::store
