#pragma once
// Text lists read from JSON: records and arguments hold lists of strings (tags, page
// types, anchors) that outside input may fill with anything.
#include <string>
#include <vector>

#include "app/core/json.h"

namespace tessaron {

// The text items of a JSON array, in order; other items, and a value that is not an
// array, give nothing.
inline std::vector<std::string> textItems(const Json& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const auto& item : list)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

// The text items of `object[field]`; nothing when the object or the field is missing.
inline std::vector<std::string> textItems(const Json& object, const char* field) {
  return object.is_object() && object.contains(field) ? textItems(object[field]) : std::vector<std::string>{};
}

}  // namespace tessaron
