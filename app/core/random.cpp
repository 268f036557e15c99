/*
 * Builds version 4 UUIDs from the bytes of any Random and supplies two byte sources: libsodium for
 * real use and a seeded mixer for tests.
 */
#include "app/core/random.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace tessaron::core {

std::string Random::uuidV4() {
  std::array<std::uint8_t, 16> b{};
  fill(b.data(), b.size());
  // Sets the version nibble to 4 and the top two bits of byte 8 to 10, as RFC 4122 requires; for
  // example, 0xAB in byte 6 becomes 0x4B.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 layout of 36 characters.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(hex[b[i] >> 4]);
    out.push_back(hex[b[i] & 0x0F]);
  }
  return out;
}

SecureRandom::SecureRandom() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
}

void SecureRandom::fill(std::uint8_t* out, std::size_t size) { randombytes_buf(out, size); }

// Each byte takes its own state step and keeps the low byte of the mixed value; the lock stops
// concurrent fills from sharing steps.
void SeededRandom::fill(std::uint8_t* out, std::size_t size) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < size; ++i) {
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    out[i] = static_cast<std::uint8_t>(z ^ (z >> 31));
  }
}

}  // namespace tessaron::core
