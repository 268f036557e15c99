#pragma once
// Accounts and sessions: registration, sign-in with Argon2id hashes, opaque tokens
// stored only as SHA-256 digests, refresh, sign-out and failed-sign-in throttling.
// Every operation reports failure as ApiError with a user-facing `detail`.

#include <string>

#include "clock.hpp"
#include "config.hpp"
#include "login_throttle.hpp"
#include "store.hpp"

namespace tessaron::service {

struct TokenPair {
  std::string accessToken;
  std::string refreshToken;
};

class AccountService {
 public:
  AccountService(Store& store, const ServiceConfig& config, Clock clock);

  TokenPair registerAccount(const std::string& email, const std::string& password, const std::string& nickname);
  // `clientKey` identifies the caller (its address) for throttling.
  TokenPair login(const std::string& email, const std::string& password, const std::string& clientKey);
  std::string refresh(const std::string& refreshToken);
  // Resolves a bearer access token; 401 "未登录" / "登录已过期" otherwise.
  Account authenticate(const std::string& accessToken);
  void logout(const std::string& accessToken);

 private:
  std::string hashPassword(const std::string& password) const;
  TokenPair issueSession(const std::string& accountId);

  Store& store_;
  const ServiceConfig& config_;
  Clock clock_;
  LoginThrottle emailThrottle_;
  // Per client address, more lenient: several people may share one address.
  LoginThrottle clientThrottle_;
  std::string dummyHash_;  // verified against for unknown e-mails so timing reveals nothing
};

}  // namespace tessaron::service
