/*
 * Reduces ops documents and HTML to plain text. forEachInsert hands each text or object insert to
 * a callback. deltaToText concatenates everything, while buildLines splits the document into lines
 * for the paragraph and key-point forms. PDF text comes from embedPdfText and appears in the
 * single-line and paragraph forms but not in key points. extractText strips tags from HTML
 * separately.
 */
#include "app/content/text_forms.h"

#include "app/content/delta.h"
#include "app/text/collapse.h"
#include "app/text/trim.h"
#include "app/text/utf8.h"

namespace tessaron::content {

namespace {

// Exactly one pointer is set: text for string inserts, embed for object inserts.
struct InsertView {
  const std::string* text = nullptr;
  const Json* embed = nullptr;
};

template <typename F>
void forEachInsert(const Json& doc, F f) {
  for (const Json& op : opsOf(doc)) {
    // Ops that are not objects, ops without an insert, and inserts that are neither strings nor
    // objects never reach the callback.
    if (!op.is_object()) continue;
    auto ins = op.find("insert");
    if (ins == op.end()) continue;
    if (ins->is_string()) f(InsertView{&ins->get_ref<const std::string&>(), nullptr});
    else if (ins->is_object()) f(InsertView{nullptr, &*ins});
  }
}

// Splits text into lines, calling `line` for each completed line.
std::vector<std::string> buildLines(const Json& doc, bool pdfTextOnOwnLines) {
  // Returns raw lines without collapsing or trimming; callers do that. A final line is always
  // pushed, even when empty. For "before", then a PDF with "p1\n\np2", then "after", an image and
  // "img", the lines are "before", "p1", "", "p2" and "after img".
  std::vector<std::string> lines;
  std::string current;
  forEachInsert(doc, [&](const InsertView& v) {
    if (v.text) {
      const std::string& s = *v.text;
      std::size_t start = 0;
      while (true) {
        const std::size_t nl = s.find('\n', start);
        if (nl == std::string::npos) {
          current.append(s, start, std::string::npos);
          break;
        }
        current.append(s, start, nl - start);
        lines.push_back(std::move(current));
        current.clear();
        start = nl + 1;
      }
      return;
    }
    const std::string pdfText = pdfTextOnOwnLines ? embedPdfText(*v.embed) : std::string();
    if (!pdfText.empty()) {
      // The PDF text ends the current line, and the text that follows starts on a fresh line.
      lines.push_back(std::move(current));
      current.clear();
      std::size_t start = 0;
      while (true) {
        const std::size_t nl = pdfText.find('\n', start);
        lines.push_back(pdfText.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
      }
    } else {
      // Other embeds, and PDFs when pdfTextOnOwnLines is false, become a single space, so text on
      // both sides does not run together.
      current.push_back(' ');
    }
  });
  lines.push_back(std::move(current));
  return lines;
}

}  // namespace

std::string deltaToText(const Json& doc) {
  std::string all;
  forEachInsert(doc, [&](const InsertView& v) {
    if (v.text) {
      all += *v.text;
    } else if (std::string pdf = embedPdfText(*v.embed); !pdf.empty()) {
      // The padding keeps PDF text from gluing to its neighbours, and collapsing later removes the
      // extra spaces. Non-PDF embeds add nothing here, so "a", an image and "b" read "ab".
      all += " " + pdf + " ";
    }
  });
  return text::trim(text::collapseWhitespace(all));
}

std::string deltaToParagraphText(const Json& doc) {
  std::string out;
  for (const std::string& raw : buildLines(doc, true)) {
    // Only spaces and tabs are collapsed, so lines stay separate. Blank lines are skipped rather
    // than kept as empty output lines.
    const std::string line = text::trim(text::collapseSpacesTabs(raw));
    if (line.empty()) continue;
    if (!out.empty()) out.push_back('\n');
    out += line;
  }
  return text::trim(out);
}

std::string extractText(std::string_view html) {
  std::string spaced;
  spaced.reserve(html.size());
  std::size_t i = 0;
  while (i < html.size()) {
    if (html[i] == '<') {
      // A "<" with no later ">" is kept as text, so "a < b" comes back unchanged.
      const std::size_t close = html.find('>', i + 1);
      if (close != std::string_view::npos) {
        spaced.push_back(' ');
        i = close + 1;
        continue;
      }
    }
    spaced.push_back(html[i]);
    ++i;
  }
  return text::trim(text::collapseWhitespace(spaced));
}

bool isMergeMarkerLine(std::string_view line) {
  // The first four markers must start the line. The BEGIN and END markers match anywhere in the
  // line.
  static constexpr std::string_view kPrefixes[] = {"合并来源 ·《", "[合并来源]", "查看被合并的原文", "原始来源："};
  for (auto p : kPrefixes) {
    if (line.starts_with(p)) return true;
  }
  return line.find("--- BEGIN-MERGED-FROM:") != std::string_view::npos ||
         line.find("--- END-MERGED-FROM:") != std::string_view::npos;
}

std::vector<std::string> extractKeyPoints(const Json& doc, int count, int length) {
  std::vector<std::string> points;
  if (count <= 0) return points;
  // PDF texts are left out here (false), so attachments never become key points; other embeds turn
  // into spaces that are then trimmed away.
  for (const std::string& raw : buildLines(doc, false)) {
    const std::string line = text::trim(text::collapseWhitespace(raw));
    if (line.empty() || isMergeMarkerLine(line)) continue;
    // A negative length is treated as 0. The cut counts code points, not bytes.
    points.push_back(text::codePointPrefix(line, length < 0 ? 0 : static_cast<std::size_t>(length)));
    if (points.size() >= static_cast<std::size_t>(count)) break;
  }
  return points;
}

}  // namespace tessaron::content
