#pragma once
// Small UTF-8 text helpers shared by the content converters. Character counts are in
// Unicode code points; invalid UTF-8 bytes count as one character each and are kept.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessaron::content::text {

// The whitespace set of the converters: ASCII whitespace plus the Unicode space
// separators, line/paragraph separators and U+FEFF.
bool isWhitespace(char32_t c);

// Decodes the code point at `pos` and advances `pos`; invalid bytes decode to U+FFFD
// and advance by one.
char32_t nextCodePoint(std::string_view s, std::size_t& pos);
void appendUtf8(std::string& out, char32_t c);

std::string trim(std::string_view s);
std::string trimEnd(std::string_view s);
// Every run of whitespace becomes one space (no trimming).
std::string collapseWhitespace(std::string_view s);
// Runs of spaces and tabs only become one space.
std::string collapseSpacesTabs(std::string_view s);
// Full Unicode lower-casing (locale-independent).
std::string toLower(std::string_view s);
std::string asciiLower(std::string_view s);

std::size_t codePointCount(std::string_view s);
// The first `n` code points.
std::string cutCodePoints(std::string_view s, std::size_t n);

bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
bool endsWithIgnoreAsciiCase(std::string_view s, std::string_view suffix);
bool isBlank(std::string_view s);

// Removes trailing "\n" characters.
std::string stripTrailingNewlines(std::string_view s);

// Number formatting and parsing as the scripting side writes and reads attribute values:
// integers without a fraction, other values in shortest round-trip form.
std::string formatNumber(double v);
// Number("…") semantics: surrounding whitespace ignored, "" is 0, decimal, 0x hex,
// [+-]Infinity; anything else is NaN.
double parseNumber(std::string_view s);

}  // namespace tessaron::content::text
