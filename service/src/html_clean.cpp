/*
 * Turns HTML into either a whitelisted HTML fragment or plain text, both by walking the tree gumbo
 * builds. cleanHtml and htmlToText parse the input, locate the body with findBody, and hand it or
 * its children to serializeClean or appendText, which recurse over child vectors. Both walkers
 * skip what isDroppedElement rejects. serializeClean writes kept tags without attributes apart
 * from a checked href, unwraps all other elements, and uses CleanOptions for image output, text
 * hooks and base-address resolution. The parse tree is owned by a unique_ptr whose deleter frees
 * it on every return path.
 */
#include "html_clean.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include "url_guard.hpp"

namespace tessaron::service {
namespace {

// Frees the whole gumbo parse tree when the owning unique_ptr in cleanHtml or htmlToText goes out
// of scope, including on the early return for a missing body.
struct OutputDeleter {
  void operator()(GumboOutput* o) const { gumbo_destroy_output(&kGumboDefaultOptions, o); }
};

// Tags that start a new line in htmlToText's output; only appendText consults it. BR and HR count
// as blocks even though they have no children.
bool isBlock(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_P: case GUMBO_TAG_DIV: case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3:
    case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_LI: case GUMBO_TAG_UL:
    case GUMBO_TAG_OL: case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_PRE: case GUMBO_TAG_BR: case GUMBO_TAG_TR:
    case GUMBO_TAG_TABLE: case GUMBO_TAG_SECTION: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_HR:
    case GUMBO_TAG_FIGURE: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_MAIN: case GUMBO_TAG_DT: case GUMBO_TAG_DD:
      return true;
    default:
      return false;
  }
}

// Elements kept as themselves; every other element is unwrapped (children kept).
bool isKept(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_P: case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4:
    case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_UL: case GUMBO_TAG_OL: case GUMBO_TAG_LI:
    case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_PRE: case GUMBO_TAG_CODE: case GUMBO_TAG_STRONG:
    case GUMBO_TAG_B: case GUMBO_TAG_EM: case GUMBO_TAG_I: case GUMBO_TAG_U: case GUMBO_TAG_S:
    case GUMBO_TAG_A: case GUMBO_TAG_BR: case GUMBO_TAG_HR: case GUMBO_TAG_TABLE: case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TBODY: case GUMBO_TAG_TR: case GUMBO_TAG_TH: case GUMBO_TAG_TD: case GUMBO_TAG_SUB:
    case GUMBO_TAG_SUP: case GUMBO_TAG_DIV:
      return true;
    default:
      return false;
  }
}

// Plain substring test, so a needle matches anywhere inside a longer class or id, e.g. "nav"
// inside "site-navbar".
bool containsAny(const std::string& haystack, std::initializer_list<const char*> needles) {
  return std::any_of(needles.begin(), needles.end(),
                     [&](const char* n) { return haystack.find(n) != std::string::npos; });
}

// Lowers byte by byte through unsigned char so bytes above 0x7F reach tolower in range; non-ASCII
// letters pass through as they are.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return s;
}

// Case-insensitive prefix check; an href with any other scheme, or a relative path left
// unresolved, is written without its href by serializeClean.
bool safeLink(const std::string& href) {
  const std::string l = lower(href);
  return l.rfind("http://", 0) == 0 || l.rfind("https://", 0) == 0 || l.rfind("mailto:", 0) == 0 ||
         l.rfind("wikilink://", 0) == 0 || l.rfind("anchor://", 0) == 0 || l.rfind("#", 0) == 0;
}

// Leaves the address unchanged when there is no base or nothing to resolve; otherwise a failed
// resolveUrl yields an empty string, which callers treat as no address.
std::string resolved(const CleanOptions& o, const std::string& url) {
  if (o.baseUrl.empty() || url.empty()) return url;
  return resolveUrl(o.baseUrl, url).value_or(std::string());
}

}  // namespace

// Escapes the characters that matter in text and in double-quoted attribute values, which is how
// serializeClean writes every attribute. The input size is reserved as a lower bound for the
// output.
std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Returns empty for non-elements and for absent attributes, so callers cannot tell a present but
// empty attribute from a missing one.
std::string attribute(const GumboNode* node, const char* name) {
  if (node->type != GUMBO_NODE_ELEMENT) return {};
  const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
  return a ? std::string(a->value) : std::string();
}

// The first tag list is dropped whatever dropBoilerplate says; the tag, attribute and class checks
// that follow run only when it is set.
bool isDroppedElement(const GumboNode* node, bool dropBoilerplate) {
  if (node->type != GUMBO_NODE_ELEMENT) return false;
  switch (node->v.element.tag) {
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT: case GUMBO_TAG_EMBED: case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_SVG:
    case GUMBO_TAG_HEAD: case GUMBO_TAG_TITLE: case GUMBO_TAG_META: case GUMBO_TAG_LINK: case GUMBO_TAG_BUTTON:
    case GUMBO_TAG_INPUT: case GUMBO_TAG_SELECT: case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_CANVAS:
      return true;
    default:
      break;
  }
  if (!dropBoilerplate) return false;
  switch (node->v.element.tag) {
    case GUMBO_TAG_NAV: case GUMBO_TAG_HEADER: case GUMBO_TAG_FOOTER: case GUMBO_TAG_ASIDE: case GUMBO_TAG_FORM:
    case GUMBO_TAG_MENU:
      return true;
    default:
      break;
  }
  if (attribute(node, "hidden").size() || lower(attribute(node, "aria-hidden")) == "true") return true;
  const std::string role = lower(attribute(node, "role"));
  if (role == "navigation" || role == "banner" || role == "contentinfo" || role == "complementary") return true;
  // Class and id are joined with a space, so "-ad " matches a class ending in -ad: class "top-ad"
  // with id "x" becomes "top-ad x".
  const std::string marks = lower(attribute(node, "class") + " " + attribute(node, "id"));
  return containsAny(marks, {"nav", "menu", "footer", "sidebar", "comment", "share", "advert", "ad-", "-ad ",
                             "banner", "breadcrumb", "related", "subscribe", "cookie", "popup"});
}

// Writes node and its descendants to out. Text goes through onText first and is escaped only when
// that hook is absent or returns false; comments and other node kinds produce nothing.
void serializeClean(const GumboNode* node, const CleanOptions& o, std::string& out) {
  if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
    if (o.onText && o.onText(node, out)) return;
    out += escapeHtml(node->v.text.text);
    return;
  }
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) return;
  if (isDroppedElement(node, o.dropBoilerplate)) return;
  // Documents and elements keep their children in different union members; choosing here lets both
  // share the recursion below.
  const GumboVector* children =
      node->type == GUMBO_NODE_DOCUMENT ? &node->v.document.children : &node->v.element.children;
  if (node->type == GUMBO_NODE_ELEMENT) {
    const GumboTag tag = node->v.element.tag;
    if (tag == GUMBO_TAG_IMG) {
      std::string src = attribute(node, "src");
      // A missing or data: src falls back to data-src; if that is also missing or inline data, the
      // image produces nothing.
      if (src.empty() || lower(src).rfind("data:", 0) == 0) src = attribute(node, "data-src");
      if (src.empty() || lower(src).rfind("data:", 0) == 0) return;  // inline data images are not fetched
      src = resolved(o, src);
      const std::string alt = attribute(node, "alt");
      // With onImage set, its output replaces the image even when resolution emptied src; without
      // it, only http(s) and media/ addresses are written, as a bare img tag.
      if (o.onImage) {
        out += o.onImage(src, alt);
      } else if (!src.empty()) {
        const std::string l = lower(src);
        if (l.rfind("http://", 0) == 0 || l.rfind("https://", 0) == 0 || l.rfind("media/", 0) == 0) {
          out += "<img src=\"" + escapeHtml(src) + "\"";
          if (!alt.empty()) out += " alt=\"" + escapeHtml(alt) + "\"";
          out += ">";
        }
      }
      return;
    }
    // Kept elements are written with gumbo's normalized lowercase name and no attributes except a
    // vetted href on links, so class, style and event-handler attributes never reach the output.
    if (isKept(tag)) {
      const char* name = gumbo_normalized_tagname(tag);
      out += "<";
      out += name;
      if (tag == GUMBO_TAG_A) {
        const std::string href = resolved(o, attribute(node, "href"));
        if (!href.empty() && safeLink(href)) out += " href=\"" + escapeHtml(href) + "\"";
      }
      out += ">";
      // BR and HR get no closing tag, and any children they have are not visited.
      if (tag == GUMBO_TAG_BR || tag == GUMBO_TAG_HR) return;
      for (unsigned i = 0; i < children->length; ++i) {
        serializeClean(static_cast<const GumboNode*>(children->data[i]), o, out);
      }
      out += "</";
      out += name;
      out += ">";
      return;
    }
  }
  // Elements that are neither dropped nor kept, and the document node, are unwrapped: only their
  // children are written.
  for (unsigned i = 0; i < children->length; ++i) serializeClean(static_cast<const GumboNode*>(children->data[i]), o, out);
}

// Concatenates raw, unescaped text under node. Unlike serializeClean it keeps boilerplate and
// drops only the always-dropped tags.
void appendText(const GumboNode* node, std::string& out) {
  if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
    out += node->v.text.text;
    return;
  }
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) return;
  if (isDroppedElement(node, false)) return;
  const GumboVector* children =
      node->type == GUMBO_NODE_DOCUMENT ? &node->v.document.children : &node->v.element.children;
  const bool block = node->type == GUMBO_NODE_ELEMENT && isBlock(node->v.element.tag);
  // A newline goes before and after each block only when out is non-empty and does not already end
  // in one, so <p>a</p><p>b</p> gives "a\nb\n" without doubled breaks.
  if (block && !out.empty() && out.back() != '\n') out.push_back('\n');
  for (unsigned i = 0; i < children->length; ++i) appendText(static_cast<const GumboNode*>(children->data[i]), out);
  if (block && !out.empty() && out.back() != '\n') out.push_back('\n');
}

// Depth-first search for the first body element; nullptr when there is none, which cleanHtml and
// htmlToText turn into empty output.
const GumboNode* findBody(const GumboNode* root) {
  if (root->type != GUMBO_NODE_ELEMENT) return nullptr;
  if (root->v.element.tag == GUMBO_TAG_BODY) return root;
  const GumboVector& c = root->v.element.children;
  for (unsigned i = 0; i < c.length; ++i) {
    if (const GumboNode* b = findBody(static_cast<const GumboNode*>(c.data[i]))) return b;
  }
  return nullptr;
}

// Only the body's children are serialized, so the body tag itself never appears in the result.
std::string cleanHtml(const std::string& html, const CleanOptions& options) {
  std::unique_ptr<GumboOutput, OutputDeleter> parsed(gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()));
  std::string out;
  const GumboNode* body = findBody(parsed->root);
  if (!body) return out;
  const GumboVector& c = body->v.element.children;
  for (unsigned i = 0; i < c.length; ++i) serializeClean(static_cast<const GumboNode*>(c.data[i]), options, out);
  return out;
}

// The body itself is passed to appendText; body is not a block tag, so no newline is added around
// the whole text.
std::string htmlToText(const std::string& html) {
  std::unique_ptr<GumboOutput, OutputDeleter> parsed(gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()));
  std::string out;
  const GumboNode* body = findBody(parsed->root);
  if (body) appendText(body, out);
  return out;
}

}  // namespace tessaron::service
