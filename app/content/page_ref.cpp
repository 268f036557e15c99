/*
 * Builds PageRef values from loosely typed JSON: it reads only string fields, and any wrong shape
 * gives an empty value instead of an error.
 */
#include "app/content/page_ref.h"

namespace tessaron::content {

namespace {

// A missing key and a non-string value both give "", so callers cannot tell them apart.
std::string stringOf(const Json& page, const char* key) {
  auto it = page.find(key);
  return (it != page.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

}  // namespace

PageRef pageRefFromJson(const Json& page) {
  PageRef ref;
  if (!page.is_object()) return ref;
  ref.id = stringOf(page, "id");
  ref.slug = stringOf(page, "slug");
  ref.title = stringOf(page, "title");
  auto tags = page.find("tags");
  if (tags != page.end() && tags->is_array()) {
    for (const Json& t : *tags) {
      // Non-string elements are dropped, so the list may be shorter than the JSON array.
      if (t.is_string()) ref.tags.push_back(t.get<std::string>());
    }
  }
  return ref;
}

std::vector<PageRef> pageRefsFromJson(const Json& pages) {
  std::vector<PageRef> out;
  if (!pages.is_array()) return out;
  out.reserve(pages.size());
  // A non-object element still adds an empty PageRef, so the output indices match the input array.
  for (const Json& p : pages) out.push_back(pageRefFromJson(p));
  return out;
}

}  // namespace tessaron::content
