/*
 * Implements the node helpers declared in html_nodes.h: elements are classified by the parser's
 * tag number, attribute values are read with unreadable characters replaced, and text is gathered
 * from subtrees. textContent walks with an explicit stack of (node, next child index) frames
 * instead of recursion, so arbitrarily deep markup uses heap, not call stack. Every helper reads
 * the gumbo tree and never changes it.
 */
#include "app/content/html_nodes.h"

#include <cmath>

#include "app/content/escape.h"
#include "app/text/lower_case.h"
#include "app/text/number_text.h"

namespace tessaron::content::html {

bool isCodeBlockElement(const GumboNode* node) {
  const GumboElement& el = node->v.element;
  // Only a tag gumbo did not recognise can be a code block; the original text is reduced to the
  // bare tag name and lowercased, so "<Code-Block class=x>" still matches.
  if (el.tag != GUMBO_TAG_UNKNOWN) return false;
  GumboStringPiece original = el.original_tag;
  gumbo_tag_from_original_text(&original);
  return text::asciiLower(std::string_view(original.data, original.length)) == "code-block";
}

bool isDroppedElement(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_NOEMBED: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_TITLE: case GUMBO_TAG_HEAD:
    case GUMBO_TAG_META: case GUMBO_TAG_LINK: case GUMBO_TAG_BASE: case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_FRAMESET: case GUMBO_TAG_FRAME:
      return true;
    default:
      return false;
  }
}

const char* inlineFormatOf(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_STRONG: case GUMBO_TAG_B: return "bold";
    case GUMBO_TAG_EM: case GUMBO_TAG_I: return "italic";
    case GUMBO_TAG_U: return "underline";
    case GUMBO_TAG_S: case GUMBO_TAG_DEL: case GUMBO_TAG_STRIKE: return "strike";
    case GUMBO_TAG_CODE: return "code";
    default: return nullptr;
  }
}

bool endsLine(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_DIV: case GUMBO_TAG_SECTION: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_MAIN: case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_NAV: case GUMBO_TAG_FIGURE: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER: case GUMBO_TAG_TR: case GUMBO_TAG_DL: case GUMBO_TAG_DT: case GUMBO_TAG_DD:
      return true;
    default:
      return false;
  }
}

bool isLineBreaking(GumboTag tag) {
  // A superset of endsLine: every tag that ends a line also counts as line-breaking, and
  // paragraphs, headings, items, quotes, pre, tables and rules are added.
  if (endsLine(tag)) return true;
  switch (tag) {
    case GUMBO_TAG_P: case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4:
    case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_LI: case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_PRE:
    case GUMBO_TAG_TABLE: case GUMBO_TAG_HR:
      return true;
    default:
      return false;
  }
}

const char* scriptMarkerOf(GumboTag tag) {
  if (tag == GUMBO_TAG_SUP) return "^";
  if (tag == GUMBO_TAG_SUB) return "_";
  return nullptr;
}

std::optional<std::string> attribute(const GumboNode* node, const char* name) {
  const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
  if (a == nullptr) return std::nullopt;
  // Gumbo has already decoded character references in the value, and "&#0;" or "&#xFFFE;" can
  // produce characters a page could not show and read back, so the value is passed through
  // replaceUnreadable.
  return replaceUnreadable(a->value);
}

std::optional<double> finiteNumberAttribute(const GumboNode* node, const char* name) {
  auto v = attribute(node, name);
  if (!v) return std::nullopt;
  // An absent attribute, or a value that parses to NaN or an infinity, gives nullopt; only finite
  // numbers come back.
  const double d = text::parseNumber(*v);
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

bool hasClass(const GumboNode* node, std::string_view cls) {
  auto value = attribute(node, "class");
  if (!value) return false;
  // The separators are HTML's ASCII whitespace. Tokens are compared exactly and case-sensitively,
  // so class="a  ts-pdf-card\tx" matches "ts-pdf-card" but "TS-PDF-CARD" does not.
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
  const std::string& v = *value;
  std::size_t pos = 0;
  while (pos < v.size()) {
    while (pos < v.size() && isSpace(v[pos])) ++pos;
    std::size_t end = pos;
    while (end < v.size() && !isSpace(v[end])) ++end;
    // end > pos skips the empty token that trailing whitespace would otherwise give.
    if (end > pos && std::string_view(v).substr(pos, end - pos) == cls) return true;
    pos = end;
  }
  return false;
}

std::string textContent(const GumboNode* root, bool skipLists) {
  std::string out;
  std::vector<std::pair<const GumboNode*, unsigned>> stack{{root, 0}};
  while (!stack.empty()) {
    // These are references into the stack's last frame. Advancing index before emplace_back
    // matters: the push may reallocate the vector, and the references are not used again in that
    // pass.
    auto& [node, index] = stack.back();
    const GumboVector& kids = childrenOf(node);
    if (index >= kids.length) {
      stack.pop_back();
      continue;
    }
    const GumboNode* c = child(kids, index++);
    if (isTextLike(c)) {
      out += replaceUnreadable(c->v.text.text);
    } else if (isElement(c)) {
      const GumboTag tag = tagOf(c);
      // A dropped element, or a list when skipLists is set, is never pushed, so its whole subtree
      // adds no text.
      if (isDroppedElement(tag) || (skipLists && isListTag(tag))) continue;
      stack.emplace_back(c, 0);
    }
  }
  return out;
}

}  // namespace tessaron::content::html
