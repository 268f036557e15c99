#pragma once
// UTF-8 decoding and encoding, and positions counted in code points.
//
// Malformed UTF-8 is never rejected: the decoder reads each malformed byte (a stray
// continuation byte, a lead byte without its continuation bytes, an overlong form, a
// surrogate, a value above U+10FFFF) as U+FFFD and moves on by exactly that one byte.
// Every function here is total; none throws except by running out of memory.
#include <cstddef>
#include <string>
#include <string_view>

namespace tessaron::text {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the code point at `p` (p < end) and advances `p` past it: one byte for a
// malformed byte, which decodes to U+FFFD.
char32_t decodeUtf8(const char*& p, const char* end) noexcept;

// The same decoder over an index: decodes the code point at `pos` (pos < s.size()) and
// advances `pos` past it.
inline char32_t nextCodePoint(std::string_view s, std::size_t& pos) noexcept {
  const char* p = s.data() + pos;
  const char32_t c = decodeUtf8(p, s.data() + s.size());
  pos = static_cast<std::size_t>(p - s.data());
  return c;
}

// True when a decode that returned `decoded` after reading `bytesRead` bytes met a
// malformed byte, not an encoded U+FFFD (which always spans three bytes).
constexpr bool isDecodeError(char32_t decoded, std::size_t bytesRead) noexcept {
  return decoded == kReplacementChar && bytesRead != 3;
}

// The whole text decoded.
std::u32string decodeUtf8(std::string_view text);

// Appends the UTF-8 form of `c` (any value up to U+10FFFF).
void appendUtf8(std::string& out, char32_t c);
std::string encodeUtf8(std::u32string_view text);

// True when the text holds no malformed byte (nothing for `sanitizeUtf8` to replace).
bool isWellFormedUtf8(std::string_view text) noexcept;

// The text with every malformed byte replaced by U+FFFD (a copy when well formed).
std::string sanitizeUtf8(std::string_view text);

// Number of code points, a malformed byte counting as one.
std::size_t codePointCount(std::string_view text) noexcept;

// Byte offset at which code point number `index` starts (text.size() when past the end).
std::size_t byteOffsetOfCodePoint(std::string_view text, std::size_t index) noexcept;

// The first `count` code points of the text, bytes unchanged.
std::string codePointPrefix(std::string_view text, std::size_t count);

// codePointCount and byteOffsetOfCodePoint for text known to be well formed (the output
// of sanitizeUtf8 or toLowerSimple): they count the bytes that start a code point instead
// of decoding, several times faster on long texts, which search snippets measure for
// every hit. On malformed text their results differ from the decoding ones.
std::size_t codePointCountWellFormed(std::string_view text) noexcept;
std::size_t byteOffsetOfCodePointWellFormed(std::string_view text, std::size_t index) noexcept;

}  // namespace tessaron::text
