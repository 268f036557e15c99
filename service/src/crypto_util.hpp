#pragma once
// Small helpers over libsodium: random identifiers, token digests, Base64 checks.

#include <string>
#include <string_view>

namespace tessaron::service {

// Calls sodium_init once; throws when libsodium cannot start.
void ensureSodium();

// Random UUID version 4 text, used for account and object ids.
std::string randomUuid();

// Random opaque token: `prefix` followed by 32 random bytes in URL-safe Base64.
std::string randomToken(std::string_view prefix);

// Lower-case hex SHA-256 of the text; tokens are only ever stored as this digest.
std::string sha256Hex(std::string_view text);

// True when the text is standard Base64 (with padding) or URL-safe Base64.
bool looksLikeBase64(std::string_view text);

std::string base64Encode(std::string_view bytes);

}  // namespace tessaron::service
