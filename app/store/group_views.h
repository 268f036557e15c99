#pragma once
// groups.json and its group records: the one place that spells their field names (see
// record_view.h).
#include <optional>
#include <string>

#include "app/core/json.h"
#include "app/store/record_view.h"

namespace tessaron::store {

class GroupRecordView : public RecordView {
 public:
  explicit GroupRecordView(const Json& group) : RecordView(group) {}

  std::string id() const { return text(kId); }
  std::string name() const { return text(kName); }
  // The parent's id when it is a text (null, absent and other types: a root).
  std::optional<std::string> parentId() const { return optionalText(kParentId); }
  bool hasParentId() const { return has(kParentId); }
  // Absent or null: stored as a root.
  bool parentIdIsNull() const { return !hasNonNull(kParentId); }
  // 0 when absent or not a number.
  double order() const { return number(kOrder).value_or(0.0); }

 protected:
  static constexpr const char* kId = "id";
  static constexpr const char* kName = "name";
  static constexpr const char* kParentId = "parentId";
  static constexpr const char* kOrder = "order";
  static constexpr const char* kCreatedAt = "createdAt";
  static constexpr const char* kUpdatedAt = "updatedAt";
};

class GroupRecord : public GroupRecordView, private RecordEditor {
 public:
  explicit GroupRecord(Json& group) : GroupRecordView(group), RecordEditor(group) {}

  void setId(const std::string& id) { set(kId, id); }
  void setName(const std::string& name) { set(kName, name); }
  // A text, or null for a root.
  void setParentId(Json parentId) { set(kParentId, std::move(parentId)); }
  // Stored as given (a number).
  void setOrder(Json order) { set(kOrder, std::move(order)); }
  void setCreatedAt(const std::string& at) { set(kCreatedAt, at); }
  void setUpdatedAt(const std::string& at) { set(kUpdatedAt, at); }
};

// The whole file: {schemaVersion: 1, groups: [group records]}, read and written through
// VersionedListFileView.
namespace groups_file {
inline constexpr int kSchemaVersion = 1;
inline constexpr const char* kList = "groups";
}  // namespace groups_file

}  // namespace tessaron::store
