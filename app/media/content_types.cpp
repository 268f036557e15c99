/*
 * Identifies images, PDFs and video containers from fixed byte signatures at known offsets,
 * without decoding anything further.
 */
#include "app/media/content_types.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tessaron::media {

namespace {

// The size check comes first, so memcmp never reads past the end; a buffer that is too short
// simply fails to match.
bool startsWith(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::string_view magic) {
  return bytes.size() >= offset + magic.size() && std::memcmp(bytes.data() + offset, magic.data(), magic.size()) == 0;
}

}  // namespace

std::optional<std::string> sniffImageExtension(const std::vector<std::uint8_t>& bytes) {
  if (startsWith(bytes, 0, std::string_view("\x89PNG\r\n\x1a\n", 8))) return "png";
  if (startsWith(bytes, 0, "\xFF\xD8\xFF")) return "jpg";
  if (startsWith(bytes, 0, "GIF87a") || startsWith(bytes, 0, "GIF89a")) return "gif";
  // WebP needs two signatures to match, one at offset 0 and one at offset 8.
  if (startsWith(bytes, 0, "RIFF") && startsWith(bytes, 8, "WEBP")) return "webp";
  if (startsWith(bytes, 0, "BM") && bytes.size() >= 26) return "bmp";
  return std::nullopt;
}

bool looksLikePdf(const std::vector<std::uint8_t>& bytes) {
  // Empty input gives an empty window and therefore false.
  const std::size_t window = std::min<std::size_t>(bytes.size(), 1024);
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()), window);
  return head.find("%PDF-") != std::string_view::npos;
}

std::optional<VideoContainer> sniffVideoContainer(const std::vector<std::uint8_t>& bytes) {
  if (startsWith(bytes, 0, "\x1A\x45\xDF\xA3")) return VideoContainer::kMatroska;
  for (std::string_view box : {"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot"}) {
    // ISO media files begin with a 4-byte box size, so the box type is matched at offset 4.
    if (startsWith(bytes, 4, box)) return VideoContainer::kIsoMedia;
  }
  return std::nullopt;
}

}  // namespace tessaron::media
