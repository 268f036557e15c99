#pragma once
// The few page fields the link helpers look at, read from page summaries or records.
#include <string>
#include <vector>

#include "app/core/json.h"

namespace tessaron::content {

struct PageRef {
  std::string id;
  std::string slug;
  std::string title;
  std::vector<std::string> tags;
};

// Reads id, slug, title and tags; missing or mistyped fields are empty. Never throws.
PageRef pageRefFromJson(const Json& page);
// Each element of an array through pageRefFromJson; a non-array gives an empty list.
std::vector<PageRef> pageRefsFromJson(const Json& pages);

}  // namespace tessaron::content
