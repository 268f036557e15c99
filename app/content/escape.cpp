#include "app/content/escape.h"

#include "app/text/utf8.h"

namespace tessaron::content {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Characters an HTML reader does not take back as they are (NUL, most controls,
// noncharacters, broken UTF-8): it reads U+FFFD or nothing instead, so they are written as
// U+FFFD and a page reads back exactly as it was shown.
bool unreadable(char32_t c) {
  return c == 0 || (c >= 0x01 && c <= 0x08) || c == 0x0B || (c >= 0x0E && c <= 0x1F) || (c >= 0x7F && c <= 0x9F) ||
         (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFF) == 0xFFFE || (c & 0xFFFF) == 0xFFFF;
}

template <typename EscapeAscii>
std::string escapeWith(std::string_view text, EscapeAscii escapeAscii) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x20 && byte < 0x7F) {
      escapeAscii(out, static_cast<char>(byte));
      ++pos;
      continue;
    }
    const std::size_t at = pos;
    const char32_t c = text::nextCodePoint(text, pos);
    if (text::isDecodeError(c, pos - at) || unreadable(c)) {
      out += kReplacement;
    } else if (byte < 0x20) {
      escapeAscii(out, static_cast<char>(byte));  // tab, newline, form feed, CR
    } else {
      out.append(text.substr(at, pos - at));
    }
  }
  return out;
}

}  // namespace

std::string replaceUnreadable(std::string_view text) {
  return escapeWith(text, [](std::string& out, char c) { out.push_back(c); });
}

std::string escapeHtml(std::string_view text) {
  return escapeWith(text, [](std::string& out, char c) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  });
}

std::string escapeAttr(std::string_view text) {
  return escapeWith(text, [](std::string& out, char c) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      // A raw CR would be read back as LF; keep the value exact.
      case '\r': out += "&#13;"; break;
      default: out.push_back(c);
    }
  });
}

}  // namespace tessaron::content
