#pragma once
// The items one after another with `separator` between them.
#include <string>
#include <vector>

namespace tessaron::text {

inline std::string join(const std::vector<std::string>& items, const char* separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += separator;
    out += items[i];
  }
  return out;
}

}  // namespace tessaron::text
