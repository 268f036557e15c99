#pragma once
// Standard Base64 (with padding), as the interface and the service exchange bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::core {

std::string toBase64(const std::uint8_t* data, std::size_t size);
inline std::string toBase64(const std::vector<std::uint8_t>& bytes) { return toBase64(bytes.data(), bytes.size()); }
// nullopt when the text is not valid standard Base64 (whitespace is not allowed).
std::optional<std::vector<std::uint8_t>> fromBase64(std::string_view text);

}  // namespace tessaron::core
