/*
 * Implements the key-value store over a sorted map, with every call serialized by one mutex.
 */
#include "app/fs/key_value_store.h"

namespace tessaron::fs {

std::optional<std::string> MemoryKeyValueStore::get(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void MemoryKeyValueStore::set(const std::string& key, const std::string& value) {
  std::lock_guard lock(mutex_);
  entries_[key] = value;
}

void MemoryKeyValueStore::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  entries_.erase(key);
}

std::vector<std::string> MemoryKeyValueStore::keysWithPrefix(const std::string& prefix) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  // Keys sharing a prefix are contiguous in the sorted map, so the scan starts at the first key
  // not below the prefix and stops at the first key that does not start with it.
  for (auto it = entries_.lower_bound(prefix); it != entries_.end() && it->first.rfind(prefix, 0) == 0; ++it)
    out.push_back(it->first);
  return out;
}

}  // namespace tessaron::fs
