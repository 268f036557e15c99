/*
 * Implements accounts and sessions on top of Store: passwords are hashed with libsodium's
 * crypto_pwhash_str, and each token is a random string stored only under its SHA-256 hex digest,
 * next to the account, a session id, the token kind and an expiry. A sign-in creates one session
 * holding an access and a refresh token; refresh adds more access tokens to that session, and
 * logout revokes by session id. Failed sign-ins are counted in two LoginThrottle instances, one
 * keyed by e-mail and one by client.
 */
#include "account_service.hpp"

#include <sodium.h>

#include <array>

#include "api_error.hpp"
#include "auth_rules.hpp"
#include "crypto_util.hpp"

namespace tessaron::service {

// The client limit is four times the e-mail limit in the same window; with the defaults that is 5
// failures per e-mail and 20 per client in 15 minutes.
AccountService::AccountService(Store& store, const ServiceConfig& config, Clock clock)
    : store_(store),
      config_(config),
      clock_(std::move(clock)),
      emailThrottle_(config.loginMaxFailures, config.loginWindowSeconds),
      clientThrottle_(config.loginMaxFailures * 4, config.loginWindowSeconds) {
  ensureSodium();
  // Hashed with the same limits as real passwords, so verifying an unknown e-mail against it costs
  // as much as a real check; sodium is initialised first.
  dummyHash_ = hashPassword(randomToken("dummy-"));
}

std::string AccountService::hashPassword(const std::string& password) const {
  // A zero limit falls back to libsodium's interactive preset; the hash is written NUL-terminated
  // into the fixed STRBYTES buffer, and the return copies it up to that NUL.
  const unsigned long long ops = config_.pwhashOpsLimit ? config_.pwhashOpsLimit : crypto_pwhash_OPSLIMIT_INTERACTIVE;
  const std::size_t mem = config_.pwhashMemLimit ? config_.pwhashMemLimit : crypto_pwhash_MEMLIMIT_INTERACTIVE;
  std::array<char, crypto_pwhash_STRBYTES> out{};
  if (crypto_pwhash_str(out.data(), password.data(), password.size(), ops, mem) != 0) {
    throw ApiError(503, "服务器繁忙，请稍后再试");  // out of memory for the hash
  }
  return std::string(out.data());
}

TokenPair AccountService::issueSession(const std::string& accountId) {
  const auto now = clock_();
  // Sign-ins are rare enough to sweep expired token digests here.
  store_.purgeExpiredTokens(now);
  // Both tokens share this session id, and each expires at now plus its own lifetime, e.g. now
  // 1000 with the default 900-second access lifetime gives 1900.
  const std::string session = randomUuid();
  TokenPair pair{randomToken("tsa_"), randomToken("tsr_")};
  store_.putToken(sha256Hex(pair.accessToken),
                  TokenRecord{accountId, session, TokenKind::Access, now + config_.accessTokenTtl});
  store_.putToken(sha256Hex(pair.refreshToken),
                  TokenRecord{accountId, session, TokenKind::Refresh, now + config_.refreshTokenTtl});
  return pair;
}

TokenPair AccountService::registerAccount(const std::string& rawEmail, const std::string& password,
                                          const std::string& rawNickname) {
  const std::string email = normaliseEmail(rawEmail);
  if (email.empty()) throw ApiError(422, "请填写邮箱");
  if (!isEmailShape(email)) throw ApiError(422, "邮箱格式不正确");
  if (password.empty()) throw ApiError(422, "请填写密码");
  if (auto problem = passwordProblem(password)) throw ApiError(422, *problem);
  const std::string nickname = trimAscii(rawNickname);
  const auto nickLen = utf16Length(nickname);
  // Measured after trimming, in UTF-16 units; an empty nickname passes with length 0, while
  // invalid UTF-8 has no length and gets the same too-long message.
  if (!nickLen || *nickLen > 32) throw ApiError(422, "昵称最多 32 个字符");
  if (store_.accountByEmail(email)) throw ApiError(409, "该邮箱已注册，请直接登录");

  Account a;
  a.id = randomUuid();
  a.email = email;
  a.nickname = nickname;
  a.passwordHash = hashPassword(password);
  a.createdAt = clock_();
  // The unique index decides races between two registrations of one address.
  if (!store_.createAccount(a)) throw ApiError(409, "该邮箱已注册，请直接登录");
  return issueSession(a.id);
}

TokenPair AccountService::login(const std::string& rawEmail, const std::string& password,
                                const std::string& clientKey) {
  const std::string email = normaliseEmail(rawEmail);
  if (email.empty() || password.empty()) throw ApiError(422, "请填写邮箱和密码");
  const auto now = clock_();
  const std::string emailKey = "email:" + email;
  const std::string clientThrottleKey = "client:" + clientKey;
  // Either throttle blocking is enough; the wait is rounded up to whole minutes, so 61 seconds
  // shows as 2 and 60 as 1.
  const auto wait = std::max(emailThrottle_.blockedFor(emailKey, now), clientThrottle_.blockedFor(clientThrottleKey, now));
  if (wait > 0) {
    const auto minutes = (wait + 59) / 60;
    throw ApiError(429, "登录失败次数过多，请 " + std::to_string(minutes) + " 分钟后再试");
  }
  const auto account = store_.accountByEmail(email);
  // An unknown address is verified against dummyHash_, so both cases run one full verification
  // before the same 401.
  const std::string& hash = account ? account->passwordHash : dummyHash_;
  const bool ok = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
  if (!account || !ok) {
    emailThrottle_.recordFailure(emailKey, now);
    clientThrottle_.recordFailure(clientThrottleKey, now);
    throw ApiError(401, "邮箱或密码错误");
  }
  // Only the e-mail counter is cleared on success; the client counter keeps its failures.
  emailThrottle_.reset(emailKey);
  return issueSession(account->id);
}

std::string AccountService::refresh(const std::string& refreshToken) {
  if (refreshToken.empty()) throw ApiError(401, "缺少刷新令牌");
  const auto rec = store_.token(sha256Hex(refreshToken));
  // An expiry equal to the current second already counts as expired; an access token sent here
  // fails the kind check.
  if (!rec || rec->kind != TokenKind::Refresh || rec->expiresAt <= clock_()) {
    throw ApiError(401, "刷新令牌无效或已过期，请重新登录");
  }
  // The client keeps its refresh token, so only a new access token is issued, in the
  // same session (sign-out then revokes both).
  const std::string access = randomToken("tsa_");
  store_.putToken(sha256Hex(access),
                  TokenRecord{rec->accountId, rec->sessionId, TokenKind::Access, clock_() + config_.accessTokenTtl});
  return access;
}

Account AccountService::authenticate(const std::string& accessToken) {
  if (accessToken.empty()) throw ApiError(401, "未登录");
  const auto rec = store_.token(sha256Hex(accessToken));
  if (!rec || rec->kind != TokenKind::Access) throw ApiError(401, "登录状态无效，请重新登录");
  if (rec->expiresAt <= clock_()) throw ApiError(401, "登录已过期");
  auto account = store_.accountById(rec->accountId);
  if (!account) throw ApiError(401, "账号不存在");
  return *account;
}

void AccountService::logout(const std::string& accessToken) {
  const auto rec = store_.token(sha256Hex(accessToken));
  // A refresh token fails the kind check, so only an access token can sign out.
  if (!rec || rec->kind != TokenKind::Access) throw ApiError(401, "未登录");
  // An expired access token may still sign out: the session's refresh token must die.
  store_.revokeSession(rec->sessionId);
}

}  // namespace tessaron::service
