#include "app/content/nesting_guard.h"

#include <map>
#include <vector>

#include "app/text/lower_case.h"

namespace tessaron::content {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool oneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  for (auto n : names) {
    if (n == name) return true;
  }
  return false;
}

// Elements that never hold children.
bool isVoid(std::string_view n) {
  return oneOf(n, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
                   "track", "wbr", "keygen", "basefont", "bgsound", "frame", "image"});
}

// Elements closed by their next sibling: they cannot nest without another element in
// between, which is counted.
bool isSelfLimiting(std::string_view n) {
  return oneOf(n, {"p", "li", "dt", "dd", "option", "optgroup", "tr", "td", "th", "thead", "tbody", "tfoot", "rb",
                   "rt", "rp", "rtc"});
}

// Elements whose content is text up to their end tag.
bool isRawText(std::string_view n) {
  return oneOf(n, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"});
}

// HTML start tags that leave svg/math content.
bool breaksOutOfForeign(std::string_view n) {
  return oneOf(n, {"b",    "big", "blockquote", "body",   "br",   "center", "code",  "dd",     "div",   "dl",
                   "dt",   "em",  "embed",      "h1",     "h2",   "h3",     "h4",    "h5",     "h6",    "head",
                   "hr",   "i",   "img",        "li",     "listing", "menu", "meta", "nobr",   "ol",    "p",
                   "pre",  "ruby", "s",         "small",  "span", "strong", "strike", "sub",   "sup",   "table",
                   "tt",   "u",   "ul",         "var",    "font"});
}

// Formatting elements are re-opened by the parser after implicit closes, so they count
// until their own end tag.
bool isFormatting(std::string_view n) {
  return oneOf(n, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"});
}

// The parser's "special" elements: an unrelated end tag does not close through them.
bool isSpecial(std::string_view n) {
  return oneOf(n, {"address", "applet", "article", "aside", "blockquote", "body", "button", "caption", "center",
                   "colgroup", "details", "dir", "div", "dl", "fieldset", "figcaption", "figure", "footer", "form",
                   "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hgroup", "html", "listing",
                   "main", "marquee", "menu", "nav", "object", "ol", "plaintext", "pre", "section", "select",
                   "summary", "table", "template", "ul", "foreignobject", "desc", "mi", "mo", "mn", "ms", "mtext",
                   "annotation-xml"});
}

bool isScopeBoundary(std::string_view n) {
  return oneOf(n, {"applet", "caption", "html", "table", "marquee", "object", "template", "foreignobject", "desc",
                   "mi", "mo", "mn", "ms", "mtext", "annotation-xml"});
}

}  // namespace

std::string limitHtmlNesting(std::string_view html, std::size_t maxDepth) {
  std::vector<std::string> stack;
  std::map<std::string, std::size_t> formatting;  // open formatting elements by name
  std::size_t formattingOpen = 0;
  std::size_t foreignDepth = 0;  // stack size at the outermost open svg/math, 0 when none
  bool inForeign = false;
  std::vector<std::size_t> escapes;  // offsets of "<" to write as "&lt;"
  std::size_t i = 0;
  const std::size_t n = html.size();
  while (i < n) {
    const std::size_t lt = html.find('<', i);
    if (lt == std::string_view::npos || lt + 1 >= n) break;
    i = lt + 1;
    const char c = html[i];
    if (c == '!' || c == '?') {
      const bool comment = html.substr(i, 3) == "!--";
      const std::size_t end = comment ? html.find("-->", i + 3) : html.find('>', i);
      if (end == std::string_view::npos) break;
      i = end + (comment ? 3 : 1);
      continue;
    }
    const bool closing = c == '/';
    std::size_t p = closing ? i + 1 : i;
    if (p >= n || !isAsciiLetter(html[p])) continue;
    const std::size_t nameStart = p;
    while (p < n && html[p] != '>' && html[p] != '/' && html[p] != ' ' && html[p] != '\t' && html[p] != '\n' &&
           html[p] != '\r' && html[p] != '\f') {
      ++p;
    }
    const std::string name = text::asciiLower(html.substr(nameStart, p - nameStart));
    // The rest of the tag, skipping quoted attribute values.
    char quote = 0;
    bool selfClosing = false;
    while (p < n) {
      const char ch = html[p];
      if (quote != 0) {
        if (ch == quote) quote = 0;
      } else if (ch == '"' || ch == '\'') {
        quote = ch;
      } else if (ch == '>') {
        selfClosing = p > 0 && html[p - 1] == '/';
        break;
      }
      ++p;
    }
    if (p >= n) break;
    i = p + 1;
    if (closing) {
      if (isFormatting(name)) {
        auto it = formatting.find(name);
        if (it != formatting.end() && it->second > 0) {
          --it->second;
          --formattingOpen;
        }
        continue;
      }
      // Close like the parser: through anything for a special element's end tag (up to
      // a scope boundary), through ordinary elements only for any other end tag.
      const bool special = isSpecial(name);
      for (std::size_t k = stack.size(); k > 0; --k) {
        if (stack[k - 1] == name) {
          stack.resize(k - 1);
          break;
        }
        if (special ? isScopeBoundary(stack[k - 1]) : isSpecial(stack[k - 1])) break;
      }
      if (inForeign && stack.size() < foreignDepth) inForeign = false;
      continue;
    }
    if (name == "plaintext") break;
    if (!inForeign && isRawText(name)) {
      // Skip to the matching end tag, case-insensitively.
      const std::string needle = "</" + name;
      std::size_t q = i;
      while (true) {
        q = html.find("</", q);
        if (q == std::string_view::npos || text::asciiLower(html.substr(q, needle.size())) == needle) break;
        q += 2;
      }
      if (q == std::string_view::npos) break;
      i = q;
      continue;
    }
    if (inForeign && breaksOutOfForeign(name)) {
      stack.resize(foreignDepth - 1);
      inForeign = false;
    }
    if (isVoid(name) || isSelfLimiting(name) || (inForeign && selfClosing)) continue;
    if (stack.size() + formattingOpen >= maxDepth) {
      escapes.push_back(lt);
      continue;
    }
    if (isFormatting(name)) {
      ++formatting[name];
      ++formattingOpen;
      continue;
    }
    stack.push_back(name);
    if (!inForeign && (name == "svg" || name == "math")) {
      inForeign = true;
      foreignDepth = stack.size();
    }
  }
  if (escapes.empty()) return std::string(html);
  std::string out;
  out.reserve(html.size() + escapes.size() * 3);
  std::size_t from = 0;
  for (std::size_t at : escapes) {
    out.append(html.substr(from, at - from));
    out += "&lt;";
    from = at + 1;
  }
  out.append(html.substr(from));
  return out;
}

}  // namespace tessaron::content
