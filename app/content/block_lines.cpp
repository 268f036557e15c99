/*
 * Turns a parsed HTML subtree into lines of editor insert operations. RunCollector walks the nodes
 * depth first and emits text runs that carry inline attributes (format flags and link targets),
 * adding newline runs around line-breaking elements. splitRunsIntoLines cuts those runs at each
 * newline, merges neighbouring pieces with equal attributes and drops blank lines. lineOperations
 * then turns each line into inserts that end with a newline carrying the block attributes.
 */
#include "app/content/block_lines.h"

#include "app/content/escape.h"
#include "app/content/html_nodes.h"
#include "app/text/trim.h"

namespace tessaron::content {

namespace {

using namespace html;

class RunCollector {
 public:
  RunCollector(bool skipLists, const LinkTarget& linkOf) : skipLists_(skipLists), linkOf_(linkOf) {}

  std::vector<TextRun> runs;

  // Attributes are passed down by const reference and copied only where an element adds a key, so
  // a child's formatting never leaks to its siblings.
  void walkChildren(const GumboNode* node, const Json& attrs, int depth) {
    const GumboVector& kids = childrenOf(node);
    for (unsigned i = 0; i < kids.length; ++i) walk(child(kids, i), attrs, depth);
  }

 private:
  // Empty text is never stored, so every run in `runs` holds at least one byte.
  void add(std::string text, const Json& attrs) {
    if (text.empty()) return;
    runs.push_back(TextRun{std::move(text), attrs});
  }

  // Only the last non-empty run's last byte counts: whitespace, or no runs at all, gives false.
  bool endsWithVisibleText() const {
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
      if (it->text.empty()) continue;
      const char last = it->text.back();
      return !(last == ' ' || last == '\t' || last == '\n' || last == '\r' || last == '\f');
    }
    return false;
  }

  static Json with(const Json& attrs, const char* key, Json value) {
    Json out = attrs;
    out[key] = std::move(value);
    return out;
  }

  void walk(const GumboNode* node, const Json& attrs, int depth) {
    if (isTextLike(node)) {
      // Text-like nodes go through replaceUnreadable. Images, dropped elements and, when
      // skipLists_ is set, list elements add nothing.
      add(replaceUnreadable(node->v.text.text), attrs);
      return;
    }
    if (!isElement(node)) return;
    const GumboTag tag = tagOf(node);
    if (isDroppedElement(tag) || tag == GUMBO_TAG_IMG) return;
    if (skipLists_ && isListTag(tag)) return;
    // Past kMaxDepth the rest of the subtree becomes a single run with the current attributes, so
    // recursion stays bounded at the cost of inner formatting.
    if (depth > kMaxDepth) {
      add(textContent(node, skipLists_), attrs);
      return;
    }
    if (const char* format = inlineFormatOf(tag)) {
      walkChildren(node, with(attrs, format, true), depth + 1);
    } else if (tag == GUMBO_TAG_A) {
      const auto target = linkOf_(node);
      // An anchor adds a link only when linkOf_ yields a target; otherwise its text keeps the
      // surrounding attributes.
      walkChildren(node, target ? with(attrs, "link", *target) : attrs, depth + 1);
    } else if (tag == GUMBO_TAG_BR) {
      add("\n", attrs);
    } else if (const char* marker = scriptMarkerOf(tag)) {
      // The marker is added only when visible text comes before it and the element itself has
      // non-blank text, so it never leads a line or marks an empty element.
      if (endsWithVisibleText() && !text::isBlank(textContent(node, skipLists_))) add(marker, attrs);
      walkChildren(node, attrs, depth + 1);
    } else if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) {
      walkChildren(node, attrs, depth + 1);
      // A trailing space after each cell keeps adjacent cells from running together.
      add(" ", attrs);
    } else if (isLineBreaking(tag)) {
      // The newline before and after puts block content on its own line; the empty lines this can
      // leave are dropped by splitRunsIntoLines.
      add("\n", attrs);
      walkChildren(node, attrs, depth + 1);
      add("\n", attrs);
    } else {
      walkChildren(node, attrs, depth + 1);
    }
  }

  bool skipLists_;
  const LinkTarget& linkOf_;
};

}  // namespace

std::vector<TextRun> collectLineRuns(const GumboNode* node, bool skipLists, const LinkTarget& linkOf) {
  RunCollector collector(skipLists, linkOf);
  // Only the children are walked, starting from empty attributes, so the node's own tag adds
  // nothing.
  collector.walkChildren(node, Json::object(), 0);
  return std::move(collector.runs);
}

// For runs "a\nb" (plain) and "c" (bold): "a" ends the first line at the newline, "b" starts the
// second, and "c" has other attributes, so it gets its own run. The result is [["a"], ["b", "c"]].
// Two adjacent plain pieces would merge into one run. A line whose text is blank, such as the one
// between "\n\n", is not kept.
std::vector<std::vector<TextRun>> splitRunsIntoLines(const std::vector<TextRun>& runs) {
  std::vector<std::vector<TextRun>> lines;
  std::vector<TextRun> current;
  auto finish = [&] {
    std::string visible;
    for (const auto& r : current) visible += r.text;
    if (!text::isBlank(visible)) lines.push_back(std::move(current));
    current.clear();
  };
  auto append = [&](std::string_view piece, const Json& attrs) {
    if (piece.empty()) return;
    if (!current.empty() && current.back().attributes == attrs) {
      current.back().text += piece;
    } else {
      current.push_back(TextRun{std::string(piece), attrs});
    }
  };
  for (const auto& run : runs) {
    std::size_t start = 0;
    while (true) {
      const std::size_t nl = run.text.find('\n', start);
      if (nl == std::string::npos) {
        append(std::string_view(run.text).substr(start), run.attributes);
        break;
      }
      append(std::string_view(run.text).substr(start, nl - start), run.attributes);
      finish();
      start = nl + 1;
    }
  }
  finish();
  return lines;
}

// When no run has attributes, the line becomes one insert of the joined text plus "\n" with the
// block attributes; ["a","b"] gives a single insert "ab\n". Otherwise each run is its own insert,
// and a separate "\n" insert carries the block attributes. An empty line counts as plain and
// yields just "\n".
Json lineOperations(const std::vector<TextRun>& line, const Json& blockAttributes) {
  Json ops = Json::array();
  bool plain = true;
  for (const auto& run : line) plain = plain && run.attributes.empty();
  if (plain) {
    std::string text;
    for (const auto& run : line) text += run.text;
    ops.push_back(Json{{"insert", text + "\n"}, {"attributes", blockAttributes}});
    return ops;
  }
  for (const auto& run : line) {
    Json op{{"insert", run.text}};
    if (!run.attributes.empty()) op["attributes"] = run.attributes;
    ops.push_back(std::move(op));
  }
  ops.push_back(Json{{"insert", "\n"}, {"attributes", blockAttributes}});
  return ops;
}

}  // namespace tessaron::content
