/*
 * Copies the text into one exact-size heap block with a trailing NUL. wipe zeroes every allocated
 * byte and resets the length, and the destructor calls it.
 */
#include "app/keys/secret_buffer.h"

#include <sodium.h>

#include <cstring>

namespace tessaron::keys {

SecretBuffer::SecretBuffer(std::string_view text) : data_(new char[text.size() + 1]), size_(text.size()), allocated_(text.size() + 1) {
  if (!text.empty()) std::memcpy(data_.get(), text.data(), text.size());
  data_[size_] = '\0';
}

SecretBuffer::~SecretBuffer() { wipe(); }

void SecretBuffer::wipe() noexcept {
  sodium_memzero(data_.get(), allocated_);
  size_ = 0;
}

}  // namespace tessaron::keys
