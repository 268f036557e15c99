#pragma once
#include <cstddef>

namespace tessaron::assets {
// One embedded file: its URL path, the Brotli-compressed bytes and the original size.
struct AssetEntry {
  const char* path;
  const unsigned char* data;
  std::size_t compressedSize;
  std::size_t size;
};
}  // namespace tessaron::assets
