#pragma once
// What a file's bytes are, by their leading signature: media files are outside input,
// and a name or claimed type says nothing about the content. Pure.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaron::media {

// "png", "jpg", "gif", "webp" or "bmp" when the bytes start like such an image.
std::optional<std::string> sniffImageExtension(const std::vector<std::uint8_t>& bytes);

// True when "%PDF-" appears within the first 1024 bytes (where readers look for it).
bool looksLikePdf(const std::vector<std::uint8_t>& bytes);

enum class VideoContainer { kIsoMedia, kMatroska };
// The container the bytes start with: ISO base media (mp4, mov: an "ftyp" box, or one of
// the box types old QuickTime files start with) or Matroska/EBML (webm).
std::optional<VideoContainer> sniffVideoContainer(const std::vector<std::uint8_t>& bytes);

}  // namespace tessaron::media
