#pragma once
// The library's media folder: one flat folder of files named after the SHA-256 of their
// bytes, so identical content is stored once. Page bodies refer to a file by the
// reference "media/" + name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/context.h"

namespace tessaron::media {

// The SHA-256 of the bytes as 64 lower-case hex characters.
std::string sha256Hex(const std::uint8_t* data, std::size_t size);
inline std::string sha256Hex(const std::vector<std::uint8_t>& bytes) { return sha256Hex(bytes.data(), bytes.size()); }

// True for 2 to 5 characters of a–z and 0–9.
bool isMediaExtension(std::string_view extension);

// <library>/media, for the active library resolved afresh.
std::string mediaDirOf(const std::string& library);

// Stores the bytes as <sha256>.<extension> in the active library's media folder and
// returns "media/" + that name. When the file already exists nothing is written. The
// write is durable (temporary file, flush, rename), so a crash never leaves a partial
// file under a content name. Fails with "Invalid image ext: " + extension for an
// extension that is not isMediaExtension, and with the file layer's error otherwise.
// Concurrent stores of the same bytes are harmless.
std::string saveImageBlob(core::Context& ctx, const std::vector<std::uint8_t>& bytes, std::string_view extension);

}  // namespace tessaron::media
