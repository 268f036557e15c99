/*
 * Checks an image the editor inserts and stores it in the media folder under an extension taken
 * from its content. insertImage refuses, in order, a claimed type outside kInsertable, more than
 * kMaxImageBytes, no bytes, and content that sniffImageExtension does not recognise or reads as
 * bmp. It then stores the bytes with saveImageBlob. imageExtensionFor maps a claimed type, or else
 * a file name, to one of the four extensions.
 */
#include "app/media/image_insertion.h"

#include <cstdio>

#include "app/core/command_error.h"
#include "app/media/content_types.h"
#include "app/media/media_limits.h"
#include "app/media/media_store.h"
#include "app/text/lower_case.h"

namespace tessaron::media {

namespace {

struct ImageType {
  std::string_view mediaType;
  std::string_view extension;
};
// The media types accepted for insertion, with the extension each maps to; both imageExtensionFor
// and insertImage read this one table.
constexpr ImageType kInsertable[] = {
    {"image/png", "png"}, {"image/jpeg", "jpg"}, {"image/gif", "gif"}, {"image/webp", "webp"}};

std::string megabytes(std::uint64_t bytes) {
  char buffer[32];
  // One decimal of binary megabytes, e.g. 25165824 bytes gives "24.0".
  std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return buffer;
}

}  // namespace

std::string imageExtensionFor(std::string_view mediaType, std::string_view fileName) {
  for (const auto& t : kInsertable) {
    if (t.mediaType == mediaType) return std::string(t.extension);
  }
  const auto dot = fileName.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string ext = text::asciiLower(fileName.substr(dot + 1));
    if (ext == "jpg" || ext == "jpeg") return "jpg";
    if (ext == "png" || ext == "gif" || ext == "webp") return ext;
  }
  // A name with no dot or an unknown extension falls back to "png".
  return "png";
}

std::string insertImage(core::Context& ctx, const std::vector<std::uint8_t>& bytes, std::string_view mediaType,
                        std::string_view fileName) {
  bool insertable = false;
  for (const auto& t : kInsertable) insertable = insertable || t.mediaType == mediaType;
  if (!insertable) {
    core::fail("不支持的图片格式： " + (mediaType.empty() ? std::string("未知") : std::string(mediaType)) +
               "(仅支持 png/jpg/gif/webp)");
  }
  if (bytes.size() > kMaxImageBytes) core::fail("图片过大(最大 20MB),当前 " + megabytes(bytes.size()) + "MB");
  if (bytes.empty()) core::fail("文件是空的");
  const auto actual = sniffImageExtension(bytes);
  // A sniffed "bmp" is refused like unrecognised content, since it is not one of the four
  // insertable formats.
  if (!actual || *actual == "bmp") core::fail("图片内容与格式不符:" + std::string(mediaType) + " 文件的内容不是可识别的图片");
  const std::string claimed = imageExtensionFor(mediaType, fileName);
  // The type check above means claimed always comes from kInsertable, so the stored extension is
  // always the sniffed one; e.g. image/png holding JPEG bytes is stored as ".jpg".
  return saveImageBlob(ctx, bytes, *actual == claimed ? claimed : *actual);
}

}  // namespace tessaron::media
