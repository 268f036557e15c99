/*
 * Turns a delta document into Markdown, and a page record into a Markdown file with YAML front
 * matter. deltaToMarkdown splits the document into lines and groups runs of code, list and quote
 * lines of the same kind; renderGroup then emits each group. Inline segments go through
 * renderSegment, which escapes text, adds style markers and writes links, wikilinks and embeds.
 * Non-empty blocks are joined by blank lines, and safeFileName turns a title into a usable file or
 * folder name.
 */
#include "app/content/markdown_export.h"

#include <algorithm>

#include "app/content/delta.h"
#include "app/content/links.h"
#include "app/text/char_classes.h"
#include "app/text/collapse.h"
#include "app/text/lower_case.h"
#include "app/text/trim.h"
#include "app/text/utf8.h"

namespace tessaron::content {

namespace {

// Block kinds, which kindOf checks in this order: a line that is both a code block and a list item
// counts as code.
enum class GroupKind { kCode, kList, kQuote, kHeading, kParagraph };

std::string escapeMarkdown(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (char c : s) {
    switch (c) {
      // Each punctuation mark listed gets a backslash, while bytes of non-ASCII characters never
      // match, so UTF-8 passes unchanged. Example: "a*b" becomes "a\*b".
      case '\\': case '`': case '*': case '_': case '[': case ']': case '#': case '~': case '<': case '>':
      case '|':
        out.push_back('\\');
        [[fallthrough]];
      default:
        out.push_back(c);
    }
  }
  return out;
}

// A link or image destination that no value can break out of: characters that end the
// destination or the line (controls, line breaks, angle brackets) and backslashes (which
// would escape the closing bracket) are percent-encoded; a target with white space or
// parentheses left is written in angle brackets.
std::string linkTarget(std::string_view target) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(target.size());
  for (char c : target) {
    const auto u = static_cast<unsigned char>(c);
    // Example: a backslash becomes "%5C" and a tab "%09".
    if (u < 0x20 || u == 0x7F || c == '<' || c == '>' || c == '\\') {
      encoded += '%';
      encoded += kHex[u >> 4];
      encoded += kHex[u & 0x0F];
    } else {
      encoded.push_back(c);
    }
  }
  // The scan runs on the encoded text; for example, "a b" and "f(x)" come back as "<a b>" and
  // "<f(x)>".
  std::size_t pos = 0;
  while (pos < encoded.size()) {
    const char32_t c = text::nextCodePoint(encoded, pos);
    if (c == '(' || c == ')' || text::isWhiteSpace(c)) return "<" + encoded + ">";
  }
  return encoded;
}

// Text runs hold no line feeds (lines are split at them), but a carriage return also
// ends a line for Markdown readers, and a line could then open a code fence.
std::string withoutCarriageReturns(std::string s) {
  for (char& c : s) {
    // Replaced by a space rather than removed, so the words on either side stay apart.
    if (c == '\r') c = ' ';
  }
  return s;
}

bool hasControlCharacter(std::string_view s) {
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

std::string removeAll(std::string s, std::string_view what) {
  // Each search starts again from the beginning, so an occurrence formed by a removal is removed
  // too; "[[[[" leaves nothing.
  std::size_t pos;
  while ((pos = s.find(what)) != std::string::npos) s.erase(pos, what.size());
  return s;
}

std::string renderTextSegment(const Segment& seg) {
  const Json& a = seg.attributes;
  const std::string raw = withoutCarriageReturns(seg.text);
  if (isTrueAttribute(a, "code")) {
    // A code span takes no other styles. If the text holds a backtick, double backticks with
    // spaces delimit the span so that backtick cannot close it.
    if (raw.find('`') != std::string::npos) return "`` " + raw + " ``";
    return "`" + raw + "`";
  }
  auto link = linkAttribute(a);
  if (link && link->starts_with(kWikilinkPrefix)) {
    // A wikilink is written as [[text]] with its styles dropped and any "[[" or "]]" removed from
    // the text, so it cannot end early. The target itself is not written.
    return "[[" + removeAll(removeAll(raw, "[["), "]]") + "]]";
  }
  std::string t = escapeMarkdown(raw);
  // Markers nest with strike innermost, then italic, then bold, with underline outermost; bold
  // italic "x" gives "***x***".
  if (isTrueAttribute(a, "strike")) t = "~~" + t + "~~";
  if (isTrueAttribute(a, "italic")) t = "*" + t + "*";
  if (isTrueAttribute(a, "bold")) t = "**" + t + "**";
  if (isTrueAttribute(a, "underline")) t = "<u>" + t + "</u>";
  if (!link) return t;
  if (link->starts_with(kAnchorPrefix)) {
    // A heading that fails to parse becomes empty, giving "[[#]]".
    const std::string heading = parseAnchorUrl(*link).value_or(std::string());
    // Brackets, pipes, backslashes or controls would break the [[#…]] form, so such headings get a
    // standard link to an encoded fragment with the styled text. The [[#…]] form does not write
    // the styled text.
    if (heading.find_first_of("[]|\\") != std::string::npos || hasControlCharacter(heading)) {
      return "[" + t + "](#" + percentEncodeComponent(heading) + ")";
    }
    return "[[#" + heading + "]]";
  }
  return "[" + t + "](" + linkTarget(*link) + ")";
}

std::string renderEmbed(const Json& embed) {
  // Non-object inserts and PDF embeds render as nothing, which leaves them out of the line.
  if (!embed.is_object() || isPdfEmbed(embed)) return {};
  if (auto it = embed.find("image"); it != embed.end() && it->is_string()) {
    const std::string& v = it->get_ref<const std::string&>();
    // Only the first five characters are lower-cased, which is enough to spot a data: URL in any
    // case; its contents are never written.
    if (text::asciiLower(v.substr(0, 5)).starts_with("data:")) return "![](图片未导出)";
    return "![](" + linkTarget(v) + ")";
  }
  if (auto it = embed.find("video"); it != embed.end() && it->is_string()) {
    return "[视频](" + linkTarget(it->get<std::string>()) + ")";
  }
  // Otherwise, an object video value with a path, as videoValueOf reads it.
  if (auto video = videoValueOf(embed)) return "[视频](" + linkTarget(video->path) + ")";
  return {};
}

std::string renderSegment(const Segment& seg) { return seg.isEmbed ? renderEmbed(seg.embed) : renderTextSegment(seg); }

// Removes leading spaces, tabs and ideographic spaces, then escapes what would turn the
// line into a list item.
std::string guardLineStart(std::string s) {
  std::size_t start = 0;
  while (start < s.size()) {
    // Example: "  - x" loses its indent and becomes "\- x", and "12. x" becomes "12\. x".
    if (s[start] == ' ' || s[start] == '\t') {
      ++start;
    } else if (s.compare(start, 3, "\xE3\x80\x80") == 0) {
      start += 3;
    } else {
      break;
    }
  }
  s.erase(0, start);
  if (s.size() >= 2 && (s[0] == '-' || s[0] == '+') && s[1] == ' ') return "\\" + s;
  std::size_t digits = 0;
  while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
  // digits + 1 < size makes sure the character after the dot or parenthesis exists before it is
  // read.
  if (digits > 0 && digits + 1 < s.size() && (s[digits] == '.' || s[digits] == ')') && s[digits + 1] == ' ') {
    s.insert(digits, "\\");
  }
  return s;
}

std::string inlineText(const Line& line) {
  std::string out;
  for (const auto& seg : line.segments) out += renderSegment(seg);
  // The guard sees the whole rendered line, before renderGroup adds any list or quote prefix.
  return guardLineStart(std::move(out));
}

std::string plainText(const Line& line) {
  std::string out;
  for (const auto& seg : line.segments) {
    // Embeds are dropped and text kept unescaped, which is what code blocks need.
    if (!seg.isEmbed) out += seg.text;
  }
  return out;
}

GroupKind kindOf(const Line& line) {
  if (isTrueAttribute(line.blockAttributes, "code-block")) return GroupKind::kCode;
  if (!listKind(line.blockAttributes).empty()) return GroupKind::kList;
  if (isTrueAttribute(line.blockAttributes, "blockquote")) return GroupKind::kQuote;
  if (headerLevel(line.blockAttributes) > 0) return GroupKind::kHeading;
  return GroupKind::kParagraph;
}

std::string renderParagraph(const Line& line) {
  bool visibleText = false;
  bool hasEmbed = false;
  for (const auto& seg : line.segments) {
    if (seg.isEmbed) hasEmbed = true;
    else if (!text::isBlank(seg.text)) visibleText = true;
  }
  // A line of only embeds and blank text puts each rendered embed on its own line and drops the
  // text. If none renders, the result is empty and deltaToMarkdown drops the block.
  if (!visibleText && hasEmbed) {
    std::string out;
    for (const auto& seg : line.segments) {
      if (!seg.isEmbed) continue;
      const std::string e = renderEmbed(seg.embed);
      if (e.empty()) continue;
      if (!out.empty()) out += "\n";
      out += e;
    }
    return out;
  }
  return inlineText(line);
}

std::string renderGroup(GroupKind kind, const std::vector<const Line*>& lines) {
  std::string out;
  switch (kind) {
    case GroupKind::kCode: {
      std::string body;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) body += "\n";
        body += plainText(*lines[i]);
      }
      // Three backticks, or one more than the longest run inside (four for "```"), so no
      // code line can close the fence early.
      std::size_t longest = 0;
      std::size_t run = 0;
      for (char c : body) {
        run = c == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
      }
      // Example: a body holding a run of four backticks gets a five-backtick fence.
      const std::string fence(std::max<std::size_t>(3, longest + 1), '`');
      return fence + "\n" + body + "\n" + fence;
    }
    case GroupKind::kList: {
      // The list type is taken from the first line, since grouping made every line match, and
      // numbering restarts at 1 for each group.
      const bool ordered = listKind(lines.front()->blockAttributes) == "ordered";
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += "\n";
        out += ordered ? std::to_string(i + 1) + ". " : std::string("- ");
        out += inlineText(*lines[i]);
      }
      return out;
    }
    case GroupKind::kQuote:
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += "\n";
        out += "> " + inlineText(*lines[i]);
      }
      return out;
    case GroupKind::kHeading:
      // Headings and paragraphs always form single-line groups, so only the front line is
      // rendered.
      return std::string(static_cast<std::size_t>(headerLevel(lines.front()->blockAttributes)), '#') + " " +
             inlineText(*lines.front());
    case GroupKind::kParagraph:
      return renderParagraph(*lines.front());
  }
  return out;
}

}  // namespace

std::string deltaToMarkdown(const Json& doc) {
  const std::vector<Line> lines = splitLines(doc);
  std::vector<std::string> blocks;
  std::size_t i = 0;
  while (i < lines.size()) {
    const GroupKind kind = kindOf(lines[i]);
    std::vector<const Line*> group{&lines[i]};
    std::size_t j = i + 1;
    // Only code, list and quote lines are grouped. A list also ends where its list kind changes,
    // so a bullet list followed by an ordered one gives two blocks.
    if (kind == GroupKind::kCode || kind == GroupKind::kList || kind == GroupKind::kQuote) {
      const std::string list = listKind(lines[i].blockAttributes);
      while (j < lines.size() && kindOf(lines[j]) == kind &&
             (kind != GroupKind::kList || listKind(lines[j].blockAttributes) == list)) {
        group.push_back(&lines[j]);
        ++j;
      }
    }
    std::string rendered = renderGroup(kind, group);
    // Empty renderings are skipped, so they add no extra blank lines.
    if (!rendered.empty()) blocks.push_back(std::move(rendered));
    i = j;
  }
  // An empty document gives "" rather than a lone line break.
  if (blocks.empty()) return {};
  std::string out;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    if (k > 0) out += "\n\n";
    out += blocks[k];
  }
  return out + "\n";
}

std::string yamlQuote(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < value.size()) {
    const std::size_t start = pos;
    // U+0085, U+2028 and U+2029 also end lines for YAML readers, so they get YAML's \N, \L and \P
    // escapes.
    const char32_t c = text::nextCodePoint(value, pos);
    // Line breaks and other controls as escapes, so a value stays on its line and cannot
    // end the front matter.
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7F) out += std::string("\\x") + kHex[c >> 4] + kHex[c & 0x0F];
    else if (c == 0x85) out += "\\N";
    else if (c == 0x2028) out += "\\L";
    else if (c == 0x2029) out += "\\P";
    else out.append(value.substr(start, pos - start));
  }
  return out + "\"";
}

std::string pageToMarkdownFile(const Json& page) {
  // A non-object page, or a missing or non-string field, reads as "", so the front matter always
  // has every key.
  auto str = [&](const char* key) -> std::string {
    if (!page.is_object()) return {};
    auto it = page.find(key);
    return (it != page.end() && it->is_string()) ? it->get<std::string>() : std::string();
  };
  // Tags form a flow sequence of quoted strings; non-string entries are skipped, and `first`
  // places the separators.
  std::string out = "---\ntitle: " + yamlQuote(str("title")) + "\ntags: [";
  if (page.is_object()) {
    auto tags = page.find("tags");
    if (tags != page.end() && tags->is_array()) {
      bool first = true;
      for (const Json& t : *tags) {
        if (!t.is_string()) continue;
        if (!first) out += ", ";
        out += yamlQuote(t.get<std::string>());
        first = false;
      }
    }
  }
  out += "]\ncreatedAt: " + yamlQuote(str("createdAt")) + "\n---\n\n";
  Json delta;
  if (page.is_object()) {
    auto content = page.find("content");
    if (content != page.end() && content->is_object()) {
      auto d = content->find("delta");
      // When content or delta is missing, delta stays a default Json and is passed to
      // deltaToMarkdown as it is.
      if (d != content->end()) delta = *d;
    }
  }
  return out + deltaToMarkdown(delta);
}

std::string safeFileName(std::string_view name) {
  std::string replaced;
  replaced.reserve(name.size());
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // Checked byte by byte, so non-ASCII characters are kept; each forbidden byte becomes a space,
    // which the collapse step then merges.
    const bool bad = u < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' ||
                     c == '<' || c == '>' || c == '|';
    replaced.push_back(bad ? ' ' : c);
  }
  std::string s = text::trim(text::collapseWhitespace(replaced));
  while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
  // Trailing dots and spaces are stripped before the cut to 80 code points, and the cut text is
  // trimmed once more.
  s = text::trim(text::codePointPrefix(s, 80));
  return s.empty() ? std::string("未命名") : s;
}

}  // namespace tessaron::content
