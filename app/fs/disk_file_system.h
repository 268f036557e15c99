#pragma once
#include "app/fs/file_system.h"

namespace tessaron::fs {

// The real disk. Writes are durable: the text goes to a temporary file in the same
// folder ("<name>.tmp-<pid>-<n>"), is flushed to the device, renamed over the target,
// and the folder is flushed so the rename itself survives a power cut. A crash never
// leaves a half-written file; at worst a temporary file, which sweepInterruptedWrites
// removes. Paths under the "/__tessaron_" sentinel roots (used when
// no account is signed in) are refused for writing.
class DiskFileSystem final : public FileSystem {
 public:
  void ensureDir(const std::string& path) override;
  std::optional<std::string> readText(const std::string& path) override;
  void writeText(const std::string& path, const std::string& text) override;
  void remove(const std::string& path) override;
  void removeTree(const std::string& path) override;
  std::vector<std::string> listFiles(const std::string& path) override;
  void move(const std::string& from, const std::string& to) override;
  std::optional<FileStat> stat(const std::string& path) override;
  bool exists(const std::string& path) override;
  // Kernel change notification on local file systems (Linux); nullptr elsewhere.
  std::unique_ptr<FolderWatch> watchFolder(const std::string& path) override;
  std::size_t sweepInterruptedWrites(const std::string& folder) override;
  std::optional<std::vector<std::uint8_t>> readBytes(const std::string& path) override;
  void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) override;

 private:
  void writeDurably(const std::string& path, const char* data, std::size_t size);
};

}  // namespace tessaron::fs
