#pragma once
// Display names, sizes and durations of attachments, as shown in cards and editor chips.
// Pure; safe to call concurrently. Character counts are in Unicode code points.
#include <optional>
#include <string>
#include <string_view>

#include "app/content/delta.h"

namespace tessaron::content {

// Last path component; when its stem (without ".pdf", any case) is longer than 8
// characters: the first 8 characters + "…pdf", else the whole component.
std::string pdfDisplayName(std::string_view path);
// As pdfDisplayName for .mp4/.webm/.mov ("…" + lower-cased extension); a name with
// another extension is returned whole.
std::string videoDisplayName(std::string_view path);

// Card size: "—" when not finite or negative; "N B" below 1024; otherwise KB/MB/GB with
// one decimal below 10, else rounded whole.
std::string formatPdfSize(double bytes);

// Editor size: "N B"; rounded " KB"; one decimal " MB"; one decimal " GB".
std::string formatByteSize(double bytes);
// Rounded to whole seconds; nullopt when absent, not finite or not positive.
// "H 小时 M 分" / "H 小时" / "M 分 S 秒" / "M 分" / "S 秒".
std::optional<std::string> formatDuration(std::optional<double> seconds);

// Editor chip labels, parts joined with " · ".
// PDF: name, pages + " 页" (pages > 0), size (bytes > 0), "扫描件" (not scannable),
// "部分收录" (truncated). Video: name, duration, size.
std::string pdfEditorLabel(const PdfEmbed& pdf);
std::string videoEditorLabel(const VideoEmbed& video);

}  // namespace tessaron::content
