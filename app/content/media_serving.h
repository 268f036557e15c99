#pragma once
// What the local-file address serves: for a request path "/media/<name>", the file of
// that name in the active library's media folder, and nothing else. The name must be a
// content-hash media file name of a served type (media_address.h), and on disk the
// file must really lie in the media folder (a link leading elsewhere is refused).
// Used by both front ends' handlers of the address. Safe to call concurrently.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/context.h"

namespace tessaron::content {

struct ServedMedia {
  std::string contentType;
  std::uint64_t size = 0;
  // The file on disk to stream, or empty when the library lives in memory (then
  // `bytes` holds the content).
  std::string diskPath;
  std::vector<std::uint8_t> bytes;
};

// nullopt when the path names no servable media file of the active library.
std::optional<ServedMedia> findServedMedia(core::Context& ctx, std::string_view requestPath);

// Headers every media response carries besides its type: no content sniffing, and a
// sandbox so that no file of the media folder can run as a page of the interface.
inline constexpr const char* kMediaResponsePolicy = "default-src 'none'; sandbox";

}  // namespace tessaron::content
