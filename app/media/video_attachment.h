#pragma once
// A video file attached to a page: checked, stored in the media folder, and the
// `localVideo` embed value built.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::media {

struct VideoAttachment {
  std::string path;  // "media/<sha256>.<ext>"
  Json embed;        // the `localVideo` embed value
};

// The lower-cased text after the last "." of a path ("" when there is none, or when the
// last "." lies in a folder name).
std::string videoExtensionOfPath(std::string_view path);

// Fails, storing nothing, with:
//   "视频超过单文件上限 200MB(实际 " + rounded megabytes + "MB)" — above 209715200 bytes;
//   "不支持的视频格式:" + extension + "(仅支持 mp4 / webm / mov)" — another extension;
//   "文件是空的" — no bytes;
//   "视频内容与扩展名不符:." + extension + " 文件的内容不是该格式的视频" — the bytes are
//     not the container the extension names (mp4/mov: ISO media; webm: Matroska);
//   "视频落盘路径异常:" + reference — the stored reference is not a video's.
// `durationSec`, when finite and positive, is kept rounded to whole seconds.
VideoAttachment saveVideoAttachment(core::Context& ctx, const std::vector<std::uint8_t>& bytes, std::string_view extension,
                                    std::optional<double> durationSec, const Json& displayName);

// The size check alone, for callers that know the size before reading the file.
void checkVideoSize(std::uint64_t bytes);

}  // namespace tessaron::media
