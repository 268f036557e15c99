#pragma once
// Images inserted in the editor (chosen in a file chooser, or pasted): the checks on the
// way into the media folder, with the messages the editor shows.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/context.h"

namespace tessaron::media {

// The extension for a claimed media type and file name: png, jpg, gif or webp from the
// type; else from the name's extension (jpeg → jpg); else "png".
std::string imageExtensionFor(std::string_view mediaType, std::string_view fileName);

// Checks an image and stores it; returns its reference "media/<sha256>.<ext>". Fails
// (CommandError "Error") with:
//   "不支持的图片格式： " + type (or "未知") + "(仅支持 png/jpg/gif/webp)" — the claimed type
//     is not one of image/png, image/jpeg, image/gif, image/webp;
//   "图片过大(最大 20MB),当前 " + megabytes with one decimal + "MB" — above 20971520 bytes;
//   "文件是空的" — no bytes;
//   "图片内容与格式不符:" + type + " 文件的内容不是可识别的图片" — the bytes are none of
//     the four formats whatever the type claims.
// When the bytes are another of the four formats than claimed, the content decides the
// extension, so the file is later served with its true type.
std::string insertImage(core::Context& ctx, const std::vector<std::uint8_t>& bytes, std::string_view mediaType,
                        std::string_view fileName);

}  // namespace tessaron::media
