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

// The whole file: {schemaVersion: 1, tombstones: [tombstones sorted by id]}, read and
// written through VersionedListFileView.
namespace tombstones_file {
inline constexpr int kSchemaVersion = 1;
inline constexpr const char* kList = "tombstones";
}  // namespace tombstones_file

}  // namespace tessaron::store
