/*
 * Maps a stored image value to a URL a web view can load, and separately decides whether an image
 * value may be loaded at all. Both functions are pure and share no state.
 */
#include "app/content/image_url.h"

#include "app/content/media_address.h"
#include "app/content/url_parse.h"
#include "app/text/lower_case.h"

namespace tessaron::content {

std::string resolveImageUrl(std::string_view value) {
  static constexpr std::string_view kPassThrough[] = {"file:", "http:", "https:", "data:", "blob:"};
  for (auto scheme : kPassThrough) {
    if (value.starts_with(scheme)) return std::string(value);
  }
  if (!value.starts_with(kMediaReferencePrefix)) return std::string(value);
  // A media reference that mediaUrlOf rejects becomes "" rather than the raw value, so callers
  // treat it as no image.
  return mediaUrlOf(value).value_or(std::string());
}

bool isSafeImageValue(std::string_view value) {
  std::string effective;
  effective.reserve(value.size());
  for (char c : value) {
    const auto u = static_cast<unsigned char>(c);
    // Spaces, tabs, newlines and other control bytes are removed before the scheme is read, so "
    // jav\tascript:" is judged by its compacted form.
    if (u <= 0x20 || u == 0x7F) continue;
    effective.push_back(c);
  }
  const std::string scheme = url::schemeOf(effective);
  if (scheme.empty()) return true;
  if (scheme == "http" || scheme == "https" || scheme == "file" || scheme == "blob") return true;
  // data: passes only as an image type, compared case-insensitively: "DATA:Image/png" passes,
  // while "data:text/html" does not.
  return scheme == "data" && text::asciiLower(effective).starts_with("data:image/");
}

}  // namespace tessaron::content
