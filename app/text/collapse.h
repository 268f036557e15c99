#pragma once
// Collapsing runs of white space in UTF-8 text.
#include <string>
#include <string_view>

namespace tessaron::text {

// Every run of white space (isWhiteSpace) becomes one space; nothing is trimmed.
std::string collapseWhitespace(std::string_view s);

// Every run of spaces and tabs becomes one space; other white space stays.
std::string collapseSpacesTabs(std::string_view s);

}  // namespace tessaron::text
