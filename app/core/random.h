#pragma once
// Randomness seam: ids and nonces come from here so tests can make them repeatable.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tessaron::core {

class Random {
 public:
  virtual ~Random() = default;
  virtual void fill(std::uint8_t* out, std::size_t size) = 0;
  // A random version 4 UUID in lower-case canonical text form.
  std::string uuidV4();
};

// Cryptographically secure randomness from libsodium.
class SecureRandom final : public Random {
 public:
  SecureRandom();
  void fill(std::uint8_t* out, std::size_t size) override;
};

// Deterministic sequence for tests (splitmix64); never for secrets.
class SeededRandom final : public Random {
 public:
  explicit SeededRandom(std::uint64_t seed) : state_(seed) {}
  void fill(std::uint8_t* out, std::size_t size) override;

 private:
  std::mutex mutex_;
  std::uint64_t state_;
};

}  // namespace tessaron::core
