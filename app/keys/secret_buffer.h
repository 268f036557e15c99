#pragma once
// Owns one heap allocation holding secret text (plus a terminating NUL for C APIs) and
// overwrites the whole allocation with zeros when wiped or destroyed. Unlike std::string,
// no small-string buffer or earlier reallocation can keep a copy behind.
#include <cstddef>
#include <memory>
#include <string_view>

namespace tessaron::keys {

class SecretBuffer {
 public:
  explicit SecretBuffer(std::string_view text);
  ~SecretBuffer();
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;

  std::string_view view() const noexcept { return {data_.get(), size_}; }
  const char* c_str() const noexcept { return data_.get(); }
  // Bytes allocated, including the terminating NUL.
  std::size_t allocated() const noexcept { return allocated_; }
  const char* rawAllocation() const noexcept { return data_.get(); }

  // Zeroes the full allocation; the text reads as empty afterwards. Idempotent.
  void wipe() noexcept;

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_;
  std::size_t allocated_;
};

}  // namespace tessaron::keys
