#pragma once
// The file layer as callers see it: every path is checked against the file-access scope
// before the operation reaches the file system underneath (reads need read access,
// everything that changes the disk needs write access, a move both ends). Refusals throw
// core::CommandError {name:"Forbidden", status:403} and touch nothing.
#include "app/fs/file_scope.h"
#include "app/fs/forwarding_file_system.h"

namespace tessaron::fs {

class ScopedFileSystem final : public ForwardingFileSystem {
 public:
  ScopedFileSystem(FileSystem& inner, const FileScope& scope) : ForwardingFileSystem(inner), scope_(scope) {}

  void ensureDir(const std::string& p) override { ForwardingFileSystem::ensureDir(writable(p)); }
  std::optional<std::string> readText(const std::string& p) override { return ForwardingFileSystem::readText(readable(p)); }
  void writeText(const std::string& p, const std::string& t) override { ForwardingFileSystem::writeText(writable(p), t); }
  void remove(const std::string& p) override { ForwardingFileSystem::remove(writable(p)); }
  void removeTree(const std::string& p) override { ForwardingFileSystem::removeTree(writable(p)); }
  std::vector<std::string> listFiles(const std::string& p) override { return ForwardingFileSystem::listFiles(readable(p)); }
  void move(const std::string& from, const std::string& to) override {
    ForwardingFileSystem::move(writable(from), writable(to));
  }
  std::optional<FileStat> stat(const std::string& p) override { return ForwardingFileSystem::stat(readable(p)); }
  bool exists(const std::string& p) override { return ForwardingFileSystem::exists(readable(p)); }
  std::unique_ptr<FolderWatch> watchFolder(const std::string& p) override {
    return ForwardingFileSystem::watchFolder(readable(p));
  }
  std::size_t sweepInterruptedWrites(const std::string& p) override {
    return ForwardingFileSystem::sweepInterruptedWrites(writable(p));
  }
  std::optional<std::vector<std::uint8_t>> readBytes(const std::string& p) override {
    return ForwardingFileSystem::readBytes(readable(p));
  }
  void writeBytes(const std::string& p, const std::vector<std::uint8_t>& b) override {
    ForwardingFileSystem::writeBytes(writable(p), b);
  }

 private:
  const std::string& readable(const std::string& p) const {
    scope_.require(p, FileScope::Access::Read);
    return p;
  }
  const std::string& writable(const std::string& p) const {
    scope_.require(p, FileScope::Access::Write);
    return p;
  }
  const FileScope& scope_;
};

}  // namespace tessaron::fs
