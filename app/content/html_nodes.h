#pragma once
// Reading the nodes of a parsed HTML tree (gumbo): element kinds, attributes, text
// content. Shared by the HTML readers of this folder. Pure; never throw.
#include <gumbo.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaron::content::html {

// Beyond this element depth the readers only collect text: markup nested this deep is
// hostile or broken, and recursion must not exhaust the stack.
inline constexpr int kMaxDepth = 256;

// Elements are told apart by the parser's tag number; string names would cost an
// allocation and a row of comparisons per node on large pages.
inline GumboTag tagOf(const GumboNode* node) { return node->v.element.tag; }

inline bool isElement(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

inline bool isTextLike(const GumboNode* node) {
  return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA;
}

inline const GumboVector& childrenOf(const GumboNode* node) { return node->v.element.children; }
inline const GumboNode* child(const GumboVector& v, unsigned i) { return static_cast<const GumboNode*>(v.data[i]); }

inline bool isListTag(GumboTag tag) { return tag == GUMBO_TAG_UL || tag == GUMBO_TAG_OL; }

// "code-block" is no HTML element, so the parser reports it as unknown.
bool isCodeBlockElement(const GumboNode* node);

// Elements whose content is never document text: code, styling, metadata and fallbacks
// for other renderers.
bool isDroppedElement(GumboTag tag);

// The inline format an element stands for ("bold", "italic", …), or null.
const char* inlineFormatOf(GumboTag tag);

// Block containers that end the line they produced.
bool endsLine(GumboTag tag);

// Elements that start and end a line of their own wherever they stand (paragraphs,
// containers, definition terms and descriptions).
bool isLineBreaking(GumboTag tag);

// The text put between a superscript or subscript and the text before it, so that
// "10<sup>6</sup>" does not read as 106: "^" and "_"; null for other elements.
const char* scriptMarkerOf(GumboTag tag);

// The attribute's value (unreadable bytes replaced), or nullopt when absent.
std::optional<std::string> attribute(const GumboNode* node, const char* name);
// The attribute as a finite number, or nullopt.
std::optional<double> finiteNumberAttribute(const GumboNode* node, const char* name);
// Whether the class attribute lists `cls`.
bool hasClass(const GumboNode* node, std::string_view cls);

// The concatenated text of all descendants (iteratively), without dropped elements and,
// when `skipLists`, without nested ul/ol.
std::string textContent(const GumboNode* root, bool skipLists);

// Collects descendants matching `pred` in document order, not descending into elements
// for which `stop` holds.
template <typename Pred, typename Stop>
void collect(const GumboNode* root, Pred pred, Stop stop, std::vector<const GumboNode*>& out) {
  std::vector<std::pair<const GumboNode*, unsigned>> stack{{root, 0}};
  while (!stack.empty()) {
    auto& [node, index] = stack.back();
    const GumboVector& kids = childrenOf(node);
    if (index >= kids.length) {
      stack.pop_back();
      continue;
    }
    const GumboNode* c = child(kids, index++);
    if (!isElement(c)) continue;
    const GumboTag tag = tagOf(c);
    if (isDroppedElement(tag)) continue;
    if (pred(c, tag)) out.push_back(c);
    if (!stop(c, tag)) stack.emplace_back(c, 0);
  }
}

}  // namespace tessaron::content::html
