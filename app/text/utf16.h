#pragma once
// Lengths and cuts measured in UTF-16 code units, the unit in which the page scripts
// count a string's length. Code points from U+10000 up take two units.
#include <cstddef>
#include <string>
#include <string_view>

namespace tessaron::text {

std::size_t utf16Length(std::u32string_view text) noexcept;

// The longest prefix of at most `units` UTF-16 code units. A code point that would be
// cut in half is dropped whole (a lone surrogate cannot be stored as UTF-8).
std::u32string utf16Prefix(std::u32string_view text, std::size_t units);
// The same for UTF-8 text, decoded as decodeUtf8 does (malformed bytes become U+FFFD);
// reads no further into a long text than the cut needs.
std::string utf16Prefix(std::string_view utf8, std::size_t units);

// The UTF-16 form of the text.
std::u16string toUtf16(std::u32string_view text);

}  // namespace tessaron::text
