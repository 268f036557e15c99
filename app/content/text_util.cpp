/*
 * Decodes and encodes UTF-8 one code point at a time, and builds trimming, whitespace collapsing,
 * lower-casing, counting and cutting on that decoder, plus number formatting and parsing. Each
 * scanner calls nextCodePoint with a byte offset and continues from the advanced offset. A
 * malformed byte therefore moves the scan by one and stays in the output as it was. contentEnd
 * scans backwards instead, re-synchronising on lead bytes.
 */
#include "app/content/text_util.h"

#include <unicode/unistr.h>
#include <unicode/locid.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tessaron::content::text {

bool isWhitespace(char32_t c) {
  switch (c) {
    case U'\t': case U'\n': case 0x0B: case 0x0C: case U'\r': case U' ':
    case 0x00A0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Precondition: pos < s.size(), since s[pos] is read unchecked. All of these give U+FFFD and
// advance pos by exactly one: overlong forms (C0 80 decodes to 0, which is below min 0x80),
// surrogates, values above U+10FFFF, stray continuation bytes, truncated sequences and bad
// trailing bytes.
char32_t nextCodePoint(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2; cp = b0 & 0x1F; min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3; cp = b0 & 0x0F; min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4; cp = b0 & 0x07; min = 0x10000;
  } else {
    ++pos;
    return 0xFFFD;
  }
  if (pos + static_cast<std::size_t>(len) > s.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (int i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + static_cast<std::size_t>(i)]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += static_cast<std::size_t>(len);
  return cp;
}

// Picks one to four bytes by the range of c, with no validity check. For example, U+00E9 takes the
// second branch and appends C3 A9.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

namespace {

// Byte offset just past the last non-whitespace character.
// Scans backwards so trimming a large text costs only its trailing whitespace.
std::size_t contentEnd(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    // Backs start over at most three continuation bytes to a possible lead byte. For bytes 61 C2
    // A0, end 3 backs up to start 1 and decodes U+00A0 ending at 3. The next round stops at 'a'
    // and returns 1.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t pos = start;
    const char32_t c = nextCodePoint(s, pos);
    // Whitespace is always a whole, valid sequence; anything else ends the scan.
    if (pos != end || !isWhitespace(c)) return end;
    end = start;
  }
  return 0;
}

std::size_t contentStart(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t at = pos;
    if (!isWhitespace(nextCodePoint(s, pos))) return at;
  }
  return s.size();
}

}  // namespace

std::string trim(std::string_view s) {
  const std::size_t start = contentStart(s);
  // Empty or all-whitespace input returns early, so contentEnd runs only when some content exists.
  if (start == s.size()) return {};
  const std::size_t end = contentEnd(s);
  return std::string(s.substr(start, end - start));
}

std::string trimEnd(std::string_view s) { return std::string(s.substr(0, contentEnd(s))); }

// Non-whitespace is copied from the source bytes rather than re-encoded from c, so malformed bytes
// survive as they were instead of becoming U+FFFD.
std::string collapseWhitespace(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  bool inRun = false;
  while (pos < s.size()) {
    const std::size_t at = pos;
    const char32_t c = nextCodePoint(s, pos);
    if (isWhitespace(c)) {
      if (!inRun) out.push_back(' ');
      inRun = true;
    } else {
      out.append(s.substr(at, pos - at));
      inRun = false;
    }
  }
  return out;
}

// Works on raw bytes, so a newline ends a run. For example, 'a', space, tab, newline, space, 'b'
// becomes 'a', space, newline, space, 'b'.
std::string collapseSpacesTabs(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool inRun = false;
  for (char c : s) {
    if (c == ' ' || c == '\t') {
      if (!inRun) out.push_back(' ');
      inRun = true;
    } else {
      out.push_back(c);
      inRun = false;
    }
  }
  return out;
}

// Only input containing a byte of 0x80 or more goes through ICU root-locale lowering, and that
// result may differ in byte length from the input.
std::string toLower(std::string_view s) {
  bool ascii = true;
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) return asciiLower(s);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::size_t codePointCount(std::string_view s) {
  std::size_t n = 0;
  std::size_t pos = 0;
  while (pos < s.size()) {
    nextCodePoint(s, pos);
    ++n;
  }
  return n;
}

// An n of zero gives an empty string, and an n beyond the count gives the whole input.
std::string cutCodePoints(std::string_view s, std::size_t n) {
  std::size_t pos = 0;
  std::size_t count = 0;
  while (pos < s.size() && count < n) {
    nextCodePoint(s, pos);
    ++count;
  }
  return std::string(s.substr(0, pos));
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The size check comes first because substr with a start past the end throws.
bool endsWithIgnoreAsciiCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && asciiLower(s.substr(s.size() - suffix.size())) == asciiLower(suffix);
}

bool isBlank(std::string_view s) { return contentStart(s) == s.size(); }

std::string stripTrailingNewlines(std::string_view s) {
  // Only LF is removed, so a CR just before it stays.
  std::size_t end = s.size();
  while (end > 0 && s[end - 1] == '\n') --end;
  return std::string(s.substr(0, end));
}

// Negative zero compares equal to 0 and prints "0". Integral values below 1e21 print in fixed
// notation, so 1e20 gives 21 digits and fits the buffer. Other values, such as 0.1 or 1e21, take
// the shortest form that reads back to the same double.
std::string formatNumber(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  if (v == 0) return "0";
  if (std::trunc(v) == v && std::fabs(v) < 1e21) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0);
    return std::string(buf, res.ptr);
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

// Hex takes no sign and needs at least one digit after "0x". So "0x" alone and "-0x10" both reach
// the decimal check and give NaN.
double parseNumber(std::string_view raw) {
  const std::string s = trim(raw);
  if (s.empty()) return 0;
  std::string_view v = s;
  if (v == "Infinity" || v == "+Infinity") return std::numeric_limits<double>::infinity();
  if (v == "-Infinity") return -std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    double acc = 0;
    for (char c : v.substr(2)) {
      int d = 0;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return nan;
      acc = acc * 16 + d;
    }
    return acc;
  }
  // Only the decimal literal grammar: sign, digits, optional fraction and exponent.
  std::size_t i = 0;
  // s is non-empty here, so v[0] is in range. The grammar accepts ".5" and "5." but not "." or
  // "1e". It also rejects words like "inf" that strtod would otherwise read.
  if (v[i] == '+' || v[i] == '-') ++i;
  std::size_t digits = 0;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') { ++i; ++digits; }
  if (i < v.size() && v[i] == '.') {
    ++i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') { ++i; ++digits; }
  }
  if (digits == 0) return nan;
  if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
    ++i;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') { ++i; ++expDigits; }
    if (expDigits == 0) return nan;
  }
  if (i != v.size()) return nan;
  return std::strtod(s.c_str(), nullptr);
}

}  // namespace tessaron::content::text
