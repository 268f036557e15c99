#pragma once
// The lines of a heading, list item or quote read from HTML. Each text run keeps the
// inline formats of the elements around it (a list item with two links keeps two links,
// a bold word in a quote stays a bold word); only the block format is line-wide. Pure;
// never throws.
#include <gumbo.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/json.h"

namespace tessaron::content {

struct TextRun {
  std::string text;
  Json attributes = Json::object();  // inline formats and link; empty for plain text
};

// The sanitised target of an `a` element, or nullopt when it has none or fails the filter.
using LinkTarget = std::function<std::optional<std::string>(const GumboNode*)>;

// The text runs below `node`, in document order. Images and dropped elements contribute
// nothing; nested ul/ol are skipped when `skipLists` (the caller handles them). Line
// breaks inside the runs ("\n") come from the text itself, from br, and around block
// elements (paragraphs, divs, dt/dd, …) met inside the line.
std::vector<TextRun> collectLineRuns(const GumboNode* node, bool skipLists, const LinkTarget& linkOf);

// The runs cut at every "\n" into lines; lines that are empty or only white space are
// dropped. Adjacent runs with equal attributes are joined.
std::vector<std::vector<TextRun>> splitRunsIntoLines(const std::vector<TextRun>& runs);

// The operations of one line carrying `blockAttributes`: a line of plain text is one
// operation holding its text and the newline; a line with formatted runs is the runs,
// then a newline holding the block attributes.
Json lineOperations(const std::vector<TextRun>& line, const Json& blockAttributes);

}  // namespace tessaron::content
