#pragma once
// A PDF attached to a page: stored in the media folder, its text extracted so that
// search and questions find it, and the `pdf` embed value built.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/context.h"
#include "app/core/json.h"
#include "app/media/pdf_text.h"

namespace tessaron::media {

struct PdfAttachment {
  std::string path;  // "media/<sha256>.pdf"
  Json embed;        // the `pdf` embed value
  bool extractOk = false;
  std::optional<std::string> extractError;
};

// Reports the stages "saving", "extracting" and "done". Fails before storing anything
// with "文件是空的" for no bytes and "不是 PDF 文件(文件开头没有 PDF 标记)" for bytes that
// are not a PDF; with "PDF 落盘路径异常:" + reference when the stored reference is not a
// PDF's. A PDF whose text cannot be extracted is still stored: the result says why
// (`extractError`) and the embed has no text.
PdfAttachment savePdfAttachment(core::Context& ctx, const std::vector<std::uint8_t>& bytes,
                                const std::function<void(const std::string& stage)>& progress,
                                const Json& displayName);

// The `pdf` embed value for a stored PDF and its extraction: the page count, whether it
// is searchable, the size, the first 30000 characters of the text (only when extraction
// succeeded with text) and whether that text was cut or the extraction stopped early.
Json buildPdfEmbed(const std::string& path, std::uint64_t byteCount, const PdfTextResult& extracted,
                   const Json& displayName);

// {path, embed, extractOk, extractError (null when none)}
Json pdfAttachmentToJson(const PdfAttachment& attachment);

}  // namespace tessaron::media
