#include "app/media/pdf_text.h"

#include <unistd.h>

#include <filesystem>

#include "app/core/log.h"
#include "app/media/helper_process.h"
#include "app/media/pdf_helper_protocol.h"
#include "app/text/char_classes.h"
#include "app/text/trim.h"
#include "app/text/utf8.h"

namespace tessaron::media {

namespace {

// Time the helper gets beyond the budget: the budget is checked between pages, so the
// page being read when it runs out, and closing the document, still need time.
constexpr int kHelperGraceMs = 5000;

bool isLineSpace(char32_t c) { return c == U' ' || c == U'\t' || c == U'\u3000'; }

std::size_t nonWhitespaceCount(std::string_view text) {
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!text::isWhiteSpace(text::nextCodePoint(text, pos))) ++count;
  }
  return count;
}

}  // namespace

Json pdfTextResultToJson(const PdfTextResult& r) {
  Json out{{"ok", r.ok}, {"text", r.text}, {"pageCount", r.pageCount}, {"hasTextLayer", r.hasTextLayer}};
  if (r.timedOut) out["timedOut"] = true;
  if (r.error) out["error"] = *r.error;
  return out;
}

std::string normalizeExtractedText(std::string_view input) {
  std::string lines;
  lines.reserve(input.size());
  std::size_t pos = 0;
  std::string pendingSpace;  // a run of line spaces not yet known to be trailing
  auto endLine = [&] {
    pendingSpace.clear();
    lines.push_back('\n');
  };
  while (pos < input.size()) {
    const std::size_t start = pos;
    const char32_t c = text::nextCodePoint(input, pos);
    if (c == U'\r') {
      if (pos < input.size() && input[pos] == '\n') ++pos;
      endLine();
    } else if (c == U'\n') {
      endLine();
    } else if (isLineSpace(c)) {
      pendingSpace = " ";
    } else {
      lines += pendingSpace;
      pendingSpace.clear();
      lines.append(input.substr(start, pos - start));
    }
  }
  // Three or more line breaks in a row become two.
  std::string out;
  out.reserve(lines.size());
  std::size_t breaks = 0;
  for (char ch : lines) {
    breaks = ch == '\n' ? breaks + 1 : 0;
    if (breaks <= 2) out.push_back(ch);
  }
  return text::trimWellFormed(out);
}

std::string pdfHelperProgram() {
  static constexpr const char* kName = "tessaron-pdf-text";
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const auto beside = self.parent_path() / kName;
    if (::access(beside.c_str(), X_OK) == 0) return beside.string();
  }
#ifdef TESSARON_PDF_HELPER_BUILD_PATH
  return TESSARON_PDF_HELPER_BUILD_PATH;
#else
  return kName;
#endif
}

PdfTextResult extractPdfText(const std::vector<std::uint8_t>& bytes, int budgetMs) {
  PdfTextResult result;
  if (bytes.empty()) {
    result.error = "文件是空的";
    return result;
  }
  PdfHelperReader reader;
  const HelperOutcome run = runHelper(
      pdfHelperProgram(), {std::to_string(budgetMs)},
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
      HelperLimits{std::chrono::milliseconds(budgetMs + kHelperGraceMs)},
      [&reader](std::string_view chunk) { reader.feed(chunk); });

  std::string joined;
  for (const auto& page : reader.pages()) {
    if (!joined.empty()) joined.push_back('\n');
    joined += page;
  }
  result.text = normalizeExtractedText(joined);
  result.pageCount = reader.pageCount().value_or(0);
  result.hasTextLayer = nonWhitespaceCount(result.text) >= kMinTextLayerChars;
  result.timedOut = reader.outOfTime() || run.killedAtDeadline;

  if (!run.started) {
    core::logError("[pdf] the text helper could not be started: " + run.error);
    result.error = "无法启动 PDF 文字读取程序";
  } else if (reader.error()) {
    result.error = *reader.error();
  } else if (run.killedAtDeadline) {
    if (result.text.empty()) result.error = "读取文字超时";
  } else if (!reader.finished() || reader.broken()) {
    // The helper crashed (or ran out of memory) part way: keep what it read.
    result.error = run.termSignal ? "PDF 解析异常中止(信号 " + std::to_string(*run.termSignal) + ")"
                                  : std::string("PDF 解析异常中止");
  }
  // Opening failed: nothing was read and the error says why. Otherwise the text read
  // counts even when a later page failed.
  result.ok = reader.pageCount().has_value() ? (!result.error || !result.text.empty()) : false;
  if (!reader.pageCount() && !result.error) result.error = "PDF 解析异常中止";
  return result;
}

}  // namespace tessaron::media
