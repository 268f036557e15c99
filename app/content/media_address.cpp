/*
 * Validates media references and converts them between three forms: the in-page reference
 * "media/<name>", the served address "/media/<name>", and an absolute path inside the library.
 * Each conversion goes through isMediaFileName. Only a 64-digit lower-case hex name, a dot and a
 * short lower-case alphanumeric extension ever becomes an address or a path; anything else yields
 * nullopt. servedMediaContentType separately maps an extension to the content type used when
 * serving.
 */
#include "app/content/media_address.h"

namespace tessaron::content {

namespace {

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool isLowerAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

constexpr std::size_t kHashLength = 64;

// Returns the text after the last dot, for example "a.b.pdf" gives "pdf". With no dot the result
// is empty, and an empty extension matches no entry of the type table.
std::string_view extensionOf(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

}  // namespace

bool isMediaFileName(std::string_view name) {
  // 64 hash digits, a dot and 2 to 5 extension characters give lengths 67 to 70, and index 64 must
  // be the dot. For example, hash + ".png" is 68 long and passes; hash + ".x" is 66 long and
  // fails.
  if (name.size() < kHashLength + 3 || name.size() > kHashLength + 6 || name[kHashLength] != '.') return false;
  for (std::size_t i = 0; i < kHashLength; ++i)
    if (!isLowerHex(name[i])) return false;
  // Extension characters may only be lower-case letters or digits. That also rejects "/", a second
  // ".", and upper case such as ".PNG" or ".png/x".
  for (std::size_t i = kHashLength + 1; i < name.size(); ++i)
    if (!isLowerAlnum(name[i])) return false;
  return true;
}

std::optional<std::string> mediaFileNameOf(std::string_view reference) {
  // The prefix must start at position 0 and the whole remainder must be the name. So "/media/…",
  // "Media/…", subfolders and ".." segments all fail.
  if (!reference.starts_with(kMediaReferencePrefix)) return std::nullopt;
  const auto name = reference.substr(kMediaReferencePrefix.size());
  if (!isMediaFileName(name)) return std::nullopt;
  return std::string(name);
}

std::optional<std::string> mediaUrlOf(std::string_view reference) {
  auto name = mediaFileNameOf(reference);
  if (!name) return std::nullopt;
  return std::string(kMediaUrlPrefix) + *name;
}

// This is the inverse of mediaUrlOf and uses the same name check, so only an address that
// mediaUrlOf could have produced reads back as a reference.
std::optional<std::string> mediaReferenceOfUrl(std::string_view url) {
  if (!url.starts_with(kMediaUrlPrefix)) return std::nullopt;
  const auto name = url.substr(kMediaUrlPrefix.size());
  if (!isMediaFileName(name)) return std::nullopt;
  return std::string(kMediaReferencePrefix) + std::string(name);
}

std::optional<std::string> mediaAbsPath(std::string_view reference, std::string_view libraryRoot) {
  auto name = mediaFileNameOf(reference);
  // An empty library root yields nullopt instead of a path under the file-system root.
  if (!name || libraryRoot.empty()) return std::nullopt;
  std::string root(libraryRoot);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root + "/media/" + *name;
}

std::optional<std::string> servedMediaContentType(std::string_view fileName) {
  struct Type {
    std::string_view extension;
    std::string_view contentType;
  };
  // The comparison is exact and case-sensitive. "jpeg" passes isMediaFileName but is missing from
  // this table, so such a file gets nullopt and is not served.
  static constexpr Type kTypes[] = {
      {"png", "image/png"}, {"jpg", "image/jpeg"},       {"gif", "image/gif"},        {"webp", "image/webp"},
      {"bmp", "image/bmp"}, {"pdf", "application/pdf"}, {"mp4", "video/mp4"},        {"webm", "video/webm"},
      {"mov", "video/quicktime"},
  };
  const auto ext = extensionOf(fileName);
  for (const auto& t : kTypes)
    if (t.extension == ext) return std::string(t.contentType);
  return std::nullopt;
}

}  // namespace tessaron::content
