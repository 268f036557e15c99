#include "app/text/utf16.h"

#include "app/text/utf8.h"

namespace tessaron::text {
namespace {

constexpr std::size_t unitsOf(char32_t c) noexcept { return c >= 0x10000 ? 2 : 1; }

}  // namespace

std::size_t utf16Length(std::u32string_view text) noexcept {
  std::size_t n = 0;
  for (char32_t c : text) n += unitsOf(c);
  return n;
}

std::u32string utf16Prefix(std::u32string_view text, std::size_t units) {
  std::size_t used = 0;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    if (used + unitsOf(text[i]) > units) break;
    used += unitsOf(text[i]);
  }
  return std::u32string(text.substr(0, i));
}

std::string utf16Prefix(std::string_view utf8, std::size_t units) {
  // Each code point takes at most 4 bytes and counts at least one unit, and decoding
  // one looks at no byte beyond its own 4, so the rest of a long text cannot matter.
  if (utf8.size() > 4 * units + 4) utf8 = utf8.substr(0, 4 * units + 4);
  // Fast path: pure ASCII needs no decoding.
  bool ascii = true;
  for (char ch : utf8) {
    if (static_cast<unsigned char>(ch) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) return std::string(utf8.substr(0, units));
  return encodeUtf8(utf16Prefix(decodeUtf8(utf8), units));
}

std::u16string toUtf16(std::u32string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c >= 0x10000) {
      const char32_t v = c - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

}  // namespace tessaron::text
