#pragma once
// The account calls of the service. Every call goes through ctx.service and fails as it
// does (ApiException, NetworkError); an answer that lacks what the call promises fails
// with a plain error saying what was missing. Each call gives up after 20 seconds, so
// a service that accepts connections but never answers does not hold a screen forever.
#include <optional>
#include <string>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::account {

struct TokenPair {
  std::string accessToken;
  std::string refreshToken;
};

// POST /api/auth/login, without a bearer token.
TokenPair login(core::Context& ctx, const std::string& email, const std::string& password);
// POST /api/auth/register; `nickname` is left out of the body when absent.
TokenPair registerAccount(core::Context& ctx, const std::string& email, const std::string& password,
                          const std::optional<std::string>& nickname);
// GET /api/auth/me → UserProfile {id, email, nickname (text or null), is_admin, created_at}.
Json me(core::Context& ctx);
// POST /api/auth/logout in the background with the given token (the sign-out clears
// the stored one right after); nothing is reported back.
void logoutInBackground(core::Context& ctx, const std::optional<std::string>& accessToken);

// The service's answers, checked. Throw core::CommandError naming the missing field.
TokenPair parseTokenPair(const std::optional<Json>& body);
Json parseUserProfile(const std::optional<Json>& body);

// The name screens show: the nickname when set and not blank, else the part of the
// e-mail before "@".
std::string displayName(const Json& profile);

// The service client of this core; fails with a plain error when none is configured.
core::ServiceClient& serviceOf(core::Context& ctx);

}  // namespace tessaron::account
