/*
 * Thin wrappers over libsodium for random ids and tokens, SHA-256 hex digests and Base64; each
 * random generator calls ensureSodium first.
 */
#include "crypto_util.hpp"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace tessaron::service {

void ensureSodium() {
  // sodium_init returns 1 when already initialised, so repeated calls pass; only a negative result
  // throws.
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
}

std::string randomUuid() {
  ensureSodium();
  std::array<unsigned char, 16> b{};
  randombytes_buf(b.data(), b.size());
  // Forces the version nibble to 4 and the variant bits to 10, e.g. 0xAB becomes 0x4B; dashes
  // before bytes 4, 6, 8 and 10 give 36 characters.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(hex[b[i] >> 4]);
    out.push_back(hex[b[i] & 0x0F]);
  }
  return out;
}

std::string randomToken(std::string_view prefix) {
  ensureSodium();
  std::array<unsigned char, 32> raw{};
  randombytes_buf(raw.data(), raw.size());
  // The length macro counts the terminating NUL, so 32 bytes give 43 characters; both buffers are
  // zeroed after use.
  std::array<char, sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)> enc{};
  sodium_bin2base64(enc.data(), enc.size(), raw.data(), raw.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  sodium_memzero(raw.data(), raw.size());
  std::string out(prefix);
  out += enc.data();
  sodium_memzero(enc.data(), enc.size());
  return out;
}

std::string sha256Hex(std::string_view text) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
  std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  return std::string(hex.data());
}

// Both alphabets pass, even mixed; '=' may only end the text, at most twice, and an empty string
// passes.
bool looksLikeBase64(std::string_view text) {
  std::size_t padding = 0;
  for (char c : text) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (c == '=') {
      ++padding;
      continue;
    }
    if (padding > 0) return false;  // data after padding
    if (!alnum && c != '+' && c != '/' && c != '-' && c != '_') return false;
  }
  return padding <= 2;
}

std::string base64Encode(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  // Cutting at the NUL counted by the length macro leaves only the text, e.g. 3 bytes give 4
  // characters.
  out.resize(out.find('\0'));
  return out;
}

}  // namespace tessaron::service
