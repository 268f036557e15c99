#pragma once
// The file layer every library operation goes through. Paths are absolute strings
// with "/" separators. Two back ends: the disk (DiskFileSystem) and a fallback kept in
// the key-value store (FallbackFileSystem), used when no host is present.
//
// Contract shared by both back ends:
// - readText of a missing file, listFiles of a missing folder, exists of a missing
//   path and remove/removeTree of a missing path are normal (nullopt, {}, false, no-op).
// - The disk back end reports every other failure by throwing api::CommandError
//   ("Error") with the system's message; the fallback never throws.
// Implementations are safe to call from several threads.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaron::fs {

struct FileStat {
  std::uint64_t size = 0;
  bool isFile = false;
  // Modification time in nanoseconds (0 when unknown); caches validate by size+mtime.
  std::int64_t mtimeNs = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual void ensureDir(const std::string& path) = 0;
  virtual std::optional<std::string> readText(const std::string& path) = 0;
  // Replaces the whole file; creates missing parent folders.
  virtual void writeText(const std::string& path, const std::string& text) = 0;
  virtual void remove(const std::string& path) = 0;
  virtual void removeTree(const std::string& path) = 0;
  // Names directly inside the folder (files and folders), empty names dropped.
  virtual std::vector<std::string> listFiles(const std::string& path) = 0;
  virtual void move(const std::string& from, const std::string& to) = 0;
  virtual std::optional<FileStat> stat(const std::string& path) = 0;
  virtual bool exists(const std::string& path) = 0;

  // Byte access for media. The fallback has none and throws.
  virtual std::optional<std::vector<std::uint8_t>> readBytes(const std::string& path) = 0;
  virtual void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) = 0;
};

// Text before the last "/"; a path with no "/" after its first character is its own parent.
std::string parentDir(const std::string& path);
// Joins segments with single "/" separators.
std::string joinPath(const std::string& a, const std::string& b);

}  // namespace tessaron::fs
