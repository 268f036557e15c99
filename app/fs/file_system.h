#pragma once
// The file layer every library operation goes through. Paths are absolute strings
// with "/" separators. Two back ends: the disk (DiskFileSystem) and a fallback kept in
// the key-value store (FallbackFileSystem), used when no host is present.
//
// Contract shared by both back ends:
// - readText of a missing file, listFiles of a missing folder, exists of a missing
//   path and remove/removeTree of a missing path are normal (nullopt, {}, false, no-op).
// - The disk back end reports every other failure by throwing core::CommandError
//   ("Error") with the system's message; the fallback never throws.
// Implementations are safe to call from several threads.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaron::fs {

struct FileStat {
  std::uint64_t size = 0;
  bool isFile = false;
  bool isDirectory = false;
  // Modification time in nanoseconds (0 when unknown); caches validate by size+mtime.
  std::int64_t mtimeNs = 0;
};

// Changes inside one folder, reported by the back end as they happen, so a cache of the
// folder's files can stay current without checking every file on every call.
class FolderWatch {
 public:
  struct Changes {
    // Some changes may have been missed (too many at once, or the folder itself was
    // removed, moved or replaced). The watch is then finished: every later poll says
    // the same, and the caller must check everything and open a new watch.
    bool lost = false;
    // Names directly inside the folder that were created, written, removed, renamed or
    // had their attributes changed since the previous poll; each name once.
    std::vector<std::string> names;
  };
  virtual ~FolderWatch() = default;
  // Never blocks.
  virtual Changes poll() = 0;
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
  // A watch reporting every later change inside the existing folder `path`, or nullptr
  // when this back end cannot promise that (no such folder, a network file system whose
  // other clients' writes go unreported, no kernel support, resource limits).
  virtual std::unique_ptr<FolderWatch> watchFolder(const std::string& path) {
    (void)path;
    return nullptr;
  }

  // Removes the temporary files an interrupted durable write left directly inside
  // `folder` (the writer was killed between creating and renaming them); returns how
  // many. Files of a write still in progress are left alone. Back ends without such
  // files do nothing.
  virtual std::size_t sweepInterruptedWrites(const std::string& folder) {
    (void)folder;
    return 0;
  }

  // Byte access for media. The fallback has none and throws.
  virtual std::optional<std::vector<std::uint8_t>> readBytes(const std::string& path) = 0;
  virtual void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) = 0;
};

// Text before the last "/"; a path with no "/" after its first character is its own parent.
std::string parentDir(const std::string& path);
// Joins segments with single "/" separators.
std::string joinPath(const std::string& a, const std::string& b);
// The path without its trailing "/" characters, so two spellings of a folder compare equal.
std::string withoutTrailingSlashes(std::string path);

}  // namespace tessaron::fs
