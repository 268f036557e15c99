#pragma once
// A file system that passes every call to another one. Derive from it to change one or two
// operations (a watch switched off, timed writes) and keep the rest as they are.
#include "app/fs/file_system.h"

namespace tessaron::fs {

class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  void ensureDir(const std::string& p) override { inner_.ensureDir(p); }
  std::optional<std::string> readText(const std::string& p) override { return inner_.readText(p); }
  void writeText(const std::string& p, const std::string& t) override { inner_.writeText(p, t); }
  void remove(const std::string& p) override { inner_.remove(p); }
  void removeTree(const std::string& p) override { inner_.removeTree(p); }
  std::vector<std::string> listFiles(const std::string& p) override { return inner_.listFiles(p); }
  void move(const std::string& from, const std::string& to) override { inner_.move(from, to); }
  std::optional<FileStat> stat(const std::string& p) override { return inner_.stat(p); }
  bool exists(const std::string& p) override { return inner_.exists(p); }
  std::unique_ptr<FolderWatch> watchFolder(const std::string& p) override { return inner_.watchFolder(p); }
  std::size_t sweepInterruptedWrites(const std::string& p) override { return inner_.sweepInterruptedWrites(p); }
  std::optional<std::vector<std::uint8_t>> readBytes(const std::string& p) override { return inner_.readBytes(p); }
  void writeBytes(const std::string& p, const std::vector<std::uint8_t>& b) override { inner_.writeBytes(p, b); }

 private:
  FileSystem& inner_;
};

}  // namespace tessaron::fs
