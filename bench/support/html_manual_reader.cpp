/*
 * Parses one HTML manual page with gumbo into a CorpusDocument. The first non-empty <title> found
 * depth-first becomes the description. A Walker then descends the element tree, starting a new
 * section at each h1–h4 and turning each innermost block element into one paragraph. Headings,
 * paragraphs and the title all use appendText, which skips scripts, styles, head, nav and the
 * navigation and table-of-contents classes. The parse output is freed before the page's result is
 * returned.
 */
#include "bench/support/html_manual_reader.h"

#include <gumbo.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "app/text/trim.h"

namespace tessaron::bench {
namespace {

// An unreadable or missing file gives an empty string, which makes readHtmlManualPage return
// false.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// This is a substring test on the whole class attribute, so "toc" also matches a class value such
// as "toc-entry".
bool hasClass(const GumboElement& e, const char* name) {
  const GumboAttribute* cls = gumbo_get_attribute(&e.attributes, "class");
  return cls != nullptr && std::strstr(cls->value, name) != nullptr;
}

bool isSkipped(const GumboElement& e) {
  switch (e.tag) {
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_HEAD: case GUMBO_TAG_NAV:
      return true;
    default:
      // DocBook's navigation bars and the tables of contents repeat the headings.
      return hasClass(e, "navheader") || hasClass(e, "navfooter") || hasClass(e, "toc") || hasClass(e, "breadcrumbs");
  }
}

bool isHeading(GumboTag t) { return t == GUMBO_TAG_H1 || t == GUMBO_TAG_H2 || t == GUMBO_TAG_H3 || t == GUMBO_TAG_H4; }

bool isBlock(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_P: case GUMBO_TAG_LI: case GUMBO_TAG_DD: case GUMBO_TAG_DT: case GUMBO_TAG_PRE:
    case GUMBO_TAG_TD: case GUMBO_TAG_BLOCKQUOTE:
      return true;
    default:
      return false;
  }
}

// Searches the children recursively. An li that holds a p is therefore not taken as a paragraph
// itself; the walker descends into it and the inner p supplies the text.
bool containsBlock(const GumboNode& node) {
  if (node.type != GUMBO_NODE_ELEMENT) return false;
  const GumboVector& children = node.v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_ELEMENT && (isBlock(child->v.element.tag) || containsBlock(*child))) return true;
  }
  return false;
}

// Text, white-space and CDATA nodes contribute their raw text. A br adds a space so the words on
// either side stay apart. Skipped elements contribute nothing, at any depth.
void appendText(const GumboNode& node, std::string& out) {
  if (node.type == GUMBO_NODE_TEXT || node.type == GUMBO_NODE_WHITESPACE || node.type == GUMBO_NODE_CDATA) {
    out += node.v.text.text;
    return;
  }
  if (node.type != GUMBO_NODE_ELEMENT || isSkipped(node.v.element)) return;
  if (node.v.element.tag == GUMBO_TAG_BR) out += ' ';
  const GumboVector& children = node.v.element.children;
  for (unsigned i = 0; i < children.length; ++i) appendText(*static_cast<const GumboNode*>(children.data[i]), out);
}

// Runs of white space (newlines included) become one space.
std::string collapsed(const std::string& s) {
  // space is set only once out has text, and a space is written only before the next kept
  // character. Leading and trailing white space therefore vanish: "  a \n b " becomes "a b".
  std::string out;
  bool space = false;
  for (const char c : s) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(c);
  }
  return out;
}

struct Walker {
  CorpusDocument& doc;
  CorpusSection section;

  // A section is kept only with both a heading and at least one paragraph; otherwise it is
  // dropped. Either way a fresh, empty section follows.
  void flush() {
    if (!section.heading.empty() && !section.paragraphs.empty()) doc.sections.push_back(std::move(section));
    section = CorpusSection{};
  }

  void walk(const GumboNode& node) {
    if (node.type != GUMBO_NODE_ELEMENT || isSkipped(node.v.element)) return;
    const GumboTag tag = node.v.element.tag;
    // A heading closes the current section and names the next one; its subtree is not walked for
    // paragraphs.
    if (isHeading(tag)) {
      flush();
      std::string heading;
      appendText(node, heading);
      section.heading = collapsed(text::trimWellFormed(heading));
      return;
    }
    if (isBlock(tag) && !containsBlock(node)) {
      std::string paragraph;
      appendText(node, paragraph);
      // pre blocks keep their inner line breaks and indentation; only their ends are trimmed.
      paragraph = tag == GUMBO_TAG_PRE ? text::trimWellFormed(paragraph) : collapsed(text::trimWellFormed(paragraph));
      if (!paragraph.empty()) section.paragraphs.push_back(std::move(paragraph));
      return;
    }
    const GumboVector& children = node.v.element.children;
    for (unsigned i = 0; i < children.length; ++i) walk(*static_cast<const GumboNode*>(children.data[i]));
  }
};

// Depth-first, returning the first non-empty title.
std::string titleOf(const GumboNode& node) {
  if (node.type != GUMBO_NODE_ELEMENT) return {};
  if (node.v.element.tag == GUMBO_TAG_TITLE) {
    std::string t;
    const GumboVector& children = node.v.element.children;
    for (unsigned i = 0; i < children.length; ++i) appendText(*static_cast<const GumboNode*>(children.data[i]), t);
    return collapsed(text::trimWellFormed(t));
  }
  const GumboVector& children = node.v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    std::string t = titleOf(*static_cast<const GumboNode*>(children.data[i]));
    if (!t.empty()) return t;
  }
  return {};
}

}  // namespace

bool readHtmlManualPage(const std::string& path, CorpusDocument& doc) {
  const std::string html = readFile(path);
  if (html.empty()) return false;
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  doc.description = titleOf(*output->root);
  Walker walker{doc, {}};
  // Text before the first heading belongs to the page's title.
  walker.section.heading = doc.description;
  walker.walk(*output->root);
  walker.flush();
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  // doc may already hold sections when this returns false because the description is empty.
  return !doc.description.empty() && !doc.sections.empty();
}

}  // namespace tessaron::bench
