/*
 * Decodes and encodes UTF-8 and counts code points. decodeUtf8 is the one decoder: the other
 * functions loop over it, directly or through skipCodePoint, except the WellFormed variants, which
 * only classify bytes. A malformed byte decodes as U+FFFD and consumes one byte, so
 * isWellFormedUtf8 relies on isDecodeError to tell it apart from an encoded U+FFFD, which spans
 * three.
 */
#include "app/text/utf8.h"

namespace tessaron::text {
namespace {

// Moves `p` past one code point; ASCII, the common case, without a call.
void skipCodePoint(const char*& p, const char* end) noexcept {
  if (static_cast<unsigned char>(*p) < 0x80) ++p;
  else decodeUtf8(p, end);
}

}  // namespace

char32_t decodeUtf8(const char*& p, const char* end) noexcept {
  const auto b0 = static_cast<unsigned char>(*p);
  if (b0 < 0x80) {
    ++p;
    return b0;
  }
  int need = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // C0, C1 and F5–FF can only start overlong or out-of-range forms.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    ++p;
    return kReplacementChar;
  }
  // Fewer than need + 1 bytes remain, so the sequence is cut off; only the lead byte is consumed.
  if (end - p <= need) {
    ++p;
    return kReplacementChar;
  }
  for (int i = 1; i <= need; ++i) {
    const auto b = static_cast<unsigned char>(p[i]);
    if ((b & 0xC0) != 0x80) {
      // Only the lead byte is consumed, so the bytes after it are decoded again: "\xE4\xB8A"
      // yields U+FFFD for E4, U+FFFD for the stray B8, then "A".
      ++p;
      return kReplacementChar;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms (E0 80 80 gives 0, below 0x800), surrogates (ED A0 80 gives 0xD800) and
  // values past U+10FFFF (F4 90 80 80 gives 0x110000).
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++p;
    return kReplacementChar;
  }
  p += need + 1;
  return cp;
}

std::u32string decodeUtf8(std::string_view text) {
  std::u32string out;
  // The byte count bounds the code point count, since each code point takes at least one byte.
  out.reserve(text.size());
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) out.push_back(decodeUtf8(p, end));
  return out;
}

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

std::string encodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) appendUtf8(out, c);
  return out;
}

bool isWellFormedUtf8(std::string_view text) noexcept {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      ++p;
      continue;
    }
    const char* start = p;
    const char32_t c = decodeUtf8(p, end);
    if (isDecodeError(c, static_cast<std::size_t>(p - start))) return false;
  }
  return true;
}

std::string sanitizeUtf8(std::string_view text) {
  if (isWellFormedUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) appendUtf8(out, decodeUtf8(p, end));
  return out;
}

std::size_t codePointCount(std::string_view text) noexcept {
  std::size_t n = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  for (; p < end; ++n) skipCodePoint(p, end);
  return n;
}

std::size_t byteOffsetOfCodePoint(std::string_view text, std::size_t index) noexcept {
  const char* p = text.data();
  const char* end = p + text.size();
  for (std::size_t i = 0; i < index && p < end; ++i) skipCodePoint(p, end);
  return static_cast<std::size_t>(p - text.data());
}

std::string codePointPrefix(std::string_view text, std::size_t count) {
  return std::string(text.substr(0, byteOffsetOfCodePoint(text, count)));
}

namespace {

// True for any byte that is not a continuation byte (10xxxxxx), malformed lead bytes included.
constexpr bool startsCodePoint(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

}  // namespace

std::size_t codePointCountWellFormed(std::string_view text) noexcept {
  std::size_t n = 0;
  // On malformed text a stray continuation byte is not counted here, whereas codePointCount counts
  // it as one.
  for (const char c : text) n += startsCodePoint(c);
  return n;
}

std::size_t byteOffsetOfCodePointWellFormed(std::string_view text, std::size_t index) noexcept {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The post-increment compares the count before this lead byte: in "a学b", index 2 returns 4,
    // the offset of "b".
    if (startsCodePoint(text[i]) && seen++ == index) return i;
  }
  return text.size();
}

}  // namespace tessaron::text
