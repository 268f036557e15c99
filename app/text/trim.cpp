#include "app/text/trim.h"

#include "app/text/char_classes.h"
#include "app/text/utf8.h"

namespace tessaron::text {
namespace {

// Byte offset just past the last non-whitespace character.
// Scans backwards so trimming a large text costs only its trailing whitespace.
std::size_t contentEnd(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t pos = start;
    const char32_t c = nextCodePoint(s, pos);
    // Whitespace is always a whole, valid sequence; anything else ends the scan.
    if (pos != end || !isWhiteSpace(c)) return end;
    end = start;
  }
  return 0;
}

std::size_t contentStart(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t at = pos;
    if (!isWhiteSpace(nextCodePoint(s, pos))) return at;
  }
  return s.size();
}

}  // namespace

std::string trim(std::string_view s) {
  const std::size_t start = contentStart(s);
  if (start == s.size()) return {};
  const std::size_t end = contentEnd(s);
  return std::string(s.substr(start, end - start));
}

std::string trimEnd(std::string_view s) { return std::string(s.substr(0, contentEnd(s))); }

std::string trimWellFormed(std::string_view s) {
  // A malformed byte is never white space, so trimming first and replacing after gives
  // what trimming the replaced text would.
  std::string trimmed = trim(s);
  if (isWellFormedUtf8(trimmed)) return trimmed;
  return sanitizeUtf8(trimmed);
}

bool isBlank(std::string_view s) { return contentStart(s) == s.size(); }

std::string stripTrailingNewlines(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0 && s[end - 1] == '\n') --end;
  return std::string(s.substr(0, end));
}

}  // namespace tessaron::text
