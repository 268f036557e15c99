#pragma once
// Turning a stored image value into a URL a web view can load. Pure.
#include <string>
#include <string_view>

namespace tessaron::content {

// Values starting with file:, http:, https:, data: or blob:, or not starting with
// "media/", are returned unchanged. A library reference becomes its local-file address
// ("/media/" + name, media_address.h) when it is "media/" + a content-hash file name,
// and "" (no image) otherwise: a crafted reference must not name a file elsewhere.
std::string resolveImageUrl(std::string_view value);

// Whether an image value may be loaded at all: a value without a scheme (a library or
// relative path), or one of http:, https:, file:, blob: and data:image/…. Script and
// other schemes are refused (checked after removing whitespace and control characters,
// as browsers do). Renderer and HTML reader both drop refused values.
bool isSafeImageValue(std::string_view value);

}  // namespace tessaron::content
