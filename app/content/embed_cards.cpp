/*
 * Builds the reader HTML cards for PDF and video embeds. Each card is a div whose data- attributes
 * repeat the stored values, followed by a name row, a meta row joined with " · " and a fixed hint.
 * A path that mediaFileNameOf rejects gives a plain invalid-attachment card instead, and an empty
 * path gives no HTML. Every inserted value passes through escapeHtml or escapeAttr.
 */
#include "app/content/embed_cards.h"

#include <vector>

#include "app/content/escape.h"
#include "app/content/media_address.h"
#include "app/content/media_labels.h"
#include "app/text/number_text.h"

namespace tessaron::content {

namespace {

// Builds ` name="value"` with a leading space, so pieces can be appended straight after the
// opening tag name.
std::string attr(const char* name, std::string_view value) {
  return std::string(" ") + name + "=\"" + escapeAttr(value) + "\"";
}

// Absent numbers are written as 0, so every numeric data- attribute is always present on the card.
std::string numberOrZero(const std::optional<double>& v) { return text::formatNumber(v ? *v : 0); }

std::string inertCard(const char* kind, const std::string& name) {
  return std::string("<div class=\"ts-attachment-invalid\"><span class=\"ts-attachment-kind\">") + kind +
         "</span><span class=\"ts-attachment-message\">附件路径无效</span><span class=\"ts-attachment-name\">" +
         escapeHtml(name) + "</span></div>";
}

}  // namespace

std::string pdfEmbedCardHtml(const PdfEmbed& pdf) {
  if (pdf.path.empty()) return {};
  // The name shown is a non-empty stored name if there is one, otherwise one derived from the path
  // by pdfDisplayName.
  if (!mediaFileNameOf(pdf.path)) return inertCard("PDF", pdf.name && !pdf.name->empty() ? *pdf.name : pdfDisplayName(pdf.path));
  std::string html = "<div class=\"ts-pdf-card\"";
  html += attr("data-pdf-path", pdf.path);
  html += attr("data-pdf-bytes", numberOrZero(pdf.pdfBytes));
  html += attr("data-pdf-pages", numberOrZero(pdf.pdfPages));
  html += attr("data-pdf-scannable", pdf.pdfScannable ? "true" : "false");
  html += attr("data-pdf-truncated", pdf.pdfTruncated ? "true" : "false");
  const bool hasName = pdf.name && !pdf.name->empty();
  if (hasName) html += attr("data-name", *pdf.name);
  html += "><div class=\"ts-pdf-name\">";
  html += escapeHtml(hasName ? *pdf.name : pdfDisplayName(pdf.path));
  // This badge appears whenever pdfScannable is false, including when the stored flag was absent.
  if (!pdf.pdfScannable) html += "<span class=\"ts-pdf-badge\">扫描件 · 搜不到文字</span>";
  if (pdf.pdfTruncated) html += "<span class=\"ts-pdf-badge\">仅收录前 30000 字符</span>";
  html += "</div><div class=\"ts-pdf-meta\">";
  std::vector<std::string> meta;
  // Pages appear only when positive and the size only when non-zero. The scannable status is
  // always added, so the PDF meta row is never empty.
  if (pdf.pdfPages && *pdf.pdfPages > 0) meta.push_back(text::formatNumber(*pdf.pdfPages) + " 页");
  if (pdf.pdfBytes && *pdf.pdfBytes != 0) meta.push_back(formatPdfSize(*pdf.pdfBytes));
  meta.emplace_back(pdf.pdfScannable ? "可搜索" : "扫描件 · 搜不到文字");
  for (std::size_t i = 0; i < meta.size(); ++i) {
    if (i > 0) html += " · ";
    html += escapeHtml(meta[i]);
  }
  html += "</div><div class=\"ts-pdf-hint\">点击内嵌预览,或用系统阅读器打开</div></div>";
  return html;
}

std::string videoEmbedCardHtml(const VideoEmbed& video) {
  if (video.path.empty()) return {};
  if (!mediaFileNameOf(video.path))
    return inertCard("视频", video.name && !video.name->empty() ? *video.name : videoDisplayName(video.path));
  std::string html = "<div class=\"ts-video-card\"";
  html += attr("data-video-path", video.path);
  html += attr("data-video-bytes", numberOrZero(video.videoBytes));
  html += attr("data-video-duration", numberOrZero(video.videoDurationSec));
  const bool hasName = video.name && !video.name->empty();
  if (hasName) html += attr("data-name", *video.name);
  html += "><div class=\"ts-video-name\">";
  html += escapeHtml(hasName ? *video.name : videoDisplayName(video.path));
  html += "</div><div class=\"ts-video-meta\">";
  std::vector<std::string> meta;
  if (auto d = formatDuration(video.videoDurationSec)) meta.push_back(*d);
  if (video.videoBytes && *video.videoBytes > 0) meta.push_back(formatByteSize(*video.videoBytes));
  // Unlike the PDF card, the video meta row can be empty, with no formatted duration and no
  // positive size, so a fixed label fills it.
  if (meta.empty()) meta.emplace_back("本地视频");
  for (std::size_t i = 0; i < meta.size(); ++i) {
    if (i > 0) html += " · ";
    html += escapeHtml(meta[i]);
  }
  html += "</div><div class=\"ts-video-hint\">点击播放,或用系统应用打开</div></div>";
  return html;
}

}  // namespace tessaron::content
