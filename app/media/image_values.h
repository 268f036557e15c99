#pragma once
// What a stored `image` value is, for the start-up migration and the Markdown export:
//   local     "media/…": a file of the library's media folder;
//   asset     a local-file URL of this application's web view whose path, percent-
//             decoded, is absolute: "file://" + path (the form bodies got before the
//             local-file address existed), the desktop window's "tessaron://app/…" and
//             browser mode's "http(s)://127.0.0.1|localhost[:port]/…";
//   data      "data:image/<subtype>;base64,<data>";
//   external  anything else (http/https elsewhere, other schemes): left alone.
// Values come from page bodies, which are outside input. Pure; never throws.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::media {

enum class ImageValueKind { kLocal, kAsset, kData, kExternal };

ImageValueKind classifyImageValue(std::string_view value);

// For an asset value: the decoded absolute path it points to, or nullopt when the
// remainder does not decode to an absolute path (then it is not an asset value).
std::optional<std::string> assetPathOf(std::string_view value);

// The last component of a path (after the last "/" or "\"); nullopt when it is empty or
// contains "..".
std::optional<std::string> plainFileNameOf(std::string_view path);

struct DataImage {
  std::string extension;  // the subtype lower-cased, "jpeg" → "jpg", "+…" dropped
  std::vector<std::uint8_t> bytes;
};
// nullopt when the value is not a data image URL whose extension has 2 to 5 letters or
// digits and whose data is valid Base64 (white space inside is ignored).
std::optional<DataImage> parseDataImage(std::string_view value);

// A short form of a value for logs and lists of missing references: its first 60
// characters.
std::string valuePreview(std::string_view value);

}  // namespace tessaron::media
