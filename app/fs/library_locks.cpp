#include "app/fs/library_locks.h"

namespace tessaron::fs {

// Entries are never erased, so the returned mutex stays valid; it is locked after releasing
// mutex_, so waiting on one library does not stall lookups for others.
std::unique_lock<std::recursive_mutex> LibraryLocks::lock(const std::string& libraryPath) {
  std::recursive_mutex* m = nullptr;
  {
    std::lock_guard guard(mutex_);
    auto& slot = locks_[libraryPath];
    if (!slot) slot = std::make_unique<std::recursive_mutex>();
    m = slot.get();
  }
  return std::unique_lock<std::recursive_mutex>(*m);
}

}  // namespace tessaron::fs
