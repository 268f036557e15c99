/*
 * Resolves a "/media/<name>" request to the content to serve by chaining the media_address checks:
 * address back to reference, served content type, then path inside the active library. With a host
 * present it only verifies the file on disk and returns its path and size for streaming. Otherwise
 * it reads the whole content through ctx.files. Any failed step returns nullopt.
 */
#include "app/content/media_serving.h"

#include <filesystem>
#include <system_error>

#include "app/content/media_address.h"
#include "app/fs/file_system.h"
#include "app/fs/library_location.h"

namespace tessaron::content {

namespace {

namespace fsys = std::filesystem;

// The regular file at `path` when it resolves (links followed) to a file directly inside
// `folder`.
std::optional<std::uint64_t> sizeIfInside(const std::string& path, const std::string& folder) {
  // canonical resolves links and "..", so a link in the media folder that points elsewhere ends up
  // with a different parent and is refused. The folder is canonicalized too, so a library reached
  // through a link still compares equal. Only direct children match.
  std::error_code ec;
  const fsys::path real = fsys::canonical(path, ec);
  if (ec) return std::nullopt;
  const fsys::path realFolder = fsys::canonical(folder, ec);
  if (ec || real.parent_path() != realFolder) return std::nullopt;
  if (!fsys::is_regular_file(real, ec) || ec) return std::nullopt;
  const auto size = fsys::file_size(real, ec);
  if (ec) return std::nullopt;
  return size;
}

}  // namespace

std::optional<ServedMedia> findServedMedia(core::Context& ctx, std::string_view requestPath) {
  const auto reference = mediaReferenceOfUrl(requestPath);
  if (!reference) return std::nullopt;
  // The content type is checked before the disk is touched, so an unserved extension never reaches
  // the file system.
  const auto contentType = servedMediaContentType(*reference);
  if (!contentType) return std::nullopt;
  const std::string library = ctx.location.getActiveLibraryPath();
  const auto path = mediaAbsPath(*reference, library);
  if (!path) return std::nullopt;

  ServedMedia out;
  out.contentType = *contentType;
  if (ctx.hostPresent) {
    // The folder passed is the resolved path's own parent, which is the library's media folder.
    const auto size = sizeIfInside(*path, fs::parentDir(*path));
    if (!size) return std::nullopt;
    out.size = *size;
    out.diskPath = *path;
    return out;
  }
  // Both a nullopt result and any std::exception from the read are reported as no servable file.
  try {
    auto bytes = ctx.files.readBytes(*path);
    if (!bytes) return std::nullopt;
    out.size = bytes->size();
    out.bytes = std::move(*bytes);
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace tessaron::content
