#pragma once
// Unicode helpers for text rules defined in terms of code points, UTF-16 units and
// the browser's string operations (trim, toLowerCase, \s, \p{L}, \p{N}).
// Strings are UTF-8; malformed bytes decode as U+FFFD and never throw.
#include <cstddef>
#include <string>
#include <string_view>

#include "app/content/text_util.h"

namespace tessaron::store::unicode {

std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view text);
using content::text::appendUtf8;

// General category L* / N*.
bool isLetter(char32_t c);
bool isNumber(char32_t c);
// White space and line terminators as the browser's \s and trim() know them.
bool isWhiteSpace(char32_t c);

// Full lower-case mapping of one code point (one or more code points).
std::u32string lowerFull(char32_t c);
// Lower-cases the whole text, including the final-sigma rule.
std::u32string toLower(std::u32string_view text);
std::string toLower(std::string_view utf8);

// Removes leading and trailing white space (isWhiteSpace).
std::string trim(std::string_view utf8);

// Length in UTF-16 code units.
std::size_t utf16Length(std::u32string_view text);
// The longest prefix of at most `units` UTF-16 code units. A surrogate pair that
// would be cut in half is dropped whole (a lone half cannot be stored as UTF-8).
std::u32string utf16Prefix(std::u32string_view text, std::size_t units);
std::string utf16Prefix(std::string_view utf8, std::size_t units);

}  // namespace tessaron::store::unicode
