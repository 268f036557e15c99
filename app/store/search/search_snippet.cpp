/*
 * Builds the excerpt shown under a search hit. The first overload sanitises and lower-cases the
 * text and then calls the second. The second finds the window in the lower-cased copy, cuts the
 * same code-point range from the original, and maps each term occurrence inside the window to
 * offsets in the returned text. Both strings are walked by code-point index, never by byte offset.
 */
#include "app/store/search/search_snippet.h"

#include <algorithm>

#include "app/text/lower_case.h"
#include "app/text/utf8.h"

namespace tessaron::store {
namespace {

// Characters kept on each side of the first hit.
constexpr std::size_t kContext = 30;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // "…"

}  // namespace

Snippet buildSnippet(std::string_view text, const std::vector<std::string>& terms) {
  const std::string clean = text::sanitizeUtf8(text);
  const std::string lower = text::toLowerSimple(clean);
  return buildSnippet(clean, lower, terms);
}

Snippet buildSnippet(std::string_view text, std::string_view lower, const std::vector<std::string>& terms) {
  // Byte offsets differ between the text and its lower-cased form (some letters change
  // their encoded length), but code-point offsets do not; all arithmetic is in code points.
  std::size_t pos = 0;
  // The window centres on the first term, in term order, that occurs anywhere; when none occurs,
  // pos stays 0.
  for (const std::string& term : terms) {
    const std::size_t at = lower.find(term);
    if (at != std::string_view::npos) {
      pos = text::codePointCountWellFormed(lower.substr(0, at));
      break;
    }
  }
  const std::size_t length = text::codePointCountWellFormed(lower);
  // The window is sized by the first term's length even when a later term set pos. With terms
  // {"aaaa","b"} and b at 40, end is 40+4+30=74.
  const std::size_t firstLength = terms.empty() ? 0 : text::codePointCountWellFormed(terms.front());
  // Example: a hit at 100 in a 203-character text gives start 70 and end 133.
  const std::size_t start = pos > kContext ? pos - kContext : 0;
  const std::size_t end = std::min(length, pos + firstLength + kContext);

  const std::size_t textBegin = text::byteOffsetOfCodePointWellFormed(text, start);
  // The end offset is counted from textBegin, so only the window's code points are walked.
  const std::size_t textEnd = textBegin + text::byteOffsetOfCodePointWellFormed(text.substr(textBegin), end - start);
  const std::size_t lowerBegin = text::byteOffsetOfCodePointWellFormed(lower, start);
  const std::size_t lowerEnd = lowerBegin + text::byteOffsetOfCodePointWellFormed(lower.substr(lowerBegin), end - start);

  Snippet out;
  const bool leading = start > 0;
  if (leading) out.text.append(kEllipsis);
  out.text.append(text.substr(textBegin, textEnd - textBegin));
  if (end < length) out.text.append(kEllipsis);

  // Occurrences are searched for only in this slice, so one that crosses the cut end is not
  // listed.
  const std::string_view window = lower.substr(lowerBegin, lowerEnd - lowerBegin);
  // The leading ellipsis is one code point, so every range moves by one when it is present.
  const std::size_t shift = leading ? 1 : 0;
  for (const std::string& term : terms) {
    if (term.empty()) continue;
    const std::size_t termLength = text::codePointCountWellFormed(term);
    std::size_t from = 0;
    std::size_t cpBase = 0;   // code points of window[0, scanned)
    std::size_t scanned = 0;  // bytes already counted into cpBase
    while (from <= window.size()) {
      const std::size_t at = window.find(term, from);
      if (at == std::string_view::npos) break;
      // cpBase grows from the previous occurrence onward, so each byte of the window is counted
      // once rather than recounted from the start for every hit.
      cpBase += text::codePointCountWellFormed(window.substr(scanned, at - scanned));
      scanned = at;
      out.ranges.emplace_back(cpBase + shift, cpBase + shift + termLength);
      // Resume one character after this occurrence's start, so overlaps are found.
      from = at;
      text::nextCodePoint(window, from);
    }
  }
  // Each term's ranges are added in a separate pass; the stable sort keeps that term order among
  // ranges with equal starts.
  std::stable_sort(out.ranges.begin(), out.ranges.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

}  // namespace tessaron::store
