/*
 * Classifies the `image` values of page bodies and extracts what the migration needs from them.
 * localUrlPath recognises this application's local-file URL prefixes and returns the raw path.
 * assetPathOf percent-decodes that path and accepts it only if it is absolute. classifyImageValue
 * checks, in order, for the "media/" prefix, an asset path and a data URL. parseDataImage splits a
 * Base64 data URL into a normalised extension and its bytes.
 */
#include "app/media/image_values.h"

#include <algorithm>

#include "app/content/links.h"
#include "app/core/base64.h"
#include "app/media/media_store.h"
#include "app/text/lower_case.h"
#include "app/text/utf8.h"

namespace tessaron::media {

namespace {

// The path part of a local-file URL of this application (query and fragment removed),
// still percent-encoded; nullopt for any other value.
std::optional<std::string_view> localUrlPath(std::string_view value) {
  // Only the first 40 characters are lower-cased, which is enough to compare the longest prefix
  // and the "localhost" host.
  const std::string lower = text::asciiLower(value.substr(0, std::min<std::size_t>(value.size(), 40)));
  std::size_t pathStart = std::string_view::npos;
  if (lower.starts_with("file://")) {
    pathStart = 7;
    if (lower.compare(7, 9, "localhost") == 0 && value.size() > 16 && value[16] == '/') pathStart = 16;
  } else if (lower.starts_with("tessaron://app/")) {
    pathStart = 14;
  } else {
    for (std::string_view prefix : {"http://127.0.0.1", "https://127.0.0.1", "http://localhost", "https://localhost"}) {
      if (!lower.starts_with(prefix)) continue;
      std::size_t i = prefix.size();
      if (i < value.size() && value[i] == ':') {
        ++i;
        const std::size_t digits = i;
        while (i < value.size() && value[i] >= '0' && value[i] <= '9') ++i;
        // A colon with no digits after it, as in "localhost:/x.png", is rejected.
        if (i == digits) return std::nullopt;
      }
      // Anything but "/" after host and port, e.g. "127.0.0.1.evil.example", leaves pathStart
      // unset, so the value is not local.
      if (i < value.size() && value[i] == '/') pathStart = i;
      break;
    }
  }
  if (pathStart == std::string_view::npos || pathStart >= value.size()) return std::nullopt;
  std::string_view path = value.substr(pathStart);
  // Query and fragment are not part of the path (browser mode adds its token).
  if (!lower.starts_with("file:")) path = path.substr(0, path.find_first_of("?#"));
  return path;
}

bool isAbsolutePath(std::string_view p) {
  if (p.starts_with("/")) return true;
  return p.size() >= 3 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':' &&
         (p[2] == '/' || p[2] == '\\');
}

}  // namespace

std::optional<std::string> assetPathOf(std::string_view value) {
  const auto raw = localUrlPath(value);
  if (!raw) return std::nullopt;
  auto decoded = content::percentDecodeComponent(*raw);
  if (!decoded) return std::nullopt;
  // "file:///C:/x" has the drive after the root slash.
  if (decoded->size() >= 4 && (*decoded)[0] == '/' && isAbsolutePath(std::string_view(*decoded).substr(1)) &&
      (*decoded)[2] == ':')
    decoded->erase(0, 1);
  // A decoded path containing NUL is refused.
  if (!isAbsolutePath(*decoded) || decoded->find('\0') != std::string::npos) return std::nullopt;
  return decoded;
}

ImageValueKind classifyImageValue(std::string_view value) {
  // Checking for "media/" first keeps stored references from being parsed as URLs.
  if (value.starts_with("media/")) return ImageValueKind::kLocal;
  if (assetPathOf(value)) return ImageValueKind::kAsset;
  if (text::asciiLower(value.substr(0, std::min<std::size_t>(value.size(), 11))) == "data:image/")
    return ImageValueKind::kData;
  return ImageValueKind::kExternal;
}

std::optional<std::string> plainFileNameOf(std::string_view path) {
  const auto cut = path.find_last_of("/\\");
  const std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  // ".." anywhere in the name is refused, so "..png" is rejected too.
  if (name.empty() || name.find("..") != std::string_view::npos) return std::nullopt;
  return std::string(name);
}

std::optional<DataImage> parseDataImage(std::string_view value) {
  const std::string head = text::asciiLower(value.substr(0, std::min<std::size_t>(value.size(), 64)));
  if (!head.starts_with("data:image/")) return std::nullopt;
  const auto semicolon = value.find(';', 11);
  if (semicolon == std::string_view::npos) return std::nullopt;
  const std::string marker = text::asciiLower(value.substr(semicolon, 8));
  if (marker != ";base64,") return std::nullopt;
  // The subtype between "data:image/" and ';', e.g. "svg+xml" becomes "svg"; isMediaExtension
  // decides which results are accepted.
  std::string extension = text::asciiLower(value.substr(11, semicolon - 11));
  if (auto plus = extension.find('+'); plus != std::string::npos) extension.erase(plus);
  if (extension == "jpeg") extension = "jpg";
  if (!isMediaExtension(extension)) return std::nullopt;
  std::string data;
  data.reserve(value.size() - semicolon - 8);
  for (char c : value.substr(semicolon + 8)) {
    // Space, tab, CR and LF inside the payload are dropped before Base64 decoding.
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') data.push_back(c);
  }
  auto bytes = core::fromBase64(data);
  if (!bytes) return std::nullopt;
  return DataImage{std::move(extension), std::move(*bytes)};
}

// Cut at 60 code points, so a multi-byte character is never split.
std::string valuePreview(std::string_view value) { return text::codePointPrefix(value, 60); }

}  // namespace tessaron::media
