/*
 * Finds the titles of known pages in a parsed HTML tree's text and plans which byte ranges to wrap
 * as [[links]]. It collects eligible text nodes in document order and records up to four
 * occurrences of each title per position scan. Titles are then ranked longest first, and each gets
 * at most one link at its first occurrence that no longer title has already taken. The plan maps
 * each text node to sorted, non-overlapping ranges, which renderLinkedText then turns into escaped
 * HTML with the ranges bracketed.
 */
#include "wikilinks.hpp"

#include <algorithm>
#include <unordered_set>

#include "html_clean.hpp"
#include "text_terms.hpp"

namespace tessaron::service {
namespace {

using Span = std::pair<std::size_t, std::size_t>;

// Length of the UTF-8 sequence led by `b` (gumbo hands out valid UTF-8; a stray
// continuation byte counts as one).
std::size_t seqLen(unsigned char b) {
  if (b < 0xC0) return 1;
  if (b < 0xE0) return 2;
  if (b < 0xF0) return 3;
  return 4;
}

// Decodes the code point at `i`, reading at most to the end of `s`. For example, for C3 A9 with
// len 2, the mask 0x7F >> 2 = 0x1F keeps 0x03, and (0x03 << 6) | 0x29 gives U+00E9.
char32_t decodeOne(std::string_view s, std::size_t i, std::size_t len) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (len == 1) return b;
  char32_t c = b & (0x7F >> len);
  for (std::size_t k = 1; k < len && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return c;
}

bool isAsciiWordByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x80 && (std::isalnum(u) || c == '_');
}

// Half-open ranges: spans that only touch, such as (2,7) and (7,9), do not overlap.
bool overlaps(const std::vector<Span>& spans, std::size_t b, std::size_t e) {
  return std::any_of(spans.begin(), spans.end(), [&](const Span& s) { return b < s.second && s.first < e; });
}

// Each span covers an anchor including both bracket pairs. For "a [[X]] b" this gives (2,7). An
// unclosed "[[" ends the scan, and a nested "[[a [[b]]" becomes one span ending at the first "]]".
std::vector<Span> anchorSpans(std::string_view text) {
  std::vector<Span> out;
  std::size_t pos = 0;
  while ((pos = text.find("[[", pos)) != std::string_view::npos) {
    const auto end = text.find("]]", pos + 2);
    if (end == std::string_view::npos) break;
    out.emplace_back(pos, end + 2);
    pos = end + 2;
  }
  return out;
}

// Key for the skip set: whitespace collapsed and ASCII lower-cased. Skipping is therefore ASCII
// case-insensitive, even though title matching is case-sensitive.
std::string foldAscii(std::string_view s) {
  std::string out = collapseSpace(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct TextNode {
  const GumboNode* node;
  std::string_view text;
  std::vector<Span> anchors;
};

// Walks in pre-order, so the output follows document order. Only GUMBO_NODE_TEXT nodes are kept;
// whitespace, comment and other node types are ignored. Dropped elements and whole <a>, <code> and
// <pre> subtrees are never entered.
void collectTextNodes(const GumboNode* node, std::vector<TextNode>& out) {
  if (node->type == GUMBO_NODE_TEXT) {
    const std::string_view text = node->v.text.text;
    out.push_back({node, text, anchorSpans(text)});
    return;
  }
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) return;
  if (isDroppedElement(node, false)) return;
  if (node->type == GUMBO_NODE_ELEMENT) {
    const GumboTag tag = node->v.element.tag;
    if (tag == GUMBO_TAG_A || tag == GUMBO_TAG_CODE || tag == GUMBO_TAG_PRE) return;
  }
  const GumboVector& children = node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) collectTextNodes(static_cast<const GumboNode*>(children.data[i]), out);
}

// `node` indexes the TextNode vector; begin and end are byte offsets into that node's text.
struct Occurrence {
  std::size_t node;
  std::size_t begin;
  std::size_t end;
};

}  // namespace

std::vector<std::string> wikilinkAnchors(std::string_view text) {
  std::vector<std::string> out;
  for (const auto& [b, e] : anchorSpans(text)) {
    // e - b - 4 removes both bracket pairs. "[[]]" yields an empty anchor, which is skipped.
    std::string a = collapseSpace(text.substr(b + 2, e - b - 4));
    if (!a.empty() && std::find(out.begin(), out.end(), a) == out.end()) out.push_back(std::move(a));
  }
  return out;
}

WikilinkPlan planWikilinks(const GumboNode* root, const TitleIndex& titles, std::string_view ownTitle,
                           std::size_t maxLinks) {
  WikilinkPlan plan;
  // With no link budget or no titles, the plan comes back empty and the tree is not walked.
  if (maxLinks == 0 || titles.size() == 0) return plan;
  std::vector<TextNode> nodes;
  collectTextNodes(root, nodes);

  // Titles found in the text are still collected and ranked even when they are in the skip set.
  // They are only excluded when links are chosen.
  std::unordered_set<std::string> skip{foldAscii(ownTitle)};
  for (const auto& n : nodes) {
    for (const auto& a : wikilinkAnchors(n.text)) skip.insert(foldAscii(a));
  }

  // A few occurrences per title are enough: a longer title may claim the first ones.
  constexpr std::size_t kOccurrencesKept = 4;
  std::unordered_map<std::uint32_t, std::vector<Occurrence>> found;
  std::vector<std::uint32_t> order;  // titles in order of first occurrence
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    const std::string_view t = nodes[n].text;
    for (std::size_t i = 0; i < t.size();) {
      const std::size_t len1 = seqLen(static_cast<unsigned char>(t[i]));
      // Candidates are looked up by the first two code points, so a position with no following
      // character cannot start a match.
      if (i + len1 >= t.size()) break;
      const std::size_t len2 = seqLen(static_cast<unsigned char>(t[i + len1]));
      const auto* candidates = titles.startingWith(decodeOne(t, i, len1), decodeOne(t, i + len1, len2));
      // Only ASCII word bytes form word boundaries. CJK text can therefore match anywhere, while
      // "Rust" at index 1 of "Trust" is rejected because 'T' precedes it.
      const bool midWord = i > 0 && isAsciiWordByte(t[i]) && isAsciiWordByte(t[i - 1]);
      if (candidates && !midWord) {
        for (std::uint32_t idx : *candidates) {
          const std::string& title = titles.pages()[idx].title;
          if (t.compare(i, title.size(), title) != 0) continue;
          const std::size_t end = i + title.size();
          // The end boundary applies only when the title itself ends in an ASCII word byte, so
          // "Rust" is rejected inside "Rusty".
          if (end < t.size() && isAsciiWordByte(title.back()) && isAsciiWordByte(t[end])) continue;
          if (overlaps(nodes[n].anchors, i, end)) continue;
          auto& occ = found[idx];
          // `order` records each title once, at its first accepted occurrence. Occurrences beyond
          // four are dropped.
          if (occ.empty()) order.push_back(idx);
          if (occ.size() < kOccurrencesKept) occ.push_back({n, i, end});
        }
      }
      i += len1;
    }
  }

  // Longest titles first (in characters), so "SQLite WAL 模式" wins over "SQLite".
  std::vector<std::pair<std::size_t, std::uint32_t>> byLength;
  // Length is measured in decoded code points, not bytes, so CJK titles are not favoured for their
  // byte count.
  for (std::uint32_t idx : order) byLength.emplace_back(decodeUtf8(titles.pages()[idx].title).size(), idx);
  // The sort is stable, so titles of equal length keep their order of first occurrence.
  std::stable_sort(byLength.begin(), byLength.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

  std::vector<std::vector<Span>> claimed(nodes.size());
  std::vector<std::pair<Occurrence, std::uint32_t>> chosen;
  for (const auto& [chars, idx] : byLength) {
    // Excluded titles are checked after this test, so they do not use up the budget.
    if (chosen.size() >= maxLinks) break;
    if (skip.count(foldAscii(titles.pages()[idx].title))) continue;
    // Takes the first kept occurrence not covered by a longer title's claim. If all four are
    // covered, the title gets no link.
    for (const Occurrence& o : found[idx]) {
      if (overlaps(claimed[o.node], o.begin, o.end)) continue;
      claimed[o.node].emplace_back(o.begin, o.end);
      chosen.emplace_back(o, idx);
      break;
    }
  }
  // renderLinkedText needs each node's spans in ascending order. The per-node claims already keep
  // them from overlapping.
  std::sort(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) {
    return a.first.node != b.first.node ? a.first.node < b.first.node : a.first.begin < b.first.begin;
  });
  for (const auto& [o, idx] : chosen) {
    plan.spans[nodes[o.node].node].emplace_back(o.begin, o.end);
    plan.linked.push_back(titles.pages()[idx]);
  }
  return plan;
}

// Spans must be ascending, non-overlapping and within `text`. Both the gaps and the bracketed text
// are HTML-escaped.
std::string renderLinkedText(std::string_view text, const std::vector<Span>& spans) {
  std::string out;
  std::size_t pos = 0;
  for (const auto& [b, e] : spans) {
    out += escapeHtml(text.substr(pos, b - pos));
    out += "[[";
    out += escapeHtml(text.substr(b, e - b));
    out += "]]";
    pos = e;
  }
  out += escapeHtml(text.substr(pos));
  return out;
}

}  // namespace tessaron::service
