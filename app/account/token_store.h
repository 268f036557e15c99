#pragma once
// The sign-in tokens. They rest only in the credential store, under the entries
// "auth-access-token" and "auth-refresh-token" (shared by every account of the machine);
// while the application runs, an in-memory copy serves every read.
//
// loadTokens fills the copy from the credential store (start-up calls it before any
// request). setTokens and clearTokens change the copy at once and then write or delete
// both entries. A credential store that cannot be read leaves the copy as it is (empty
// at process start, so a fresh start reads as signed out); one that cannot be written
// leaves the copy in force for this run only. Tokens never appear in logs.
//
// Thread-safe.
#include <optional>
#include <string>

#include "app/core/context.h"

namespace tessaron::account {

inline constexpr const char* kAccessTokenEntry = "auth-access-token";
inline constexpr const char* kRefreshTokenEntry = "auth-refresh-token";
// Where earlier versions kept the tokens (the local key-value store); moved on load.
inline constexpr const char* kLegacyAccessTokenKey = "tessaron.access_token";
inline constexpr const char* kLegacyRefreshTokenKey = "tessaron.refresh_token";

// How the last write to the credential store went.
struct TokenWrite {
  bool stored = true;
  std::string error;  // the store's reason when not stored
};

void loadTokens(core::Context& ctx);
std::optional<std::string> getAccessToken(core::Context& ctx);
std::optional<std::string> getRefreshToken(core::Context& ctx);
bool isSignedIn(core::Context& ctx);

TokenWrite setTokens(core::Context& ctx, const std::string& accessToken, const std::string& refreshToken);
// Returns true when a token was held before.
bool clearTokens(core::Context& ctx);

}  // namespace tessaron::account
