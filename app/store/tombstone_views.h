#pragma once
// tombstones.json and its entries: the one place that spells their field names (see
// record_view.h).
#include <string>

#include "app/core/json.h"
#include "app/store/record_view.h"

namespace tessaron::store {

// {id, kind: "page" | "group", deletedAt}.
class TombstoneView : public RecordView {
 public:
  explicit TombstoneView(const Json& tombstone) : RecordView(tombstone) {}

  std::string id() const { return text(kId); }
  std::string deletedAt() const { return text(kDeletedAt); }
  // A well-formed entry: an object with a text id and a text deletedAt.
  bool isWellFormed() const { return json().is_object() && isText(kId) && isText(kDeletedAt); }
  // Json::value(field, null) (throws for an entry that is not an object).
  Json kindOrNull() const { return valueOr(kKind, nullptr); }
  Json deletedAtOrNull() const { return valueOr(kDeletedAt, nullptr); }

  static Json make(const std::string& id, const std::string& kind, const std::string& deletedAt);

 private:
  static constexpr const char* kId = "id";
  static constexpr const char* kKind = "kind";
  static constexpr const char* kDeletedAt = "deletedAt";
};

// The whole file: {schemaVersion, tombstones}.
class TombstonesFileView : public RecordView {
 public:
  static constexpr int kSchemaVersion = 1;

  explicit TombstonesFileView(const Json& file) : RecordView(file) {}

  // The stored values, nullptr when absent.
  const Json* schemaVersionAsStored() const { return find(kSchemaVersionField); }
  const Json* tombstonesAsStored() const { return find(kTombstonesField); }

  // {schemaVersion: 1, tombstones}.
  static Json make(const Json& tombstones);

 private:
  static constexpr const char* kSchemaVersionField = "schemaVersion";
  static constexpr const char* kTombstonesField = "tombstones";
};

}  // namespace tessaron::store
