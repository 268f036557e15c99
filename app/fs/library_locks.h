#pragma once
// One lock per library folder. Every read-modify-write sequence on library files holds
// the lock of its library, so two operations never interleave and lose a change.
// Recursive, because store operations call each other (a merge updates pages).
// Model and network calls must be made without holding it.
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tessaron::fs {

class LibraryLocks {
 public:
  // Blocks until the calling thread holds the lock of `libraryPath`.
  std::unique_lock<std::recursive_mutex> lock(const std::string& libraryPath);

 private:
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<std::recursive_mutex>> locks_;
};

}  // namespace tessaron::fs
