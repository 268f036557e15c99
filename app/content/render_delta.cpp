/*
 * Renders an ops-based document to HTML in one pass. Text inserts are split at newlines and their
 * pieces are held in pending_. Each newline hands its own op's attributes to emitLine as the block
 * attributes, and emitLine picks a heading, list item, quote line, code line or paragraph. Lists,
 * blockquotes and pre blocks stay open across lines. They close when a line of another kind
 * arrives, before a PDF or video card, and at the end. deltaToLlmHtml renders the same document
 * and then appends the PDF texts found in a second walk over the ops.
 */
#include "app/content/render_delta.h"

#include <set>
#include <unordered_map>
#include <vector>

#include "app/content/delta.h"
#include "app/content/embed_cards.h"
#include "app/content/escape.h"
#include "app/content/image_url.h"
#include "app/content/links.h"
#include "app/text/number_text.h"
#include "app/text/trim.h"
#include "app/text/utf8.h"

namespace tessaron::content {

namespace {

// Text content: escapeHtml, plus CR written as a reference because an HTML reader turns
// a raw CR into LF (which would split the line on the way back).
std::string escapeText(std::string_view s) {
  std::string out = escapeHtml(s);
  if (out.find('\r') == std::string::npos) return out;
  std::string fixed;
  for (char c : out) {
    if (c == '\r') fixed += "&#13;";
    else fixed.push_back(c);
  }
  return fixed;
}

// Views into the document being rendered, which outlives the renderer's pass.
struct Piece {
  // When true, embed is set and text is empty; when false, text is set. attributes is always set,
  // possibly to the shared empty object.
  bool isEmbed = false;
  std::string_view text;
  const Json* embed = nullptr;
  const Json* attributes = nullptr;
};

// Only string and number values produce an attribute. Strings are escaped, numbers go through
// formatNumber, and any other type is left out.
std::string lengthAttribute(const Json& attrs, const char* name) {
  if (!attrs.is_object()) return {};
  auto it = attrs.find(name);
  if (it == attrs.end()) return {};
  if (it->is_string()) return " " + std::string(name) + "=\"" + escapeAttr(it->get<std::string>()) + "\"";
  if (it->is_number()) return " " + std::string(name) + "=\"" + text::formatNumber(it->get<double>()) + "\"";
  return {};
}

// Wikilink and anchor targets get a class and stay in the same view. Every other target opens a
// new browsing context without opener or referrer.
std::string linkOpenTag(const std::string& href) {
  std::string tag = "<a href=\"" + escapeAttr(href) + "\"";
  if (href.starts_with(kWikilinkPrefix)) {
    tag += " class=\"ts-wikilink\"";
  } else if (href.starts_with(kAnchorPrefix)) {
    tag += " class=\"ts-anchor\"";
  } else {
    tag += " target=\"_blank\" rel=\"noopener noreferrer\"";
  }
  return tag + ">";
}

class Renderer {
 public:
  // Skips ops that are not objects or that lack an insert. Numeric and other non-string,
  // non-object inserts are ignored. Non-object attributes become the static empty object, so every
  // Piece gets a valid attributes pointer. out_ is moved out at the end, so a Renderer serves only
  // one run.
  std::string run(const Json& doc) {
    for (const Json& op : opsOf(doc)) {
      if (!op.is_object()) continue;
      auto ins = op.find("insert");
      if (ins == op.end()) continue;
      static const Json kNoAttributes = Json::object();
      auto at = op.find("attributes");
      const Json& attrs = (at != op.end() && at->is_object()) ? *at : kNoAttributes;
      if (ins->is_string()) {
        addText(ins->get_ref<const std::string&>(), attrs);
      } else if (ins->is_object()) {
        addEmbed(*ins, attrs);
      }
    }
    // A last line with no newline is flushed as a plain paragraph, for example "tail" becomes
    // <p>tail</p>. Open containers are then closed.
    flushAsParagraph();
    closeAll();
    return std::move(out_);
  }

 private:
  void addText(const std::string& s, const Json& attrs) {
    std::size_t start = 0;
    while (true) {
      const std::size_t nl = s.find('\n', start);
      const std::size_t end = nl == std::string::npos ? s.size() : nl;
      // The Piece points into the document's string and attributes and copies nothing. Empty
      // segments, such as between two newlines, add no piece.
      if (end > start) pending_.push_back(Piece{false, std::string_view(s).substr(start, end - start), nullptr, &attrs});
      if (nl == std::string::npos) break;
      // The newline's op supplies the block attributes. For "Hello World\n" carrying header 2 and
      // bold, the bold also lands on the text piece, but headings render plain text, so it has no
      // effect there.
      emitLine(attrs);
      start = nl + 1;
    }
  }

  void addEmbed(const Json& insert, const Json& attrs) {
    // PDF and video cards are block-level. Text pending on the current line is flushed first as a
    // paragraph, whatever block attributes a later newline would have given it.
    if (auto pdf = pdfValueOf(insert)) {
      flushAsParagraph();
      closeAll();
      out_ += pdfEmbedCardHtml(*pdf);
      return;
    }
    if (auto video = videoValueOf(insert)) {
      flushAsParagraph();
      closeAll();
      out_ += videoEmbedCardHtml(*video);
      return;
    }
    // Any other object embed waits on the line like text. renderInline later decides whether it is
    // a video, an image or nothing.
    pending_.push_back(Piece{true, {}, &insert, &attrs});
  }

  // --- inline content ---------------------------------------------------------------

  // Formats nest in a fixed order, bold innermost and the link outermost.
  void appendTextRun(std::string& h, const Piece& p) {
    const Json& a = *p.attributes;
    // Fast path: with no attributes there is no link lookup and no wrapping.
    if (a.empty()) {
      h += escapeText(p.text);
      return;
    }
    struct Format {
      const char* key;
      const char* open;
      const char* close;
    };
    static constexpr Format kFormats[] = {{"bold", "<strong>", "</strong>"}, {"italic", "<em>", "</em>"},
                                          {"underline", "<u>", "</u>"},      {"strike", "<s>", "</s>"},
                                          {"code", "<code>", "</code>"}};
    bool on[std::size(kFormats)] = {};
    for (std::size_t i = 0; i < std::size(kFormats); ++i) on[i] = isTrueAttribute(a, kFormats[i].key);
    const std::optional<std::string> link = safeLink(a);
    // An unsafe link yields nullopt, so the text shows with no anchor at all.
    if (link) h += linkOpenTag(*link);
    // Opens run from code down to bold and closes run from bold up to code, so the tags nest
    // properly. With every format set, the output is
    // <code><s><u><em><strong>x</strong></em></u></s></code>, all inside the link.
    for (std::size_t i = std::size(kFormats); i-- > 0;) {
      if (on[i]) h += kFormats[i].open;
    }
    h += escapeText(p.text);
    for (std::size_t i = 0; i < std::size(kFormats); ++i) {
      if (on[i]) h += kFormats[i].close;
    }
    if (link) h += "</a>";
  }

  // Documents link the same targets many times; each distinct target is checked once.
  std::optional<std::string> safeLink(const Json& attrs) {
    auto link = linkAttribute(attrs);
    if (!link) return std::nullopt;
    // A rejected target is cached as nullopt as well, so repeated unsafe links are not checked
    // again either.
    auto [it, inserted] = safeLinks_.try_emplace(*link);
    if (inserted) it->second = sanitizeUrl(it->first);
    return it->second;
  }

  static std::string imageSource(const Piece& p) {
    auto it = p.embed->find("image");
    if (it == p.embed->end() || !it->is_string()) return {};
    const std::string& value = it->get_ref<const std::string&>();
    // Missing, non-string, empty or unsafe values all give "", and callers treat "" as "do not
    // render".
    if (value.empty() || !isSafeImageValue(value)) return {};
    return resolveImageUrl(value);
  }

  static std::string renderImage(const std::string& src, const Json& attrs, bool inlineMark) {
    std::string h = "<img src=\"" + escapeAttr(src) + "\"";
    if (inlineMark) {
      const std::size_t slash = src.rfind('/');
      const std::string name = slash == std::string::npos ? src : src.substr(slash + 1);
      h += " alt=\"" + escapeAttr(name) + "\" class=\"ts-inline-img\"";
    } else {
      h += " alt=\"\"";
    }
    h += lengthAttribute(attrs, "width");
    h += lengthAttribute(attrs, "height");
    return h + ">";
  }

  static std::optional<std::string> videoUrl(const Piece& p) {
    auto it = p.embed->find("video");
    if (it == p.embed->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  }

  static std::string renderVideo(const std::string& raw) {
    // A safe URL becomes a link labelled with the raw URL. An unsafe one is shown as escaped text,
    // so it stays visible but cannot be clicked.
    if (auto safe = sanitizeUrl(raw)) return linkOpenTag(*safe) + escapeText(raw) + "</a>";
    return escapeText(raw);
  }

  // Renders inline pieces; in a paragraph that also shows text, images are marked inline.
  std::string renderInline(const std::vector<const Piece*>& pieces, bool markInlineImages) {
    // First pass: collects what a reader would see (text and video URLs) and whether any image
    // will actually render. A lone " " next to an image counts as blank, so that image stays a
    // block image.
    bool hasImage = false;
    std::string visible;
    for (const Piece* p : pieces) {
      if (!p->isEmbed) {
        visible += p->text;
      } else if (auto v = videoUrl(*p)) {
        visible += *v;
      } else if (!imageSource(*p).empty()) {
        hasImage = true;
      }
    }
    const bool mark = markInlineImages && hasImage && !text::isBlank(visible);
    std::string h;
    for (const Piece* p : pieces) {
      if (!p->isEmbed) {
        appendTextRun(h, *p);
      } else if (auto v = videoUrl(*p)) {
        h += renderVideo(*v);
      } else {
        const std::string src = imageSource(*p);
        if (!src.empty()) h += renderImage(src, *p->attributes, mark);
      }
    }
    return h;
  }

  // The pointers stay valid only until pending_ changes. Every caller uses them before pending_ is
  // cleared.
  std::vector<const Piece*> all() const {
    std::vector<const Piece*> v;
    for (const auto& p : pending_) v.push_back(&p);
    return v;
  }

  void emitParagraph(const std::vector<const Piece*>& pieces) {
    const std::string inner = renderInline(pieces, true);
    // A line whose inline content renders to nothing leaves no empty <p>. This is how blank lines
    // between paragraphs disappear.
    if (!inner.empty()) out_ += "<p>" + inner + "</p>";
  }

  void flushAsParagraph() {
    if (pending_.empty()) return;
    closeAll();
    emitParagraph(all());
    pending_.clear();
  }

  // --- blocks -------------------------------------------------------------------------

  void closeList() {
    if (list_.empty()) return;
    out_ += list_ == "ordered" ? "</ol>" : "</ul>";
    list_.clear();
  }
  void closeQuote() {
    if (!quote_) return;
    out_ += "</blockquote>";
    quote_ = false;
  }
  void closePre() {
    if (!pre_) return;
    out_ += "</pre>";
    pre_ = false;
  }
  void closeAll() {
    closeList();
    closeQuote();
    closePre();
  }

  // headingCounts_ tracks the next suffix for each base, and usedIds_ holds every id already
  // handed out. For headings "A-2", "A", "A": the first takes ts-h-a-2, the second ts-h-a, and the
  // third would get ts-h-a-2, finds it taken, and moves on to ts-h-a-3.
  std::string uniqueHeadingId(const std::string& textContent) {
    const std::string base = headingId(textContent);
    int n = ++headingCounts_[base];
    std::string id = n == 1 ? base : base + "-" + std::to_string(n);
    while (usedIds_.count(id) != 0) {
      ++n;
      id = base + "-" + std::to_string(n);
    }
    // The counter is stored at the suffix actually used, so the next duplicate starts its search
    // after it.
    headingCounts_[base] = n;
    usedIds_.insert(id);
    return id;
  }

  void emitLine(const Json& block) {
    const std::vector<const Piece*> pieces = all();
    // headerLevel returns 0 for levels it does not accept, so those lines fall through to the
    // other kinds and, by default, to a paragraph.
    if (const int level = headerLevel(block)) {
      closeAll();
      std::vector<const Piece*> embeds;
      std::string plain;
      for (const Piece* p : pieces) {
        if (p->isEmbed) embeds.push_back(p);
        else plain += p->text;
      }
      // Embeds cannot sit inside the heading, so they go into a paragraph just before it. Only the
      // plain concatenated text is shown, without inline formats.
      if (!embeds.empty()) emitParagraph(embeds);
      const std::string tag = "h" + std::to_string(level);
      out_ += "<" + tag;
      // A heading made only of whitespace gets no id and does not use up a heading count.
      if (!text::isBlank(plain)) out_ += " id=\"" + escapeAttr(uniqueHeadingId(plain)) + "\"";
      out_ += ">" + escapeText(plain) + "</" + tag + ">";
    } else if (const std::string kind = listKind(block); !kind.empty()) {
      closeQuote();
      closePre();
      // A change of list kind closes the old list and opens a new one, so ordered then bullet
      // gives </ol><ul>. Any kind other than "ordered" is rendered as <ul>.
      if (list_ != kind) {
        closeList();
        out_ += kind == "ordered" ? "<ol>" : "<ul>";
        list_ = kind;
      }
      // Items are written even when empty (<li></li>). Images in items are never marked inline.
      out_ += "<li>" + renderInline(pieces, false) + "</li>";
    } else if (isTrueAttribute(block, "blockquote")) {
      closeList();
      closePre();
      if (!quote_) {
        out_ += "<blockquote>";
        quote_ = true;
      }
      // Each quoted line is its own <p>, written even when empty, all inside one shared
      // blockquote.
      out_ += "<p>" + renderInline(pieces, true) + "</p>";
    } else if (isTrueAttribute(block, "code-block")) {
      closeList();
      closeQuote();
      std::string code;
      for (const Piece* p : pieces) {
        // Code lines keep only their text. Embeds on a code line are dropped.
        if (!p->isEmbed) code += p->text;
      }
      if (!pre_) {
        out_ += "<pre>";
        // A newline right after <pre> is swallowed by HTML readers: double it.
        if (code.empty()) out_ += "\n";
        pre_ = true;
      }
      // Each code line ends in "\n" inside a single shared <pre>, so two consecutive lines read
      // "a\nc\n".
      out_ += escapeText(code) + "\n";
    } else {
      closeAll();
      emitParagraph(pieces);
    }
    pending_.clear();
  }

  std::string out_;
  // Pieces of the current, not yet terminated line.
  std::vector<Piece> pending_;
  // Empty when no list is open; otherwise the listKind value of the open list.
  std::string list_;
  bool quote_ = false;
  bool pre_ = false;
  std::unordered_map<std::string, int> headingCounts_;
  std::set<std::string> usedIds_;
  // Keyed by the raw link string; the value is the sanitised URL, or nullopt when it was rejected.
  std::unordered_map<std::string, std::optional<std::string>> safeLinks_;
};

}  // namespace

std::string renderDelta(const Json& doc) {
  Renderer renderer;
  return renderer.run(doc);
}

std::string deltaToLlmHtml(const Json& doc) {
  // The rendered HTML stays unchanged at the front; the PDF texts are only appended after it.
  std::string html = renderDelta(doc);
  int number = 0;
  for (const Json& op : opsOf(doc)) {
    if (!op.is_object()) continue;
    auto ins = op.find("insert");
    if (ins == op.end() || !ins->is_object()) continue;
    auto pdf = ins->find("pdf");
    // Only inserts of the form {"pdf":{...}} count here. A pdfText stored in some other shape is
    // not appended.
    if (pdf == ins->end() || !pdf->is_object()) continue;
    auto t = pdf->find("pdfText");
    // Blank texts are skipped without using up a number. With PDFs whose texts are "first", "   "
    // and "second", the markers read 1 and 2.
    if (t == pdf->end() || !t->is_string() || text::isBlank(t->get_ref<const std::string&>())) continue;
    ++number;
    const std::string n = std::to_string(number);
    html += "\n<p data-llm-pdf=\"" + n + "\">[附件正文 " + n + "]</p>\n<pre>";
    // The text is trimmed and escaped before the 8000 code point cut, so references such as "&lt;"
    // count toward the limit.
    html += text::codePointPrefix(escapeHtml(text::trim(t->get_ref<const std::string&>())), 8000);
    html += "</pre>";
  }
  return html;
}

}  // namespace tessaron::content
