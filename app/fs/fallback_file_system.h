#pragma once
#include "app/fs/file_system.h"
#include "app/fs/key_value_store.h"

namespace tessaron::fs {

// The file layer without a host: files live as entries of the key-value store.
// A file is the entry "__tessaron_fs__:" + path; each folder holding files has an
// index entry "__tessaron_fs__:!dir:" + folder with a JSON array of file names in
// order of first write. Folders themselves never exist. Storage errors are swallowed:
// reads yield nothing and writes are silently lost. Byte access is not available.
class FallbackFileSystem final : public FileSystem {
 public:
  explicit FallbackFileSystem(KeyValueStore& store) : store_(store) {}

  void ensureDir(const std::string& path) override;
  std::optional<std::string> readText(const std::string& path) override;
  void writeText(const std::string& path, const std::string& text) override;
  void remove(const std::string& path) override;
  void removeTree(const std::string& path) override;
  std::vector<std::string> listFiles(const std::string& path) override;
  void move(const std::string& from, const std::string& to) override;
  std::optional<FileStat> stat(const std::string& path) override;
  bool exists(const std::string& path) override;
  std::optional<std::vector<std::uint8_t>> readBytes(const std::string& path) override;
  void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) override;

 private:
  std::vector<std::string> readIndex(const std::string& folder);
  void writeIndex(const std::string& folder, const std::vector<std::string>& names);

  KeyValueStore& store_;
  std::mutex mutex_;  // index updates are read-modify-write
};

}  // namespace tessaron::fs
