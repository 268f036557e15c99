#pragma once
// The cached pages of one folder by one of their text fields (id or slug), for lookups
// that would otherwise visit every page. Holds pointers to pages the folder cache keeps
// alive; the cache adds and removes pages as it replaces them.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/store/cached_page.h"

namespace tessaron::store {

enum class PageKey { kId, kSlug };

class PageKeyIndex {
 public:
  explicit PageKeyIndex(PageKey key) : field_(key == PageKey::kId ? &CachedPage::id : &CachedPage::slug) {}

  // Only parsed pages with a non-empty value are indexed; others are ignored.
  void add(const CachedPage& page);
  void remove(const CachedPage& page);

  // The indexed pages whose field equals `value`, in no particular order.
  std::vector<const CachedPage*> find(std::string_view value) const;

 private:
  bool indexed(const CachedPage& page) const { return page.parsed && !(page.*field_).empty(); }

  std::string_view CachedPage::*field_;
  // Keys view the field of the page they map to.
  std::unordered_multimap<std::string_view, const CachedPage*> pages_;
};

}  // namespace tessaron::store
