#include "app/media/media_store.h"

#include <sodium.h>

#include "app/core/command_error.h"
#include "app/fs/file_system.h"
#include "app/fs/library_location.h"
#include "app/store/library_files.h"

namespace tessaron::media {

std::string sha256Hex(const std::uint8_t* data, std::size_t size) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, data, size);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(sizeof digest * 2);
  for (unsigned char b : digest) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0F]);
  }
  return out;
}

bool isMediaExtension(std::string_view extension) {
  if (extension.size() < 2 || extension.size() > 5) return false;
  for (char c : extension) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

std::string mediaDirOf(const std::string& library) { return fs::joinPath(library, store::kMediaDir); }

std::string saveImageBlob(core::Context& ctx, const std::vector<std::uint8_t>& bytes, std::string_view extension) {
  if (!isMediaExtension(extension)) core::fail("Invalid image ext: " + std::string(extension));
  const std::string folder = mediaDirOf(ctx.location.getActiveLibraryPath());
  ctx.files.ensureDir(folder);
  const std::string name = sha256Hex(bytes) + "." + std::string(extension);
  const std::string path = fs::joinPath(folder, name);
  if (!ctx.files.exists(path)) ctx.files.writeBytes(path, bytes);
  return "media/" + name;
}

}  // namespace tessaron::media
