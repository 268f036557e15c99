#pragma once
// Which paths the interface may touch through the host's file operations. The fixed
// roots come from the platform's per-user folders; files and folders the user picks in a
// native dialog join the scope until the process ends. Paths are compared after
// resolving ".." and symbolic links, so neither can lead out of a root.
//
// Thread-safe: commands check and grant from worker threads.
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace tessaron::host {

struct ScopeRoots {
  // Everything below these may be read and written.
  std::vector<std::filesystem::path> readWrite;
  // Everything below these may additionally be read (config, cache, log folders).
  std::vector<std::filesystem::path> readOnly;
  // Files below these may be opened with the system and served to the web view.
  std::vector<std::filesystem::path> openAndServe;
};

class FileScope {
 public:
  enum class Access { Read, Write, Open, Serve };

  explicit FileScope(ScopeRoots roots);

  bool allows(const std::string& path, Access access) const;
  // Throws std::runtime_error("path not allowed by the file scope: <path>") when refused.
  void require(const std::string& path, Access access) const;

  // A picked file, or a picked folder (with everything below it when `recursive`),
  // becomes readable and writable, and servable to the web view.
  void grantFile(const std::string& path);
  void grantFolder(const std::string& path, bool recursive);

 private:
  struct Grant {
    std::filesystem::path path;
    bool recursive;
  };
  ScopeRoots roots_;
  mutable std::mutex mutex_;
  std::vector<Grant> grants_;
};

// The fixed roots for an application data folder: that folder (also the local-data
// folder on this platform), the user's Documents, Desktop and Downloads folders, and
// the application's config, cache and log folders for reading.
ScopeRoots defaultScopeRoots(const std::string& appDataDir);

}  // namespace tessaron::host
