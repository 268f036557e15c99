#pragma once
// Where an export writes: a folder the user chose (or the folder of the file the user
// chose), written below by relative paths only. Files are written whole (a temporary
// file renamed into place), so an export cut short leaves whole files or none; they are
// not flushed one by one, because an export is a copy of data the library keeps.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::media {

class ExportTarget {
 public:
  // `root` must exist or be creatable.
  explicit ExportTarget(std::string root);

  const std::string& root() const { return root_; }

  // `relative` uses "/" separators; a path that is absolute, empty, or has an empty,
  // "." or ".." component is refused (core::CommandError) — nothing is written above
  // the root. Missing folders are created.
  void writeText(std::string_view relative, std::string_view text);
  void writeBytes(std::string_view relative, const std::vector<std::uint8_t>& bytes);
  // Copies the file at the absolute `source` (the kernel copies the bytes).
  void copyFile(const std::string& source, std::string_view relative);

 private:
  std::string prepare(std::string_view relative);
  void writeWhole(const std::string& path, const char* data, std::size_t size);

  std::string root_;
  std::set<std::string> madeFolders_;
};

}  // namespace tessaron::media
