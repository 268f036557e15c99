/*
 * Indexes cached pages in a multimap keyed by one string field, chosen at construction.
 */
#include "app/store/page_key_index.h"

namespace tessaron::store {

void PageKeyIndex::add(const CachedPage& page) {
  if (indexed(page)) pages_.emplace(page.*field_, &page);
}

void PageKeyIndex::remove(const CachedPage& page) {
  if (!indexed(page)) return;
  // Several pages can share a value, so removal erases only the entry pointing at this page,
  // matched by address.
  auto [it, end] = pages_.equal_range(page.*field_);
  for (; it != end; ++it) {
    if (it->second == &page) {
      pages_.erase(it);
      return;
    }
  }
}

std::vector<const CachedPage*> PageKeyIndex::find(std::string_view value) const {
  std::vector<const CachedPage*> out;
  auto [it, end] = pages_.equal_range(value);
  for (; it != end; ++it) out.push_back(it->second);
  return out;
}

}  // namespace tessaron::store
