/*
 * Reads a gzip-compressed groff page into memory, then walks it line by line: lines starting with
 * '.' or '\'' are requests, the rest is running text with its escapes stripped. Text gathers in
 * `current` until a blank line, a paragraph request, a fill-mode switch or a heading flushes it as
 * one paragraph. Each .SH closes the previous section and opens a new one, and the first paragraph
 * under a NAME heading becomes the document description instead of a section paragraph. Between
 * .nf/.EX and .fi/.EE, line breaks are kept and blank lines do not end paragraphs.
 */
#include "bench/support/man_page_reader.h"

#include <zlib.h>

#include "app/text/trim.h"

namespace tessaron::bench {
namespace {

// An unopenable file yields an empty string, which parseManPage then rejects because no section is
// found; a read error ends the loop and keeps what was read so far.
std::string readGzip(const std::string& path) {
  gzFile in = ::gzopen(path.c_str(), "rb");
  if (in == nullptr) return {};
  std::string out;
  char buf[65536];
  int n = 0;
  while ((n = ::gzread(in, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::gzclose(in);
  return out;
}

// Removes groff escapes from one line of running text.
std::string stripEscapes(const std::string& line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (i + 1 >= line.size()) break;
    char e = line[++i];
    switch (e) {
      case 'f':  // font change: \fB, \f(CW, \f[...]
        // For "\f(CW" the index moves from 'f' to 'W' and the loop's increment steps past it; for
        // "\fB" it moves onto 'B'.
        if (i + 1 < line.size() && line[i + 1] == '(') i += 3;
        else if (i + 1 < line.size() && line[i + 1] == '[') i = line.find(']', i);
        else ++i;
        // An unclosed "\f[" or "\*[" drops the rest of the line.
        if (i == std::string::npos) return out;
        break;
      case '(':  // two-character glyph
        // Only the listed glyphs produce text; any other two-character glyph is dropped whole.
        if (line.compare(i + 1, 2, "em") == 0 || line.compare(i + 1, 2, "en") == 0) out += "-";
        else if (line.compare(i + 1, 2, "bu") == 0) out += "*";
        else if (line.compare(i + 1, 2, "lq") == 0 || line.compare(i + 1, 2, "rq") == 0) out += "\"";
        i += 2;
        break;
      case '*':  // string
        if (i + 1 < line.size() && line[i + 1] == '(') i += 3;
        else if (i + 1 < line.size() && line[i + 1] == '[') i = line.find(']', i);
        else ++i;
        if (i == std::string::npos) return out;
        break;
      case 's':  // size change \s+1, \s0, \s-1
        // Skips 's' and an optional sign; the loop's increment then skips one digit, so "\s+1" and
        // "\s0" vanish.
        ++i;
        if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
        break;
      case '-': out.push_back('-'); break;
      case 'e': out.push_back('\\'); break;
      case ' ': out.push_back(' '); break;
      case '&': case '|': case '^': case ',': case '/': case '%': break;
      // "\"" starts a groff comment, so the rest of the line is ignored.
      case '"': return out;  // comment
      default: break;
    }
  }
  return out;
}

// Removes every double quote, not just the outer ones, then trims.
std::string unquote(std::string s) {
  std::string out;
  for (char c : s)
    if (c != '"') out.push_back(c);
  return text::trimWellFormed(out);
}

// Leading and trailing blanks are dropped and inner runs become one space: "  a \t b  " gives "a
// b"; newlines kept in no-fill mode survive.
std::string collapseSpaces(const std::string& s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (c == ' ' || c == '\t') {
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(c);
  }
  return out;
}

bool parseManPage(const std::string& source, CorpusDocument& doc) {
  std::string current;
  CorpusSection section;
  bool inName = false;
  bool noFill = false;
  auto flushParagraph = [&] {
    std::string p = collapseSpaces(text::trimWellFormed(current));
    if (!p.empty()) {
      if (inName && doc.description.empty()) doc.description = p;
      else section.paragraphs.push_back(p);
    }
    current.clear();
  };
  auto flushSection = [&] {
    flushParagraph();
    // Sections with no heading (text before the first .SH) or no paragraphs are discarded.
    if (!section.heading.empty() && !section.paragraphs.empty()) doc.sections.push_back(section);
    section = CorpusSection{};
  };
  std::size_t pos = 0;
  while (pos < source.size()) {
    std::size_t end = source.find('\n', pos);
    if (end == std::string::npos) end = source.size();
    std::string line = source.substr(pos, end - pos);
    pos = end + 1;
    // A page that is only ".so other-page" includes another page and has no text of its own.
    if (line.rfind(".so ", 0) == 0) return false;  // redirect to another page
    if (line.empty()) {
      if (!noFill) flushParagraph();
      else current += "\n";
      continue;
    }
    if (line[0] == '.' || line[0] == '\'') {
      // The request name runs from after the dot to the first blank: ".SH NAME" gives "SH" and,
      // skipping one separator, the argument "NAME".
      std::string req = line.substr(1, line.find_first_of(" \t", 1) == std::string::npos ? std::string::npos : line.find_first_of(" \t", 1) - 1);
      std::string arg = line.size() > req.size() + 2 ? line.substr(req.size() + 2) : std::string();
      if (req == "SH") {
        flushSection();
        section.heading = unquote(stripEscapes(arg));
        inName = section.heading.find("NAME") != std::string::npos || section.heading.find("名称") != std::string::npos ||
                 section.heading.find("名字") != std::string::npos;
      } else if (req == "SS") {
        flushParagraph();
      } else if (req == "PP" || req == "P" || req == "LP" || req == "TP" || req == "IP" || req == "sp" || req == "br") {
        flushParagraph();
        if (req == "IP" && !arg.empty()) current += unquote(stripEscapes(arg)) + " ";
      } else if (req == "nf" || req == "EX") {
        flushParagraph();
        noFill = true;
      } else if (req == "fi" || req == "EE") {
        flushParagraph();
        noFill = false;
      } else if (req == "B" || req == "I" || req == "BR" || req == "IR" || req == "RB" || req == "RI" || req == "BI" ||
                 req == "IB" || req == "SM" || req == "SB") {
        std::string text = stripEscapes(arg);
        // Only the two-letter alternating-font macros (BR, IR and the like) are glued; ".BR ls
        // (1)" becomes "ls(1)", while quoted spaces are kept and the quotes dropped.
        if (req.size() == 2 && req != "SM" && req != "SB") {
          // Alternating fonts: words are glued together without spaces.
          std::string glued;
          bool quoted = false;
          for (char ch : text) {
            if (ch == '"') quoted = !quoted;
            else if (ch == ' ' && !quoted) continue;
            else glued.push_back(ch);
          }
          text = glued;
        } else {
          text = unquote(text);
        }
        current += text + " ";
      }
      continue;
    }
    current += stripEscapes(line) + (noFill ? "\n" : " ");
  }
  flushSection();
  // Success needs at least one kept section and a description from the NAME section.
  return !doc.sections.empty() && !doc.description.empty();
}

}  // namespace

bool readManPage(const std::string& gzPath, CorpusDocument& doc) { return parseManPage(readGzip(gzPath), doc); }

}  // namespace tessaron::bench
