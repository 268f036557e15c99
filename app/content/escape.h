#pragma once
// Escaping for the fixed-tag HTML the renderers emit. Pure; safe to call concurrently.
#include <string>
#include <string_view>

namespace tessaron::content {

// Both write characters an HTML reader would not read back unchanged (NUL, control
// characters other than tab/newline/form feed/CR, noncharacters, invalid UTF-8) as U+FFFD.

// Only that replacement, for text read from HTML: a character reference can produce such
// characters, and a document must not hold what it cannot show and read back.
std::string replaceUnreadable(std::string_view text);

// Replaces only "&", "<" and ">" (text content).
std::string escapeHtml(std::string_view text);
// Replaces "&", "<", ">", '"' and "'" (attribute values, always written in double quotes).
std::string escapeAttr(std::string_view text);

}  // namespace tessaron::content
