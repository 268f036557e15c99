/*
 * Attaches a PDF to a page: savePdfAttachment refuses empty bytes and bytes that do not look like
 * a PDF, stores them through saveImageBlob as a "pdf" file, extracts their text and builds the
 * embed value with buildPdfEmbed, reporting each stage to the optional progress callback.
 * pdfAttachmentToJson turns the result into the object returned to the caller, with null for a
 * missing error.
 */
#include "app/media/pdf_attachment.h"

#include "app/content/delta.h"
#include "app/core/command_error.h"
#include "app/media/attachment_names.h"
#include "app/media/content_types.h"
#include "app/media/media_limits.h"
#include "app/media/media_store.h"
#include "app/media/pdf_text.h"
#include "app/text/utf8.h"

namespace tessaron::media {

Json buildPdfEmbed(const std::string& path, std::uint64_t byteCount, const PdfTextResult& extracted,
                   const Json& displayName) {
  content::PdfEmbed pdf;
  pdf.path = path;
  pdf.pdfPages = static_cast<double>(extracted.pageCount);
  pdf.pdfScannable = extracted.hasTextLayer;
  pdf.pdfBytes = static_cast<double>(byteCount);
  // When extraction failed or found no text, the text and truncation fields are not assigned.
  if (extracted.ok && !extracted.text.empty()) {
    const std::size_t characters = text::codePointCount(extracted.text);
    // Counted and cut in code points, not bytes, so a cut never splits a UTF-8 sequence; a text of
    // kPdfTextStoreLimit + 1 characters keeps the first kPdfTextStoreLimit.
    pdf.pdfText = characters > kPdfTextStoreLimit ? text::codePointPrefix(extracted.text, kPdfTextStoreLimit) : extracted.text;
    // A timed-out extraction is marked truncated even when its text is under the limit.
    pdf.pdfTruncated = characters > kPdfTextStoreLimit || extracted.timedOut;
  }
  pdf.name = sanitizeAttachmentName(displayName);
  return content::pdfEmbedToJson(pdf);
}

PdfAttachment savePdfAttachment(core::Context& ctx, const std::vector<std::uint8_t>& bytes,
                                const std::function<void(const std::string&)>& progress, const Json& displayName) {
  // Callers may pass an empty function; then the stages are not reported.
  auto report = [&](const char* stage) {
    if (progress) progress(stage);
  };
  report("saving");
  if (bytes.empty()) core::fail("文件是空的");
  // Both checks come before the store, so refused bytes write nothing to the media folder.
  if (!looksLikePdf(bytes)) core::fail("不是 PDF 文件(文件开头没有 PDF 标记)");
  PdfAttachment out;
  out.path = saveImageBlob(ctx, bytes, "pdf");
  if (!content::hasPdfSuffix(out.path)) core::fail("PDF 落盘路径异常:" + out.path);

  report("extracting");
  // Runs after the file is stored, so a PDF whose text cannot be extracted stays attached and the
  // reason goes into the result.
  const PdfTextResult extracted = extractPdfText(bytes);
  out.extractOk = extracted.ok;
  out.extractError = extracted.error;

  out.embed = buildPdfEmbed(out.path, bytes.size(), extracted, displayName);
  report("done");
  return out;
}

Json pdfAttachmentToJson(const PdfAttachment& a) {
  return Json{{"path", a.path},
              {"embed", a.embed},
              {"extractOk", a.extractOk},
              {"extractError", a.extractError ? Json(*a.extractError) : Json(nullptr)}};
}

}  // namespace tessaron::media
