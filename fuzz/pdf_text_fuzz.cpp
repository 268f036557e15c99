// PDF text extraction through the application's wrapper: every input goes to the helper
// process as a PDF (a crash or hang there must come back as an answer, never take this
// process down), and the same bytes are read as the helper's output stream (a helper
// gone wrong writes anything). Checks the result's own rules.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/media/pdf_attachment.h"
#include "app/media/pdf_helper_protocol.h"
#include "app/media/pdf_text.h"
#include "app/text/char_classes.h"
#include "app/text/utf8.h"

using namespace tessaron::media;

namespace {

[[noreturn]] void failWith(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
  std::abort();
}

std::size_t visible(const std::string& text) {
  std::size_t n = 0, pos = 0;
  while (pos < text.size()) n += tessaron::text::isWhiteSpace(tessaron::text::nextCodePoint(text, pos)) ? 0 : 1;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // As helper output, fed in uneven chunks.
  PdfHelperReader reader;
  const std::string stream(reinterpret_cast<const char*>(data), size);
  for (std::size_t at = 0, step = 1; at < stream.size(); at += step, step = step * 3 % 17 + 1)
    reader.feed(std::string_view(stream).substr(at, step));
  if (!reader.pageCount() && !reader.pages().empty()) failWith("pages before the page count", stream);
  if (reader.broken() && reader.finished() && reader.error() && reader.outOfTime()) failWith("two endings", stream);

  // As a PDF.
  const std::vector<std::uint8_t> bytes(data, data + size);
  const PdfTextResult r = extractPdfText(bytes, 1000);
  if (!r.ok && !r.error) failWith("a failure without a message", stream);
  if (r.text != normalizeExtractedText(r.text)) failWith("text not normalised", r.text);
  if (r.hasTextLayer != (visible(r.text) >= kMinTextLayerChars)) failWith("text layer flag", r.text);
  if (!tessaron::text::isWellFormedUtf8(r.text)) failWith("malformed UTF-8 in the text", r.text);
  const tessaron::Json embed = buildPdfEmbed("media/x.pdf", size, r, tessaron::Json("n"));
  if (embed.contains("pdfText") &&
      tessaron::text::codePointCount(embed["pdfText"].get<std::string>()) > kPdfTextStoreLimit)
    failWith("stored text over the limit", r.text);
  return 0;
}
