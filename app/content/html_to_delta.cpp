#include "app/content/html_to_delta.h"

#include <gumbo.h>

#include <vector>

#include "app/content/delta.h"
#include "app/content/gumbo_fragment.h"
#include "app/content/image_url.h"
#include "app/content/links.h"
#include "app/content/text_util.h"

namespace tessaron::content {

namespace {

// Beyond this element depth the walk only collects text: markup nested this deep is
// hostile or broken, and recursion must not exhaust the stack.
constexpr int kMaxDepth = 256;

std::string tagName(const GumboNode* node) {
  const GumboElement& el = node->v.element;
  if (el.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(el.tag);
  GumboStringPiece original = el.original_tag;
  gumbo_tag_from_original_text(&original);
  return text::asciiLower(std::string_view(original.data, original.length));
}

bool isElement(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

bool isTextLike(const GumboNode* node) {
  return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA;
}

// Elements whose content is never document text: code, styling, metadata and fallbacks
// for other renderers.
bool isDroppedElement(const std::string& tag) {
  return tag == "script" || tag == "style" || tag == "template" || tag == "noscript" || tag == "noembed" ||
         tag == "noframes" || tag == "title" || tag == "head" || tag == "meta" || tag == "link" || tag == "base" ||
         tag == "iframe" || tag == "frameset" || tag == "frame";
}

std::optional<std::string> attribute(const GumboNode* node, const char* name) {
  const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
  if (a == nullptr) return std::nullopt;
  return std::string(a->value);
}

bool hasClass(const GumboNode* node, std::string_view cls) {
  auto value = attribute(node, "class");
  if (!value) return false;
  std::size_t pos = 0;
  const std::string& v = *value;
  while (pos < v.size()) {
    while (pos < v.size() && (v[pos] == ' ' || v[pos] == '\t' || v[pos] == '\n' || v[pos] == '\f' || v[pos] == '\r')) {
      ++pos;
    }
    std::size_t end = pos;
    while (end < v.size() && !(v[end] == ' ' || v[end] == '\t' || v[end] == '\n' || v[end] == '\f' || v[end] == '\r')) {
      ++end;
    }
    if (end > pos && std::string_view(v).substr(pos, end - pos) == cls) return true;
    pos = end;
  }
  return false;
}

const GumboVector& childrenOf(const GumboNode* node) { return node->v.element.children; }

const GumboNode* child(const GumboVector& v, unsigned i) { return static_cast<const GumboNode*>(v.data[i]); }

bool isListTag(const std::string& tag) { return tag == "ul" || tag == "ol"; }

// The concatenated text of all descendants (iteratively), without dropped elements and,
// when `skipLists`, without nested ul/ol.
std::string textContent(const GumboNode* root, bool skipLists) {
  std::string out;
  std::vector<std::pair<const GumboNode*, unsigned>> stack{{root, 0}};
  while (!stack.empty()) {
    auto& [node, index] = stack.back();
    const GumboVector& kids = childrenOf(node);
    if (index >= kids.length) {
      stack.pop_back();
      continue;
    }
    const GumboNode* c = child(kids, index++);
    if (isTextLike(c)) {
      out += c->v.text.text;
    } else if (isElement(c)) {
      const std::string tag = tagName(c);
      if (isDroppedElement(tag) || (skipLists && isListTag(tag))) continue;
      stack.emplace_back(c, 0);
    }
  }
  return out;
}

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
    const std::string tag = tagName(c);
    if (isDroppedElement(tag)) continue;
    if (pred(c, tag)) out.push_back(c);
    if (!stop(c, tag)) stack.emplace_back(c, 0);
  }
}

// Lines of a heading, list item or quote: trailing newlines removed and empty lines
// dropped (they would render as empty blocks that read back as nothing).
std::string blockText(const std::string& raw) {
  std::string out;
  out.reserve(raw.size());
  for (char c : raw) {
    if (c == '\n' && (out.empty() || out.back() == '\n')) continue;
    out.push_back(c);
  }
  return text::stripTrailingNewlines(out);
}

// Removes opening and closing html/body tags (any case, with attributes).
std::string stripHtmlBodyTags(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '<') {
      std::size_t j = i + 1;
      if (j < s.size() && s[j] == '/') ++j;
      const std::string word = text::asciiLower(s.substr(j, 4));
      const std::size_t after = j + 4;
      if ((word == "html" || word == "body") && after <= s.size()) {
        const bool boundary = after == s.size() || s[after] == '>' || s[after] == '/' || s[after] == ' ' ||
                              s[after] == '\t' || s[after] == '\n' || s[after] == '\r' || s[after] == '\f';
        const std::size_t close = s.find('>', after);
        if (boundary && close != std::string_view::npos) {
          i = close + 1;
          continue;
        }
      }
    }
    out.push_back(s[i]);
    ++i;
  }
  return out;
}

class Converter {
 public:
  explicit Converter(const HtmlToDeltaOptions& options) : options_(options) {}

  Json ops = Json::array();

  void walkChildren(const GumboNode* node, const Json& attrs, int depth) {
    const GumboVector& kids = childrenOf(node);
    for (unsigned i = 0; i < kids.length; ++i) walk(child(kids, i), attrs, depth);
  }

 private:
  void appendText(const std::string& s, const Json& attrs) {
    if (s.empty()) return;
    Json op = Json::object();
    op["insert"] = s;
    if (!attrs.empty()) op["attributes"] = attrs;
    ops.push_back(std::move(op));
  }

  void appendNewline() { ops.push_back(Json{{"insert", "\n"}}); }

  bool lastIsTextEndingInNewline() const {
    if (ops.empty()) return false;
    const Json& ins = ops.back()["insert"];
    return ins.is_string() && text::endsWith(ins.get_ref<const std::string&>(), "\n");
  }

  static Json with(const Json& attrs, const char* key, Json value) {
    Json out = attrs;
    out[key] = std::move(value);
    return out;
  }

  // Union of the inline formats found in the element's formatting children.
  void flatten(const GumboNode* node, Json& into, int depth) {
    if (depth > kMaxDepth) return;
    const GumboVector& kids = childrenOf(node);
    for (unsigned i = 0; i < kids.length; ++i) {
      const GumboNode* c = child(kids, i);
      if (!isElement(c)) continue;
      const std::string tag = tagName(c);
      if (tag == "strong" || tag == "b") {
        into["bold"] = true;
      } else if (tag == "em" || tag == "i") {
        into["italic"] = true;
      } else if (tag == "u") {
        into["underline"] = true;
      } else if (tag == "s" || tag == "del" || tag == "strike") {
        into["strike"] = true;
      } else if (tag == "code") {
        into["code"] = true;
      } else if (tag == "a") {
        if (auto href = attribute(c, "href")) {
          if (auto safe = sanitizeUrl(*href)) into["link"] = *safe;
        }
      } else {
        continue;
      }
      // Formatting and link children are scanned too, so that a rendered line (where
      // a link wraps the formats) reads back with the same attributes.
      flatten(c, into, depth + 1);
    }
  }

  void appendBlockLine(const std::string& raw, Json blockAttrs, const GumboNode* formatSource, int depth) {
    const std::string t = blockText(raw);
    if (t.empty()) return;
    Json flat = Json::object();
    flatten(formatSource, flat, depth);
    for (auto& [k, v] : flat.items()) blockAttrs[k] = v;
    Json op = Json::object();
    op["insert"] = t + "\n";
    op["attributes"] = std::move(blockAttrs);
    ops.push_back(std::move(op));
  }

  // The images of a heading, list item or quote line. They end with a newline of their
  // own: left open, they would join the next block's line (an image moving into the next
  // list item), and the document would change on every round trip.
  void appendImagesIn(const GumboNode* node, bool skipLists) {
    std::vector<const GumboNode*> imgs;
    collect(
        node, [](const GumboNode*, const std::string& tag) { return tag == "img"; },
        [skipLists](const GumboNode*, const std::string& tag) { return skipLists && isListTag(tag); }, imgs);
    const std::size_t before = ops.size();
    for (const GumboNode* img : imgs) appendImage(img);
    if (ops.size() > before) appendNewline();
  }

  void appendImage(const GumboNode* node) {
    auto src = attribute(node, "src");
    if (!src || src->empty()) return;
    std::string value = *src;
    if (!options_.libraryRoot.empty()) {
      const std::string prefix = "file://" + options_.libraryRoot + "/";
      if (text::startsWith(value, prefix)) value = value.substr(prefix.size());
    }
    if (value.empty() || !isSafeImageValue(value)) return;
    Json op = Json::object();
    op["insert"] = Json{{"image", value}};
    Json attrs = Json::object();
    if (auto w = attribute(node, "width")) attrs["width"] = *w;
    if (auto h = attribute(node, "height")) attrs["height"] = *h;
    if (!attrs.empty()) op["attributes"] = std::move(attrs);
    ops.push_back(std::move(op));
  }

  void appendList(const GumboNode* list, const std::string& tag, int depth) {
    const std::string kind = tag == "ol" ? "ordered" : "bullet";
    const GumboVector& kids = childrenOf(list);
    for (unsigned i = 0; i < kids.length; ++i) {
      const GumboNode* item = child(kids, i);
      if (!isElement(item) || tagName(item) != "li") continue;
      appendBlockLine(textContent(item, true), Json{{"list", kind}}, item, depth);
      appendImagesIn(item, true);
      if (depth >= kMaxDepth) continue;
      std::vector<const GumboNode*> nested;
      collect(
          item, [](const GumboNode*, const std::string& t) { return isListTag(t); },
          [](const GumboNode*, const std::string& t) { return isListTag(t); }, nested);
      for (const GumboNode* n : nested) appendList(n, tagName(n), depth + 1);
    }
  }

  void appendQuote(const GumboNode* quote, int depth) {
    std::vector<const GumboNode*> paragraphs;
    const GumboVector& kids = childrenOf(quote);
    for (unsigned i = 0; i < kids.length; ++i) {
      const GumboNode* c = child(kids, i);
      if (isElement(c) && tagName(c) == "p") paragraphs.push_back(c);
    }
    if (paragraphs.empty()) paragraphs.push_back(quote);
    for (const GumboNode* p : paragraphs) {
      appendBlockLine(textContent(p, false), Json{{"blockquote", true}}, p, depth);
      appendImagesIn(p, false);
    }
  }

  bool appendPdfCard(const GumboNode* node) {
    auto path = attribute(node, "data-pdf-path");
    if (!path || !hasPdfSuffix(*path)) return false;
    PdfEmbed pdf;
    pdf.path = *path;
    auto number = [&](const char* name) -> std::optional<double> {
      auto v = attribute(node, name);
      if (!v) return std::nullopt;
      const double d = text::parseNumber(*v);
      if (!std::isfinite(d)) return std::nullopt;
      return d;
    };
    pdf.pdfPages = number("data-pdf-pages");
    pdf.pdfBytes = number("data-pdf-bytes");
    pdf.pdfScannable = attribute(node, "data-pdf-scannable") == std::optional<std::string>("true");
    pdf.pdfTruncated = attribute(node, "data-pdf-truncated") == std::optional<std::string>("true");
    if (auto name = attribute(node, "data-name"); name && !name->empty()) pdf.name = *name;
    ops.push_back(Json{{"insert", Json{{"pdf", pdfEmbedToJson(pdf)}}}});
    appendNewline();
    return true;
  }

  bool appendVideoCard(const GumboNode* node) {
    auto path = attribute(node, "data-video-path");
    if (!path || !hasVideoSuffix(*path)) return false;
    VideoEmbed video;
    video.path = *path;
    auto positive = [&](const char* name) -> std::optional<double> {
      auto v = attribute(node, name);
      if (!v) return std::nullopt;
      const double d = text::parseNumber(*v);
      if (!std::isfinite(d) || d <= 0) return std::nullopt;
      return d;
    };
    video.videoBytes = positive("data-video-bytes");
    video.videoDurationSec = positive("data-video-duration");
    if (auto name = attribute(node, "data-name"); name && !name->empty()) video.name = *name;
    ops.push_back(Json{{"insert", Json{{"localVideo", videoEmbedToJson(video)}}}});
    appendNewline();
    return true;
  }

  void walk(const GumboNode* node, const Json& attrs, int depth) {
    if (isTextLike(node)) {
      appendText(node->v.text.text, attrs);
      return;
    }
    if (!isElement(node)) return;  // comments, documents
    const std::string tag = tagName(node);
    if (tag == "iframe" || tag == "video") {
      if (auto src = attribute(node, "src")) {
        if (auto safe = sanitizeUrl(*src)) ops.push_back(Json{{"insert", Json{{"video", *safe}}}});
      }
      return;
    }
    if (isDroppedElement(tag)) return;
    if (depth > kMaxDepth) {
      appendText(textContent(node, false), attrs);
      return;
    }
    if (tag == "h1" || tag == "h2" || tag == "h3") {
      appendBlockLine(textContent(node, false), Json{{"header", tag[1] - '0'}}, node, depth);
      appendImagesIn(node, false);
    } else if (tag == "p" || tag == "h4" || tag == "h5" || tag == "h6") {
      const std::size_t before = ops.size();
      walkChildren(node, Json::object(), depth + 1);
      if (ops.size() == before || !lastIsTextEndingInNewline()) appendNewline();
    } else if (isListTag(tag)) {
      appendList(node, tag, depth);
    } else if (tag == "blockquote") {
      appendQuote(node, depth);
    } else if (tag == "pre" || tag == "code-block") {
      const std::string code = text::stripTrailingNewlines(textContent(node, false));
      if (!code.empty()) ops.push_back(Json{{"insert", code + "\n"}, {"attributes", Json{{"code-block", true}}}});
    } else if (tag == "img") {
      appendImage(node);
    } else if (tag == "br") {
      appendNewline();
    } else if (tag == "td" || tag == "th") {
      walkChildren(node, attrs, depth + 1);
      appendText(" ", attrs);
    } else if (tag == "strong" || tag == "b") {
      walkChildren(node, with(attrs, "bold", true), depth + 1);
    } else if (tag == "em" || tag == "i") {
      walkChildren(node, with(attrs, "italic", true), depth + 1);
    } else if (tag == "u") {
      walkChildren(node, with(attrs, "underline", true), depth + 1);
    } else if (tag == "s" || tag == "del" || tag == "strike") {
      walkChildren(node, with(attrs, "strike", true), depth + 1);
    } else if (tag == "code") {
      walkChildren(node, with(attrs, "code", true), depth + 1);
    } else if (hasClass(node, "ts-pdf-card") && appendPdfCard(node)) {
      // the card's inner markup is presentation only
    } else if (hasClass(node, "ts-video-card") && appendVideoCard(node)) {
      // likewise
    } else if (tag == "a") {
      std::optional<std::string> safe;
      if (auto href = attribute(node, "href")) safe = sanitizeUrl(*href);
      walkChildren(node, safe ? with(attrs, "link", *safe) : attrs, depth + 1);
    } else {
      const std::size_t before = ops.size();
      walkChildren(node, attrs, depth + 1);
      static const char* kBlocks[] = {"div",        "section", "article", "main",   "aside", "nav", "figure",
                                      "figcaption", "header",  "footer",  "tr",     "dl"};
      bool isBlock = false;
      for (const char* b : kBlocks) isBlock = isBlock || tag == b;
      if (isBlock && ops.size() > before && !lastIsTextEndingInNewline()) appendNewline();
    }
  }

  const HtmlToDeltaOptions& options_;
};

}  // namespace

Json htmlToDelta(std::string_view html, const HtmlToDeltaOptions& options) {
  Json empty = Json{{"ops", Json::array()}};
  if (text::isBlank(html)) return empty;
  const std::string body = text::trim(stripHtmlBodyTags(html));
  if (body.empty()) return empty;

  const GumboFragment fragment(body);
  if (fragment.root() == nullptr) return empty;

  Converter converter(options);
  converter.walkChildren(fragment.root(), Json::object(), 0);
  Json& ops = converter.ops;
  if (!ops.empty()) {
    Json& last = ops.back();
    Json& ins = last["insert"];
    if (ins.is_string()) {
      if (!text::endsWith(ins.get_ref<const std::string&>(), "\n")) ins = ins.get<std::string>() + "\n";
    } else {
      ops.push_back(Json{{"insert", "\n"}});
    }
  }
  return Json{{"ops", std::move(ops)}};
}

}  // namespace tessaron::content
