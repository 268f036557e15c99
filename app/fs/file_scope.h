#pragma once
// Which paths a caller may name: everything the page's scripts, a browser tab or a
// script at the command line hands to a command goes through this check. The scope is
// the application data folder, the active library (wherever it lives), the
// application's config and cache folders for reading, and what the user picked in a
// native dialog during this run. Paths are compared after resolving "." and ".." and
// symbolic links, so neither can lead out of a root.
//
// Thread-safe: commands check and grant from worker threads.
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/shape.h"

namespace tessaron::fs {

struct ScopeRoots {
  // Everything below these may be read and written, opened and served.
  std::vector<std::filesystem::path> readWrite;
  // Everything below these may additionally be read.
  std::vector<std::filesystem::path> readOnly;
};

class FileScope {
 public:
  using Access = core::PathAccess;

  // `activeLibrary` answers the library folder in use at the moment of each check.
  FileScope(ScopeRoots roots, std::function<std::string()> activeLibrary);

  bool allows(const std::string& path, Access access) const;
  // Throws core::CommandError {name:"Forbidden", status:403} when refused.
  void require(const std::string& path, Access access) const;

  // A picked file, or a picked folder (with everything below it when `recursive`),
  // may be read, written and served until the process ends.
  void grantFile(const std::string& path);
  void grantFolder(const std::string& path, bool recursive);

 private:
  struct Grant {
    std::filesystem::path path;
    bool recursive;
  };
  ScopeRoots roots_;
  std::function<std::string()> activeLibrary_;
  mutable std::mutex mutex_;
  std::vector<Grant> grants_;
};

// The fixed roots for an application data folder: that folder for reading and writing;
// the application's config and cache folders ($XDG_CONFIG_HOME, $XDG_CACHE_HOME or their
// defaults below the home folder, each + "/" + the application identifier) for reading.
ScopeRoots defaultScopeRoots(const std::string& appDataDir);

}  // namespace tessaron::fs
