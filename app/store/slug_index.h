#pragma once
// The slugs of one folder's cached pages, for answering "is this slug taken?" without
// looking at every page. Holds pointers to pages the folder cache keeps alive; the cache
// adds and removes pages as it replaces them.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/store/cached_page.h"

namespace tessaron::store {

class SlugIndex {
 public:
  // Only parsed pages with a non-empty text slug are indexed; others are ignored.
  void add(const CachedPage& page);
  void remove(const CachedPage& page);

  // Some indexed page has `slug`, not counting the page with the text id `ignoreId`.
  bool taken(std::string_view slug, const std::optional<std::string>& ignoreId) const;

 private:
  static bool indexed(const CachedPage& page) { return page.parsed && !page.slug.empty(); }
  // Keys view the slug of the first page of their list (re-pointed when it leaves).
  std::unordered_map<std::string_view, std::vector<const CachedPage*>> bySlug_;
};

}  // namespace tessaron::store
