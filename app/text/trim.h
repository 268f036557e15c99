#pragma once
// Trimming white space (isWhiteSpace of char_classes.h) from UTF-8 text.
#include <string>
#include <string_view>

namespace tessaron::text {

// The text without leading and trailing white space. Malformed bytes are content: they
// are neither removed nor replaced.
std::string trim(std::string_view s);
std::string trimEnd(std::string_view s);

// trim() of the text with malformed bytes replaced by U+FFFD, for text bound for a JSON
// record (which must be well-formed UTF-8).
std::string trimWellFormed(std::string_view s);

// True when the text is empty or only white space.
bool isBlank(std::string_view s);

// The text without trailing "\n" characters.
std::string stripTrailingNewlines(std::string_view s);

}  // namespace tessaron::text
