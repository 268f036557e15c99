/*
 * Validates an uploaded video and stores it. saveVideoAttachment checks the size, then the
 * extension, then the sniffed container, and fails through core::fail before anything is written.
 * It then stores the bytes with saveImageBlob and builds the embed JSON from the path, size,
 * rounded duration and sanitised name.
 */
#include "app/media/video_attachment.h"

#include <cmath>

#include "app/content/delta.h"
#include "app/core/command_error.h"
#include "app/media/attachment_names.h"
#include "app/media/content_types.h"
#include "app/media/media_limits.h"
#include "app/media/media_store.h"
#include "app/text/lower_case.h"

namespace tessaron::media {

std::string videoExtensionOfPath(std::string_view path) {
  const auto dot = path.rfind('.');
  const auto slash = path.find_last_of("/\\");
  // A dot before the last separator belongs to a folder: "a.b/c" gives "", and "dir/Clip.MP4"
  // gives "mp4".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot)) return {};
  return text::asciiLower(path.substr(dot + 1));
}

void checkVideoSize(std::uint64_t bytes) {
  if (bytes > kMaxVideoBytes) {
    // Whole mebibytes, rounded: 314572800 bytes gives 300.
    const auto mb = static_cast<long long>(std::llround(static_cast<double>(bytes) / (1024.0 * 1024.0)));
    core::fail("视频超过单文件上限 200MB(实际 " + std::to_string(mb) + "MB)");
  }
}

VideoAttachment saveVideoAttachment(core::Context& ctx, const std::vector<std::uint8_t>& bytes, std::string_view extension,
                                    std::optional<double> durationSec, const Json& displayName) {
  checkVideoSize(bytes.size());
  const std::string ext(extension);
  // The comparison is exact, so an upper-case extension such as "MP4" is refused here.
  if (ext != "mp4" && ext != "webm" && ext != "mov") core::fail("不支持的视频格式:" + ext + "(仅支持 mp4 / webm / mov)");
  if (bytes.empty()) core::fail("文件是空的");
  const auto container = sniffVideoContainer(bytes);
  const auto expected = ext == "webm" ? VideoContainer::kMatroska : VideoContainer::kIsoMedia;
  if (container != expected) core::fail("视频内容与扩展名不符:." + ext + " 文件的内容不是该格式的视频");

  VideoAttachment out;
  out.path = saveImageBlob(ctx, bytes, ext);
  if (!content::hasVideoSuffix(out.path)) core::fail("视频落盘路径异常:" + out.path);
  content::VideoEmbed video;
  video.path = out.path;
  video.videoBytes = static_cast<double>(bytes.size());
  // NaN, infinities, zero and negative values leave the duration unset; 12.6 is stored as 13.
  if (durationSec && std::isfinite(*durationSec) && *durationSec > 0) video.videoDurationSec = std::round(*durationSec);
  video.name = sanitizeAttachmentName(displayName);
  out.embed = content::videoEmbedToJson(video);
  return out;
}

}  // namespace tessaron::media
