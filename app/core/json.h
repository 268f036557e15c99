#pragma once
// The JSON value type used across the core. Insertion-ordered, so records keep the
// field order they were read with and unknown fields survive rewrites in place.
#include <nlohmann/json.hpp>

namespace tessaron {
using Json = nlohmann::ordered_json;
}  // namespace tessaron
