/*
 * Turns each run of white space in UTF-8 text into one space, either by decoded code points
 * (isWhiteSpace) or by raw space and tab bytes; a run at either end stays as one space.
 */
#include "app/text/collapse.h"

#include "app/text/char_classes.h"
#include "app/text/utf8.h"

namespace tessaron::text {

std::string collapseWhitespace(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  bool inRun = false;
  while (pos < s.size()) {
    const std::size_t at = pos;
    const char32_t c = nextCodePoint(s, pos);
    if (isWhiteSpace(c)) {
      if (!inRun) out.push_back(' ');
      inRun = true;
    } else {
      // Copies the original bytes of the code point, so a malformed byte passes through unchanged.
      out.append(s.substr(at, pos - at));
      inRun = false;
    }
  }
  return out;
}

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

}  // namespace tessaron::text
