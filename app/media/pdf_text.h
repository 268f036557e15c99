#pragma once
// The text of a PDF, for search and questions. The PDF is outside input: it is parsed
// in a separate helper process (tessaron-pdf-text), so a document that makes the parser
// hang is stopped at the deadline and one that crashes it only ends the helper.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/json.h"
#include "app/media/media_limits.h"

namespace tessaron::media {

struct PdfTextResult {
  bool ok = false;
  std::string text;        // normalised (normalizeExtractedText)
  long long pageCount = 0;  // the document's page count; 0 when it did not open
  bool hasTextLayer = false;  // at least kMinTextLayerChars non-whitespace characters
  bool timedOut = false;      // the budget ran out before every page was read
  std::optional<std::string> error;
};

// {ok, text, pageCount, hasTextLayer, timedOut (only when true), error (when set)}
Json pdfTextResultToJson(const PdfTextResult& result);

// Carriage-return line ends become line feeds; in each line runs of spaces, tabs and
// ideographic spaces become one space and trailing ones go; three or more line breaks
// in a row become two; the whole is trimmed.
std::string normalizeExtractedText(std::string_view text);

// Reads the text of every page, from the first, until the budget is spent. Never
// throws: an empty input, a document that does not open (damaged, encrypted, not a PDF),
// a page that cannot be read, a helper that crashes or hangs all end in a result with
// `error` set and whatever text was read before. Each page's lines are kept as lines.
PdfTextResult extractPdfText(const std::vector<std::uint8_t>& bytes, int budgetMs = kPdfExtractBudgetMs);

// Where the helper program is: beside the running executable when installed, else the
// one this build made.
std::string pdfHelperProgram();

}  // namespace tessaron::media
