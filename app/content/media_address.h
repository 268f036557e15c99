#pragma once
// Where the interface loads a library's media files from: the local-file address
// "/media/" + file name, on the interface's own origin in both front ends (the desktop
// window's asset scheme, browser mode's loopback server). Media references in page
// bodies are outside input (pasted, imported, synced), so only "media/" + a
// content-hash file name resolves; anything else names no file. Pure unless noted;
// never throws; safe to call concurrently.
#include <optional>
#include <string>
#include <string_view>

namespace tessaron::content {

inline constexpr std::string_view kMediaReferencePrefix = "media/";
inline constexpr std::string_view kMediaUrlPrefix = "/media/";

// A media file name: 64 lower-case hex digits (the SHA-256 of the content), ".", and an
// extension of 2 to 5 lower-case letters or digits.
bool isMediaFileName(std::string_view name);

// The file name of a reference that is exactly "media/" + a media file name.
std::optional<std::string> mediaFileNameOf(std::string_view reference);

// The local-file address of a reference ("/media/" + name), or nullopt when the
// reference names no media file.
std::optional<std::string> mediaUrlOf(std::string_view reference);

// The reference behind a local-file address ("/media/<name>" → "media/<name>"), or
// nullopt for any other text. Lets HTML copied from the reader read back as references.
std::optional<std::string> mediaReferenceOfUrl(std::string_view url);

// The absolute path of a reference inside the library, or nullopt when the reference
// names no media file.
std::optional<std::string> mediaAbsPath(std::string_view reference, std::string_view libraryRoot);

// The content type the local-file address serves a media file with, by extension: the
// image, PDF and video types a page may embed. nullopt for every other extension — such
// files are never served, so a file in the media folder cannot become a page or script
// of the interface's origin.
std::optional<std::string> servedMediaContentType(std::string_view fileName);

}  // namespace tessaron::content
