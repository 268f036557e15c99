#pragma once
// Where the active library lives: a per-account default under the application data
// folder, or a custom folder from the settings' `libraryPath`. Resolved afresh on each
// call so a change takes effect at the next store operation. Thread-safe.
#include <mutex>
#include <optional>
#include <string>

#include "app/fs/key_value_store.h"

namespace tessaron::fs {

inline constexpr const char* kNoAccountLibrary = "/__tessaron_no_account__/library";
inline constexpr const char* kUninitializedLibrary = "/__tessaron_lib_uninitialized__";
// Where the in-memory fallback keeps its folders (nothing there is on a disk).
inline const std::string kInMemoryRoot = "/__tessaron_in_memory__";

class LibraryLocation {
 public:
  // `hostPresent` false selects the in-memory path forms used with the fallback store.
  LibraryLocation(KeyValueStore& kv, std::string appDataDir, bool hostPresent);

  const std::string& appDataDir() const { return appDataDir_; }
  bool hostPresent() const { return hostPresent_; }

  void setCurrentAccountId(std::optional<std::string> accountId);
  std::optional<std::string> currentAccountId() const;

  // A library chosen on the command line: acts as the custom `libraryPath` without a
  // signed-in account and is never written to the settings.
  void setLibraryOverride(std::optional<std::string> path);

  // The settings' `libraryPath` (override first, then the signed-in account's record).
  std::optional<std::string> libraryPathSetting() const;
  // Stores `libraryPath` in the signed-in account's settings record (or the override
  // when one is active). Without either, nothing is stored.
  void setLibraryPathSetting(const std::optional<std::string>& path);

  std::string resolveDefaultLibraryPath() const;
  std::string getDefaultLibraryPath() const;
  std::string getAccountLibraryPath(const std::string& userId) const;
  std::string getLegacyLibraryPath() const;
  std::string getActiveLibraryPath() const;

  void initCachedLibraryPath();
  std::string getCachedLibraryPath() const;

 private:
  KeyValueStore& kv_;
  std::string appDataDir_;
  bool hostPresent_;
  mutable std::mutex mutex_;
  std::optional<std::string> accountId_;
  std::optional<std::string> override_;
  std::string cached_ = kUninitializedLibrary;
};

// Removes trailing "/", then appends "/library" unless the path already ends with it.
std::string normalizeToLibraryPath(const std::string& path);

}  // namespace tessaron::fs
