#pragma once
// A hash for maps keyed by std::string that are looked up by std::string_view as well
// (with std::equal_to<>), so a lookup builds no string.
#include <cstddef>
#include <functional>
#include <string_view>

namespace tessaron::text {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

}  // namespace tessaron::text
