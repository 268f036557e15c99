/*
 * Stores media by content: saveImageBlob checks the extension, resolves the active library's media
 * folder, names the file by the SHA-256 hex of its bytes plus the extension, and writes only when
 * no file of that name exists. sha256Hex supplies the name and isMediaExtension keeps the
 * extension a short token of lower-case letters and digits, so it can add no dot or path separator
 * to the name.
 */
#include "app/media/media_store.h"

#include <openssl/evp.h>

#include "app/core/command_error.h"
#include "app/fs/file_system.h"
#include "app/fs/library_location.h"
#include "app/store/library_files.h"

namespace tessaron::media {

std::string sha256Hex(const std::uint8_t* data, std::size_t size) {
  // The system's crypto library uses the processor's SHA instructions: hashing a 20 MB
  // photo takes a fifth of the time of a portable implementation.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Anything but a 32-byte digest fails, so a returned name always has exactly 64 hex characters.
  if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1 || length != 32) core::fail("SHA-256 failed");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  // Each byte gives two digits, high nibble first: the byte 0xA7 becomes "a7".
  for (unsigned int i = 0; i < length; ++i) {
    const unsigned char b = digest[i];
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0F]);
  }
  return out;
}

bool isMediaExtension(std::string_view extension) {
  // "p" (1) and "toolong" (7) fail on length; "../x" and "PNG" pass the length check and fail the
  // character check below.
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
  // The extension is part of the name, so the same bytes stored as png and as jpg give two files.
  const std::string name = sha256Hex(bytes) + "." + std::string(extension);
  const std::string path = fs::joinPath(folder, name);
  // An existing file of this name already holds these bytes, so it is left as is; the test checks
  // that its write time does not change.
  if (!ctx.files.exists(path)) ctx.files.writeBytes(path, bytes);
  // The reference is relative to the library, the form page bodies hold and findOrphanMedia
  // compares against.
  return "media/" + name;
}

}  // namespace tessaron::media
