/*
 * Wraps a manifest Json in typed access. ManifestView gives read-only getters with defaults for
 * missing or mistyped fields, and Manifest adds setters for the same fields. Both classes share
 * the protected field-name constants, so a value written by a setter is read back by the matching
 * getter.
 */
#pragma once
// The library manifest (manifest.json): the one place that spells its field names (see
// record_view.h).
#include <cstdint>
#include <optional>
#include <string>

#include "app/core/json.h"
#include "app/store/record_view.h"

namespace tessaron::store {

class ManifestView : public RecordView {
 public:
  explicit ManifestView(const Json& manifest) : RecordView(manifest) {}

  // The stored schemaVersion when it is a number.
  std::optional<double> schemaVersion() const { return number(kSchemaVersion); }
  // Counters: 0 when absent or not a number; a fractional value is cut to its integer.
  std::int64_t pageCount() const { return counter(kPageCount); }
  std::int64_t trashCount() const { return counter(kTrashCount); }
  std::int64_t groupCount() const { return counter(kGroupCount); }
  std::int64_t relationCount() const { return counter(kRelationCount); }
  // trashOldestAt when it is a text.
  std::optional<std::string> trashOldestAt() const { return optionalText(kTrashOldestAt); }

 protected:
  // Protected so that Manifest's setters use the same names as the getters.
  static constexpr const char* kSchemaVersion = "schemaVersion";
  static constexpr const char* kLibraryId = "libraryId";
  static constexpr const char* kUserId = "userId";
  static constexpr const char* kCreatedAt = "createdAt";
  static constexpr const char* kUpdatedAt = "updatedAt";
  static constexpr const char* kPageCount = "pageCount";
  static constexpr const char* kTrashCount = "trashCount";
  static constexpr const char* kGroupCount = "groupCount";
  static constexpr const char* kRelationCount = "relationCount";
  static constexpr const char* kTrashOldestAt = "trashOldestAt";

 private:
  std::int64_t counter(const char* field) const;
};

// Passes the one Json to both bases; RecordEditor is inherited privately, so callers can change
// fields only through the named setters below.
class Manifest : public ManifestView, private RecordEditor {
 public:
  explicit Manifest(Json& manifest) : ManifestView(manifest), RecordEditor(manifest) {}

  // Stored as an int while schemaVersion() reads a double; loadManifest compares that with
  // kManifestSchemaVersion, and 2 matches 2.0.
  void setSchemaVersion(int version) { set(kSchemaVersion, version); }
  void setLibraryId(const std::string& id) { set(kLibraryId, id); }
  void setUserId(const std::string& id) { set(kUserId, id); }
  void setCreatedAt(const std::string& at) { set(kCreatedAt, at); }
  void setUpdatedAt(const std::string& at) { set(kUpdatedAt, at); }
  void setPageCount(std::int64_t n) { set(kPageCount, n); }
  void setTrashCount(std::int64_t n) { set(kTrashCount, n); }
  void setGroupCount(std::int64_t n) { set(kGroupCount, n); }
  void setRelationCount(std::int64_t n) { set(kRelationCount, n); }
  void setTrashOldestAt(const std::string& at) { set(kTrashOldestAt, at); }
  // bumpManifest calls this when a trash delta empties the trash without a new trashOldestAt.
  void removeTrashOldestAt() { erase(kTrashOldestAt); }
};

}  // namespace tessaron::store
