#pragma once
// The user interface compiled into the executable: every built file, Brotli-compressed,
// found by exact URL path through a perfect hash generated at build time. Nothing is
// read from disk and no network is needed.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessaron::assets {

struct Asset {
  std::string_view path;
  std::string contentType;
  std::string body;  // decompressed
};

// Addresses of the interface's screens (/login, /settings, /entry/<slug> …): a reload or
// a pasted link on one of them gets the page shell, which routes on the client.
bool isInterfaceAddress(std::string_view path);

// "/" means "/index.html". nullopt for a path that is not in the table.
std::optional<Asset> findAsset(std::string_view urlPath);
// The same file as stored, Brotli-compressed (valid for the life of the program), for a
// client that accepts that encoding: handing it over as it is spares compressing it
// again for every request.
std::optional<std::string_view> findBrotliAsset(std::string_view urlPath);
// Content type by file extension; "application/octet-stream" for unknown ones.
std::string contentTypeFor(std::string_view path);
std::size_t assetCount();

// The security policy sent with every HTML page. `connectExtra` lists further origins
// the page may connect to (the service, the command channel).
std::string contentSecurityPolicy(const std::string& connectExtra);

// The page shell with the stored theme mode ("light", "dark" or "system") as the root
// element's data-theme attribute, so the boot script paints the right theme before the
// interface starts. Any other mode leaves the page as it is.
std::string withThemeMode(const std::string& html, const std::string& mode);

}  // namespace tessaron::assets
