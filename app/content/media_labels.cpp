/*
 * Builds the short labels shown for PDF and video attachments. A name is shortened to eight code
 * points of its stem, a byte size is written in B, KB, MB or GB, and a duration is split into
 * hours, minutes and seconds. The editor labels collect the parts that have values and join the
 * non-empty ones with a middle dot. Rounding is half-up throughout: roundHalfUp for whole numbers
 * and fixed1 for one decimal, with text::formatNumber writing whole values.
 */
#include "app/content/media_labels.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "app/text/lower_case.h"
#include "app/text/number_text.h"
#include "app/text/utf8.h"

namespace tessaron::content {

namespace {

// Splits at the last "/" or "\", so both separator styles work; a path with neither is returned
// whole.
std::string lastComponent(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Whole-number rounding with halves going up, as the interface's number formatting does.
double roundHalfUp(double v) { return std::floor(v + 0.5); }

// One decimal; exact halves (only possible for quarters) round up.
std::string fixed1(double v) {
  // v*4 being a whole odd number means v ends in .25 or .75, the only values that sit exactly
  // halfway at one decimal. These are rounded up by hand because "%.1f" need not round halves
  // upward. Example: for 2.25, quarters is 9 (odd), floor(22.5)=22, plus 1 gives 23, which is
  // written "2.3".
  const double quarters = v * 4;
  if (v >= 0 && std::floor(quarters) == quarters && std::fmod(quarters, 2.0) == 1.0) {
    const auto n = static_cast<long long>(std::floor(v * 10)) + 1;
    return std::to_string(n / 10) + "." + std::to_string(n % 10);
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

std::string joinParts(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    // The separator goes only between non-empty parts, so a skipped empty part leaves no doubled
    // or dangling separator.
    if (!out.empty()) out += " · ";
    out += p;
  }
  return out;
}

}  // namespace

std::string pdfDisplayName(std::string_view path) {
  const std::string name = lastComponent(path);
  std::string stem = name;
  // The ".pdf" suffix is removed in any case only to measure the stem. For example,
  // "Quarterly_Report.PDF" has a 16-code-point stem and becomes "Quarterl…pdf"; a stem of at most
  // 8 code points keeps the original name.
  if (text::endsWithIgnoreAsciiCase(name, ".pdf")) stem = name.substr(0, name.size() - 4);
  if (text::codePointCount(stem) > 8) return text::codePointPrefix(stem, 8) + "…pdf";
  return name;
}

std::string videoDisplayName(std::string_view path) {
  const std::string name = lastComponent(path);
  // The first matching extension wins. The shortened form appends the extension from this list, so
  // it is always lower case.
  for (std::string_view ext : {".mp4", ".webm", ".mov"}) {
    if (!text::endsWithIgnoreAsciiCase(name, ext)) continue;
    const std::string stem = name.substr(0, name.size() - ext.size());
    if (text::codePointCount(stem) > 8) return text::codePointPrefix(stem, 8) + "…" + std::string(ext.substr(1));
    return name;
  }
  return name;
}

std::string formatPdfSize(double bytes) {
  // NaN, infinities and negative sizes all show as a dash.
  if (!std::isfinite(bytes) || bytes < 0) return "—";
  if (bytes < 1024) return text::formatNumber(bytes) + " B";
  static const char* kUnits[] = {" KB", " MB", " GB"};
  double v = bytes / 1024;
  int unit = 0;
  // The loop stops at GB (unit 2), so values beyond 1024 GB still print in GB.
  while (v >= 1024 && unit < 2) {
    v /= 1024;
    ++unit;
  }
  // Below 10 one decimal is kept, otherwise the value is rounded whole. Examples: 1536 bytes gives
  // v=1.5, written "1.5 KB"; 15.5*1024 bytes gives v=15.5, which rounds to 16, written "16 KB".
  const std::string number = v < 10 ? fixed1(v) : text::formatNumber(roundHalfUp(v));
  return number + kUnits[unit];
}

std::string formatByteSize(double bytes) {
  constexpr double kKb = 1024;
  constexpr double kMb = 1024 * 1024;
  constexpr double kGb = 1024.0 * 1024 * 1024;
  // Unlike formatPdfSize, KB is always whole while MB and GB keep one decimal. For example, 1536
  // bytes rounds to "2 KB", and 1.25 MiB becomes "1.3 MB" through fixed1's half-up rule.
  if (bytes < kKb) return text::formatNumber(bytes) + " B";
  if (bytes < kMb) return text::formatNumber(roundHalfUp(bytes / kKb)) + " KB";
  if (bytes < kGb) return fixed1(bytes / kMb) + " MB";
  return fixed1(bytes / kGb) + " GB";
}

std::optional<std::string> formatDuration(std::optional<double> seconds) {
  if (!seconds || !std::isfinite(*seconds) || *seconds <= 0) return std::nullopt;
  // The positivity test runs before rounding, so a positive value under 0.5 rounds to 0 and gives
  // a zero-seconds text. Example: 3725 gives h=1, m=2, s=5, and the output shows hours and minutes
  // only; seconds are dropped whenever hours are present.
  const auto total = static_cast<long long>(roundHalfUp(*seconds));
  const long long h = total / 3600;
  const long long m = (total % 3600) / 60;
  const long long s = total % 60;
  if (h > 0) {
    return m == 0 ? std::to_string(h) + " 小时" : std::to_string(h) + " 小时 " + std::to_string(m) + " 分";
  }
  if (m > 0) {
    return s == 0 ? std::to_string(m) + " 分" : std::to_string(m) + " 分 " + std::to_string(s) + " 秒";
  }
  return std::to_string(s) + " 秒";
}

std::string pdfEditorLabel(const PdfEmbed& pdf) {
  std::vector<std::string> parts;
  // An empty name counts as missing and falls back to the name derived from the path.
  parts.push_back(pdf.name && !pdf.name->empty() ? *pdf.name : pdfDisplayName(pdf.path));
  if (pdf.pdfPages && *pdf.pdfPages > 0) parts.push_back(text::formatNumber(*pdf.pdfPages) + " 页");
  if (pdf.pdfBytes && *pdf.pdfBytes > 0) parts.push_back(formatByteSize(*pdf.pdfBytes));
  if (!pdf.pdfScannable) parts.emplace_back("扫描件");
  if (pdf.pdfTruncated) parts.emplace_back("部分收录");
  return joinParts(parts);
}

std::string videoEditorLabel(const VideoEmbed& video) {
  std::vector<std::string> parts;
  parts.push_back(video.name && !video.name->empty() ? *video.name : videoDisplayName(video.path));
  // The duration part is left out when formatDuration returns nullopt (missing, non-finite or not
  // positive).
  if (auto d = formatDuration(video.videoDurationSec)) parts.push_back(*d);
  if (video.videoBytes && *video.videoBytes > 0) parts.push_back(formatByteSize(*video.videoBytes));
  return joinParts(parts);
}

}  // namespace tessaron::content
