#include "app/content/html_to_delta.h"

#include <gumbo.h>

#include <unordered_map>
#include <vector>

#include "app/content/delta.h"
#include "app/content/escape.h"
#include "app/content/gumbo_fragment.h"
#include "app/content/image_url.h"
#include "app/content/links.h"
#include "app/content/media_address.h"
#include "app/text/lower_case.h"
#include "app/text/number_text.h"
#include "app/text/trim.h"

namespace tessaron::content {

namespace {

// Beyond this element depth the walk only collects text: markup nested this deep is
// hostile or broken, and recursion must not exhaust the stack.
constexpr int kMaxDepth = 256;

// Elements are told apart by the parser's tag number; string names would cost an
// allocation and a row of comparisons per node on large pages.
GumboTag tagOf(const GumboNode* node) { return node->v.element.tag; }

// "code-block" is no HTML element, so the parser reports it as unknown.
bool isCodeBlockElement(const GumboNode* node) {
  const GumboElement& el = node->v.element;
  if (el.tag != GUMBO_TAG_UNKNOWN) return false;
  GumboStringPiece original = el.original_tag;
  gumbo_tag_from_original_text(&original);
  return text::asciiLower(std::string_view(original.data, original.length)) == "code-block";
}

bool isElement(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

bool isTextLike(const GumboNode* node) {
  return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA;
}

// Elements whose content is never document text: code, styling, metadata and fallbacks
// for other renderers.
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

std::optional<std::string> attribute(const GumboNode* node, const char* name) {
  const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
  if (a == nullptr) return std::nullopt;
  return replaceUnreadable(a->value);
}

std::optional<double> finiteNumberAttribute(const GumboNode* node, const char* name) {
  auto v = attribute(node, name);
  if (!v) return std::nullopt;
  const double d = text::parseNumber(*v);
  if (!std::isfinite(d)) return std::nullopt;
  return d;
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

bool isListTag(GumboTag tag) { return tag == GUMBO_TAG_UL || tag == GUMBO_TAG_OL; }

// The inline format an element stands for, or null.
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

// Block containers that end the line they produced.
bool endsLine(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_DIV: case GUMBO_TAG_SECTION: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_MAIN: case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_NAV: case GUMBO_TAG_FIGURE: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER: case GUMBO_TAG_TR: case GUMBO_TAG_DL:
      return true;
    default:
      return false;
  }
}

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
      out += replaceUnreadable(c->v.text.text);
    } else if (isElement(c)) {
      const GumboTag tag = tagOf(c);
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
    const GumboTag tag = tagOf(c);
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

bool equalsAsciiNoCase(std::string_view a, std::string_view lowerB) {
  if (a.size() != lowerB.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char c = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (c != lowerB[i]) return false;
  }
  return true;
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
      const std::string_view word = s.substr(j, 4);
      const std::size_t after = j + 4;
      if ((equalsAsciiNoCase(word, "html") || equalsAsciiNoCase(word, "body")) && after <= s.size()) {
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

  // A block line (heading, list item, quote, code, card) starts on a line of its own.
  // Inline text or an embed left open before it would otherwise join that line and take
  // its block format, and a second conversion would read the joined line differently.
  void closeOpenLine() {
    if (!ops.empty() && !lastIsTextEndingInNewline()) appendNewline();
  }

  bool lastIsTextEndingInNewline() const {
    if (ops.empty()) return false;
    const Json& ins = ops.back()["insert"];
    return ins.is_string() && ins.get_ref<const std::string&>().ends_with("\n");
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
      const char* format = inlineFormatOf(tagOf(c));
      if (format != nullptr) {
        into[format] = true;
      } else if (tagOf(c) == GUMBO_TAG_A) {
        if (auto safe = safeHref(c)) into["link"] = *safe;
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
    closeOpenLine();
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
        node, [](const GumboNode*, GumboTag tag) { return tag == GUMBO_TAG_IMG; },
        [skipLists](const GumboNode*, GumboTag tag) { return skipLists && isListTag(tag); }, imgs);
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
      if (value.starts_with(prefix)) value = value.substr(prefix.size());
    }
    if (value.empty() || !isSafeImageValue(value)) return;
    // A library reference names one file of the media folder, or nothing is kept; so does
    // an image in the older PDF form (a path ending ".pdf"), which reads as a PDF card.
    if ((value.starts_with(kMediaReferencePrefix) || hasPdfSuffix(value)) && !mediaFileNameOf(value)) return;
    Json op = Json::object();
    op["insert"] = Json{{"image", value}};
    Json attrs = Json::object();
    if (auto w = attribute(node, "width")) attrs["width"] = *w;
    if (auto h = attribute(node, "height")) attrs["height"] = *h;
    if (!attrs.empty()) op["attributes"] = std::move(attrs);
    ops.push_back(std::move(op));
  }

  void appendList(const GumboNode* list, GumboTag tag, int depth) {
    const char* kind = tag == GUMBO_TAG_OL ? "ordered" : "bullet";
    const GumboVector& kids = childrenOf(list);
    for (unsigned i = 0; i < kids.length; ++i) {
      const GumboNode* item = child(kids, i);
      if (!isElement(item) || tagOf(item) != GUMBO_TAG_LI) continue;
      appendBlockLine(textContent(item, true), Json{{"list", kind}}, item, depth);
      appendImagesIn(item, true);
      if (depth >= kMaxDepth) continue;
      std::vector<const GumboNode*> nested;
      collect(
          item, [](const GumboNode*, GumboTag t) { return isListTag(t); },
          [](const GumboNode*, GumboTag t) { return isListTag(t); }, nested);
      for (const GumboNode* n : nested) appendList(n, tagOf(n), depth + 1);
    }
  }

  void appendQuote(const GumboNode* quote, int depth) {
    std::vector<const GumboNode*> paragraphs;
    const GumboVector& kids = childrenOf(quote);
    for (unsigned i = 0; i < kids.length; ++i) {
      const GumboNode* c = child(kids, i);
      if (isElement(c) && tagOf(c) == GUMBO_TAG_P) paragraphs.push_back(c);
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
    // Pasted or imported HTML may point a card anywhere; only a file of the media folder
    // is kept, and the card is dropped otherwise.
    if (!mediaFileNameOf(*path)) return true;
    PdfEmbed pdf;
    pdf.path = *path;
    closeOpenLine();
    pdf.pdfPages = finiteNumberAttribute(node, "data-pdf-pages");
    pdf.pdfBytes = finiteNumberAttribute(node, "data-pdf-bytes");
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
    if (!mediaFileNameOf(*path)) return true;
    VideoEmbed video;
    video.path = *path;
    closeOpenLine();
    auto positive = [&](const char* name) -> std::optional<double> {
      auto d = finiteNumberAttribute(node, name);
      return d && *d > 0 ? d : std::nullopt;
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
      appendText(replaceUnreadable(node->v.text.text), attrs);
      return;
    }
    if (!isElement(node)) return;  // comments, documents
    const GumboTag tag = tagOf(node);
    if (tag == GUMBO_TAG_IFRAME || tag == GUMBO_TAG_VIDEO) {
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
    if (const char* format = inlineFormatOf(tag)) {
      walkChildren(node, with(attrs, format, true), depth + 1);
      return;
    }
    switch (tag) {
      case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3:
        appendBlockLine(textContent(node, false), Json{{"header", tag == GUMBO_TAG_H1 ? 1 : tag == GUMBO_TAG_H2 ? 2 : 3}},
                        node, depth);
        appendImagesIn(node, false);
        return;
      case GUMBO_TAG_P: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6: {
        const std::size_t before = ops.size();
        walkChildren(node, Json::object(), depth + 1);
        if (ops.size() == before || !lastIsTextEndingInNewline()) appendNewline();
        return;
      }
      case GUMBO_TAG_UL: case GUMBO_TAG_OL:
        appendList(node, tag, depth);
        return;
      case GUMBO_TAG_BLOCKQUOTE:
        appendQuote(node, depth);
        return;
      case GUMBO_TAG_PRE:
        appendCodeBlock(node);
        return;
      case GUMBO_TAG_IMG:
        appendImage(node);
        return;
      case GUMBO_TAG_BR:
        appendNewline();
        return;
      case GUMBO_TAG_TD: case GUMBO_TAG_TH:
        walkChildren(node, attrs, depth + 1);
        appendText(" ", attrs);
        return;
      default:
        break;
    }
    if (isCodeBlockElement(node)) {
      appendCodeBlock(node);
    } else if (hasClass(node, "ts-pdf-card") && appendPdfCard(node)) {
      // the card's inner markup is presentation only
    } else if (hasClass(node, "ts-video-card") && appendVideoCard(node)) {
      // likewise
    } else if (hasClass(node, "ts-attachment-invalid")) {
      // the reader's stand-in for a card with a bad path carries nothing to keep
    } else if (tag == GUMBO_TAG_A) {
      const auto safe = safeHref(node);
      walkChildren(node, safe ? with(attrs, "link", *safe) : attrs, depth + 1);
    } else {
      const std::size_t before = ops.size();
      walkChildren(node, attrs, depth + 1);
      if (endsLine(tag) && ops.size() > before && !lastIsTextEndingInNewline()) appendNewline();
    }
  }

  void appendCodeBlock(const GumboNode* node) {
    const std::string code = text::stripTrailingNewlines(textContent(node, false));
    if (code.empty()) return;
    closeOpenLine();
    ops.push_back(Json{{"insert", code + "\n"}, {"attributes", Json{{"code-block", true}}}});
  }

  // Pages link the same targets many times (navigation, references); each distinct href
  // is checked once.
  std::optional<std::string> safeHref(const GumboNode* node) {
    const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, "href");
    if (a == nullptr) return std::nullopt;
    auto [it, inserted] = hrefs_.try_emplace(a->value);
    if (inserted) it->second = sanitizeUrl(it->first);
    return it->second;
  }

  std::unordered_map<std::string, std::optional<std::string>> hrefs_;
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
      if (!ins.get_ref<const std::string&>().ends_with("\n")) ins = ins.get<std::string>() + "\n";
    } else {
      ops.push_back(Json{{"insert", "\n"}});
    }
  }
  return Json{{"ops", std::move(ops)}};
}

}  // namespace tessaron::content
