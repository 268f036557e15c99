/*
 * Turns a fetched page into a readable Article. The HTML is parsed with gumbo. The title comes
 * from og:title, else <title>, else the first <h1>, and is capped at 300 characters. The content
 * element is an <article> or <main> holding more than 140 characters, else the highest scoring
 * container from paragraph-density scoring, else the body. That element is serialised through
 * serializeClean, whose image callback collects absolute http(s) images and puts numbered tokens
 * in their place. Plain text is then derived from the cleaned HTML. toUtf8 separately re-encodes
 * raw bytes using charsetOf and iconv.
 */
#include "readability.hpp"

#include <iconv.h>

#include <algorithm>
#include <map>
#include <memory>

#include "html_clean.hpp"
#include "text_terms.hpp"

namespace tessaron::service {
namespace {

// Frees the parse tree when the unique_ptr in extractArticle leaves scope, including on the early
// return.
struct OutputDeleter {
  void operator()(GumboOutput* o) const { gumbo_destroy_output(&kGumboDefaultOptions, o); }
};

const GumboVector* childrenOf(const GumboNode* n) {
  if (n->type == GUMBO_NODE_ELEMENT) return &n->v.element.children;
  if (n->type == GUMBO_NODE_DOCUMENT) return &n->v.document.children;
  return nullptr;
}

// Depth-first, pre-order search, so the result is the first matching element in document order.
// Text nodes end the descent, which keeps childrenOf non-null in the loop.
const GumboNode* findFirst(const GumboNode* n, GumboTag tag) {
  if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_DOCUMENT) return nullptr;
  if (n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == tag) return n;
  const GumboVector* c = childrenOf(n);
  for (unsigned i = 0; i < c->length; ++i) {
    if (const GumboNode* f = findFirst(static_cast<const GumboNode*>(c->data[i]), tag)) return f;
  }
  return nullptr;
}

// Text of an element regardless of what it is (e.g. <title>, which cleaning drops).
std::string rawText(const GumboNode* n) {
  if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) return n->v.text.text;
  if (n->type != GUMBO_NODE_ELEMENT) return {};
  std::string s;
  const GumboVector& c = n->v.element.children;
  for (unsigned i = 0; i < c.length; ++i) s += rawText(static_cast<const GumboNode*>(c.data[i]));
  return s;
}

std::string textOf(const GumboNode* n) {
  std::string s;
  appendText(n, s);
  return collapseSpace(s);
}

// Matches either property= or name=. A match with empty content yields an empty string, which the
// callers treat as not found, so the search continues through later nodes.
std::string metaContent(const GumboNode* n, const char* property) {
  if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_DOCUMENT) return {};
  if (n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == GUMBO_TAG_META &&
      (attribute(n, "property") == property || attribute(n, "name") == property)) {
    return attribute(n, "content");
  }
  const GumboVector* c = childrenOf(n);
  for (unsigned i = 0; i < c->length; ++i) {
    std::string v = metaContent(static_cast<const GumboNode*>(c->data[i]), property);
    if (!v.empty()) return v;
  }
  return {};
}

// Paragraph-density scoring: each container earns the text length of its direct
// paragraph-like children, and half of that goes to its parent, so the element
// that directly holds most of the prose wins over the whole page.
void score(const GumboNode* n, std::map<const GumboNode*, double>& scores) {
  if (n->type != GUMBO_NODE_ELEMENT || isDroppedElement(n, true)) return;
  const GumboVector& c = n->v.element.children;
  double own = 0;
  for (unsigned i = 0; i < c.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(c.data[i]);
    if (child->type == GUMBO_NODE_ELEMENT && !isDroppedElement(child, true)) {
      const GumboTag t = child->v.element.tag;
      if (t == GUMBO_TAG_P || t == GUMBO_TAG_PRE || t == GUMBO_TAG_BLOCKQUOTE || t == GUMBO_TAG_UL ||
          t == GUMBO_TAG_OL || t == GUMBO_TAG_H2 || t == GUMBO_TAG_H3) {
        const std::string text = textOf(child);
        own += static_cast<double>(charCount(text));
        // Each ASCII comma adds 2, favouring real prose. For example, a div with two 100-character
        // <p> children holding 3 commas each earns 2×(100+6)=212, and its parent gets 106.
        own += static_cast<double>(std::count(text.begin(), text.end(), ',')) * 2;
      }
    }
    // The recursion reaches every child, but non-elements and dropped elements return at once, so
    // their subtrees score nothing.
    score(child, scores);
  }
  if (own > 0) {
    // Scores accumulate, so a parent gains half of each scoring child's own score on top of its
    // own.
    scores[n] += own;
    if (n->parent && n->parent->type == GUMBO_NODE_ELEMENT) scores[n->parent] += own / 2;
  }
}

const GumboNode* pickContent(const GumboNode* root) {
  // An <article> or <main> is used directly only when it holds more than 140 characters of text.
  // Otherwise scoring decides.
  if (const GumboNode* a = findFirst(root, GUMBO_TAG_ARTICLE); a && charCount(textOf(a)) > 140) return a;
  if (const GumboNode* m = findFirst(root, GUMBO_TAG_MAIN); m && charCount(textOf(m)) > 140) return m;
  std::map<const GumboNode*, double> scores;
  score(root, scores);
  const GumboNode* best = nullptr;
  double bestScore = 0;
  // The strict > keeps the first of equal scores in the map's pointer order.
  for (const auto& [node, s] : scores) {
    if (s > bestScore) {
      best = node;
      bestScore = s;
    }
  }
  // If nothing scored, the body is used. A null result makes extractArticle return only the title.
  return best ? best : findBody(root);
}

std::string charsetOf(const std::string& contentType, const std::string& body) {
  auto after = [](const std::string& s, std::size_t pos) {
    std::string cs;
    while (pos < s.size() && (s[pos] == '"' || s[pos] == '\'' || s[pos] == ' ')) ++pos;
    while (pos < s.size() && (std::isalnum(static_cast<unsigned char>(s[pos])) || s[pos] == '-' || s[pos] == '_')) {
      cs.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(s[pos]))));
      ++pos;
    }
    return cs;
  };
  // The header search is case-sensitive. Only the body sample below is lowercased.
  if (auto p = contentType.find("charset="); p != std::string::npos) return after(contentType, p + 8);
  // The first "charset=" anywhere in the first 4096 bytes is used, whether or not it sits in a
  // <meta> tag.
  std::string head = body.substr(0, 4096);
  std::transform(head.begin(), head.end(), head.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  if (auto p = head.find("charset="); p != std::string::npos) return after(head, p + 8);
  return "utf-8";
}

}  // namespace

std::string toUtf8(const std::string& body, const std::string& contentType) {
  const std::string cs = charsetOf(contentType, body);
  // An empty charset, as from "charset=" followed by an unreadable value, also leaves the bytes
  // untouched.
  if (cs.empty() || cs == "utf-8" || cs == "utf8" || cs == "us-ascii") return body;
  iconv_t cd = iconv_open("UTF-8", cs.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return body;
  // Each input byte is allowed three output bytes, plus 16 to spare. A 1000-byte page gets a
  // 3016-byte buffer.
  std::string out(body.size() * 3 + 16, '\0');
  char* in = const_cast<char*>(body.data());  // iconv's interface is not const-correct
  std::size_t inLeft = body.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
      // With fewer than 4 bytes of room left, conversion stops and the remaining input is dropped.
      if (outLeft < 4) break;
      // Undecodable byte: skip it and mark the gap, rather than failing the import.
      ++in;
      --inLeft;
      *outPtr++ = '?';
      --outLeft;
    }
  }
  iconv_close(cd);
  // Shrinks the buffer to the bytes iconv actually wrote.
  out.resize(out.size() - outLeft);
  return out;
}

Article extractArticle(const std::string& html, const std::string& pageUrl) {
  std::unique_ptr<GumboOutput, OutputDeleter> parsed(
      gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()));
  Article a;
  // The title is taken from og:title, then <title>, then the first <h1>. Each later source is
  // tried only while the title is still empty.
  a.title = collapseSpace(metaContent(parsed->root, "og:title"));
  if (a.title.empty()) {
    if (const GumboNode* t = findFirst(parsed->root, GUMBO_TAG_TITLE)) a.title = collapseSpace(rawText(t));
  }
  if (a.title.empty()) {
    if (const GumboNode* h = findFirst(parsed->root, GUMBO_TAG_H1)) a.title = textOf(h);
  }
  a.title = truncateChars(a.title, 300);

  const GumboNode* content = pickContent(parsed->root);
  if (!content) return a;
  CleanOptions opts;
  opts.baseUrl = pageUrl;
  opts.dropBoilerplate = true;
  opts.onImage = [&a](const std::string& src, const std::string& alt) -> std::string {
    if (src.empty() || a.images.size() >= kMaxArticleImages) return {};
    const std::string l = src.substr(0, 8);
    if (l.rfind("http://", 0) != 0 && l.rfind("https://", 0) != 0) return {};
    // Tokens are numbered from 1 in document order, such as "@@TS_IMG_1@@". The lambda captures
    // `a` by reference, so images fills during serializeClean.
    ArticleImage img{src, "@@TS_IMG_" + std::to_string(a.images.size() + 1) + "@@", collapseSpace(alt)};
    a.images.push_back(img);
    return img.token;
  };
  serializeClean(content, opts, a.contentHtml);

  // Text from the cleaned HTML, so that it holds exactly what the article HTML holds.
  std::string text = htmlToText(a.contentHtml);
  for (const auto& img : a.images) {
    // Removes every occurrence of each token, rescanning from the start after each erase.
    for (auto p = text.find(img.token); p != std::string::npos; p = text.find(img.token)) text.erase(p, img.token.size());
  }
  std::string joined;
  // Keep paragraph structure: collapse spaces within lines, drop empty lines.
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto end = text.find('\n', start);
    // Each line is space-collapsed on its own. Non-empty lines are joined with a blank line
    // between them.
    const std::string line = collapseSpace(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (!line.empty()) {
      if (!joined.empty()) joined += "\n\n";
      joined += line;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  a.text = std::move(joined);
  return a;
}

}  // namespace tessaron::service
