/*
 * Converts between UTF-8 and code points and applies browser-style text rules to them: white
 * space, full lower-casing with the final-sigma case, trimming, and measuring or cutting text by
 * UTF-16 units. Strings are decoded to std::u32string, processed one code point at a time and
 * encoded back. The UTF-8 overloads wrap that round trip.
 */
#include "app/store/unicode_text.h"

namespace tessaron::store::unicode {

std::u32string decodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
      len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      len = 4, cp = b0 & 0x07, min = 0x10000;
    }
    bool ok = len != 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (b & 0x3F);
    }
    if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    // Each bad lead byte, truncated or broken sequence, overlong form, surrogate or value above
    // U+10FFFF yields one U+FFFD and skips only one byte. For example, C0 80 gives two U+FFFD: the
    // overlong value 0 is under min 0x80, and then 0x80 alone has no length.
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::string encodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) appendUtf8(out, c);
  return out;
}

bool isWhiteSpace(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::u32string toLower(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    // In ΟΔΟΣ the last Σ follows a letter and has nothing after it, so it becomes ς; a lone Σ
    // becomes σ.
    if (c == 0x03A3) {
      // Final sigma: a capital sigma ending a word (after a letter, not before one).
      const bool after = i > 0 && isLetter(text[i - 1]);
      const bool before = i + 1 < text.size() && isLetter(text[i + 1]);
      out.push_back(after && !before ? 0x03C2 : 0x03C3);
      continue;
    }
    if (c < 0x80) {
      // Adding 32 maps 'A'..'Z' onto 'a'..'z' in ASCII.
      out.push_back(c >= 'A' && c <= 'Z' ? c + 32 : c);
      continue;
    }
    out += lowerFull(c);
  }
  return out;
}

std::string toLower(std::string_view utf8) { return encodeUtf8(toLower(decodeUtf8(utf8))); }

std::string trim(std::string_view utf8) {
  const std::u32string cps = decodeUtf8(utf8);
  std::size_t b = 0;
  std::size_t e = cps.size();
  while (b < e && isWhiteSpace(cps[b])) ++b;
  while (e > b && isWhiteSpace(cps[e - 1])) --e;
  return encodeUtf8(std::u32string_view(cps).substr(b, e - b));
}

std::size_t utf16Length(std::u32string_view text) {
  std::size_t n = 0;
  for (char32_t c : text) n += c >= 0x10000 ? 2 : 1;
  return n;
}

std::u32string utf16Prefix(std::u32string_view text, std::size_t units) {
  std::size_t used = 0;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    const std::size_t w = text[i] >= 0x10000 ? 2 : 1;
    // Stops at the first code point that does not fit. For a, U+1F600, b with 2 units, a uses 1
    // unit, the emoji would reach 3, so only a is kept and b is never reached.
    if (used + w > units) break;
    used += w;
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
  // In ASCII one byte is one UTF-16 unit, so cutting bytes cuts units.
  if (ascii) return std::string(utf8.substr(0, units));
  return encodeUtf8(utf16Prefix(decodeUtf8(utf8), units));
}

}  // namespace tessaron::store::unicode
