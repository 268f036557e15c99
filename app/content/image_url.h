#pragma once
// Turning a stored image value into a URL a web view can load. Pure.
#include <functional>
#include <string>
#include <string_view>

namespace tessaron::content {

// Values starting with file:, http:, https:, data: or blob:, or not starting with
// "media/", are returned unchanged. Otherwise the absolute path is libraryRoot + "/" +
// value, turned into a URL by `localFileUrl` when given (the desktop host's scheme for
// local files), else "file://" + path.
std::string resolveImageUrl(std::string_view value, std::string_view libraryRoot,
                            const std::function<std::string(const std::string&)>& localFileUrl = {});

// Whether an image value may be loaded at all: a value without a scheme (a library or
// relative path), or one of http:, https:, file:, blob: and data:image/…. Script and
// other schemes are refused (checked after removing whitespace and control characters,
// as browsers do). Renderer and HTML reader both drop refused values.
bool isSafeImageValue(std::string_view value);

}  // namespace tessaron::content
