/*
 * Converts bytes to and from standard padded Base64 through libsodium's original variant.
 */
#include "app/core/base64.h"

#include <sodium.h>

namespace tessaron::core {

std::string toBase64(const std::uint8_t* data, std::size_t size) {
  std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  // The encoded length libsodium reports includes its NUL terminator.
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::optional<std::vector<std::uint8_t>> fromBase64(std::string_view text) {
  // Four characters decode to at most three bytes, plus slack.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // No ignore set is passed, so decoding stops at whitespace. The end check then turns any unread
  // trailing text into a failure.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

}  // namespace tessaron::core
