#include "app/text/lower_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "app/text/char_classes.h"
#include "app/text/unicode_tables.h"
#include "app/text/utf8.h"

namespace tessaron::text {
namespace {

constexpr char32_t asciiLowerOf(char32_t c) noexcept { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

bool isAscii(std::string_view s) noexcept {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// No code point of these blocks has a lower-case mapping (nor takes part in the final
// sigma rule): general punctuation, CJK symbols through the unified ideographs and Yi,
// the full-width forms before the full-width capitals.
constexpr bool isCaseless(char32_t c) noexcept {
  return (c >= 0x2000 && c < 0x2070) || (c >= 0x3000 && c < 0xA640) || (c >= 0xFF00 && c < 0xFF21);
}

// Well-formed text of ASCII and caseless code points only (most Chinese titles, slugs and
// tags): only its ASCII letters change, so ICU need not see it.
bool isAsciiOrCaseless(std::string_view s) noexcept {
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      ++p;
      continue;
    }
    const char* start = p;
    const char32_t c = decodeUtf8(p, end);
    if (isDecodeError(c, static_cast<std::size_t>(p - start)) || !isCaseless(c)) return false;
  }
  return true;
}

}  // namespace

char32_t simpleLower(char32_t c) noexcept {
  if (c < 0x80) return asciiLowerOf(c);
  // No upper-case letters between U+3000 and U+A63F: this keeps CJK text off the table search.
  if (c >= 0x3000 && c < 0xA640) return c;
  return ucd::simpleLowerMapping(c);
}

std::string toLowerSimple(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  const char* p = utf8.data();
  const char* end = p + utf8.size();
  while (p < end) {
    const auto b = static_cast<unsigned char>(*p);
    if (b < 0x80) {
      out.push_back(static_cast<char>(asciiLowerOf(b)));
      ++p;
      continue;
    }
    appendUtf8(out, simpleLower(decodeUtf8(p, end)));
  }
  return out;
}

std::u32string toLowerFull(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c == 0x03A3) {
      // Final sigma: a capital sigma ending a word (after a letter, not before one).
      const bool after = i > 0 && isLetter(text[i - 1]);
      const bool before = i + 1 < text.size() && isLetter(text[i + 1]);
      out.push_back(after && !before ? 0x03C2 : 0x03C3);
      continue;
    }
    const std::u32string_view special = ucd::specialLowerMapping(c);
    if (special.empty()) out.push_back(simpleLower(c));
    else out += special;
  }
  return out;
}

std::string toLowerIcu(std::string_view utf8) {
  // Link matching lower-cases every page title of a library at each ingest: CJK text is
  // kept off the conversion to UTF-16 and back.
  if (isAscii(utf8) || isAsciiOrCaseless(utf8)) return asciiLower(utf8);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(asciiLowerOf(static_cast<unsigned char>(c)));
  return out;
}

bool endsWithIgnoreAsciiCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && asciiLower(s.substr(s.size() - suffix.size())) == asciiLower(suffix);
}

}  // namespace tessaron::text
