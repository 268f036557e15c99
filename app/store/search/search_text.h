#pragma once
// Code-point level text helpers shared by the search tokenizer, index and snippets.
// Everything here works on UTF-8 and counts positions in Unicode code points.
// Malformed UTF-8 is never rejected: each bad byte reads as U+FFFD, so every function
// is total and the lower-cased form of a text always has the same number of code points
// as the text itself (lower-casing is the one-to-one simple case mapping).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/content/text_util.h"

namespace tessaron::store {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the code point at `p` (p < end) and advances `p` past it. Overlong forms,
// surrogates, values above U+10FFFF and truncated sequences yield U+FFFD and consume
// exactly one byte.
char32_t decodeUtf8(const char*& p, const char* end) noexcept;

// Appends the UTF-8 form of `cp` to `out`.
using content::text::appendUtf8;

// The simple (one code point to one code point) lower-case mapping of Unicode 14.
char32_t lowerCodePoint(char32_t cp) noexcept;

// The text with every code point lower-cased; malformed bytes become U+FFFD.
std::string toLowerUtf8(std::string_view text);

// The text with malformed bytes replaced by U+FFFD (a copy when already well formed).
std::string sanitizeUtf8(std::string_view text);

// True when the text is well-formed UTF-8 (nothing for `sanitizeUtf8` to replace).
bool isWellFormedUtf8(std::string_view text) noexcept;

// Number of code points in well-formed UTF-8 (counts the bytes that start a sequence).
std::size_t codePointCount(std::string_view utf8) noexcept;

// Byte offset of code point number `index` in well-formed UTF-8 (the size when past the end).
std::size_t byteOffsetOfCodePoint(std::string_view utf8, std::size_t index) noexcept;

// U+3400–U+4DBF, U+4E00–U+9FFF, U+F900–U+FAFF.
constexpr bool isCjk(char32_t cp) noexcept {
  return (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF);
}

// "a"–"z" or "0"–"9" (the caller lower-cases first).
constexpr bool isWordChar(char32_t cp) noexcept { return (cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9'); }

// White space as the query splitter understands it: ASCII blanks and controls
// \t \n \v \f \r, the space, and the Unicode space separators (U+00A0, U+1680,
// U+2000–U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) plus U+FEFF.
bool isQuerySpace(char32_t cp) noexcept;

}  // namespace tessaron::store
