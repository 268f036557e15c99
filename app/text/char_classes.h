#pragma once
// Classes of code points that text rules test for.

namespace tessaron::text {

// General categories L* and N*: what the page scripts' \p{L} and \p{N} match. Defined by
// the generated tables (unicode_tables.cpp), which cover Unicode 14.0.
bool isLetter(char32_t c) noexcept;
bool isNumber(char32_t c) noexcept;

// White space and line terminators as the page scripts' \s and trim() know them: the
// ASCII blanks and controls \t \n \v \f \r and the space, U+00A0, U+1680, U+2000–U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000 and U+FEFF. The converters' whitespace, slug
// separators and the search query splitter all use this one set. U+0085 and U+180E are
// not in it.
constexpr bool isWhiteSpace(char32_t c) noexcept {
  switch (c) {
    case U'\t': case U'\n': case 0x0B: case 0x0C: case U'\r': case U' ':
    case 0x00A0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The CJK ideographs the search index splits into characters and pairs: the Unified
// Ideographs U+4E00–U+9FFF, Extension A U+3400–U+4DBF and the Compatibility Ideographs
// U+F900–U+FAFF. Ideographs of the supplementary planes, kana and Hangul are not.
constexpr bool isCjk(char32_t c) noexcept {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}

// "a"–"z" or "0"–"9": the characters of a search word once the text is lower-cased.
// Upper-case and accented letters are not.
constexpr bool isLowerAsciiAlnum(char32_t c) noexcept { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace tessaron::text
