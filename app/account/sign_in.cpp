/*
 * Checks the sign-in and registration forms, calls the service's login or register, and maps
 * failures to the CommandError names the screens use. It then stores the returned token pair and
 * reports whether the store kept it.
 */
#include "app/account/sign_in.h"

#include "app/account/auth_api.h"
#include "app/account/token_store.h"
#include "app/core/command_error.h"
#include "app/core/log.h"
#include "app/text/trim.h"

namespace tessaron::account {

namespace {

[[noreturn]] void refuse(const std::string& message) { throw core::CommandError("ValidationError", message); }

// remembered mirrors whether setTokens stored the pair; when it did not, the warning carries the
// store's error.
Json store(core::Context& ctx, const TokenPair& pair) {
  const TokenWrite write = setTokens(ctx, pair.accessToken, pair.refreshToken);
  Json out{{"remembered", write.stored}};
  if (!write.stored) out["warning"] = "系统钥匙串不可用，登录状态只保留到退出应用：" + write.error;
  return out;
}

}  // namespace

Json signIn(core::Context& ctx, const std::string& email, const std::string& password) {
  if (auto problem = signInProblem(email, password)) refuse(*problem);
  TokenPair pair;
  try {
    // The e-mail is trimmed, but the password is sent exactly as typed.
    pair = login(ctx, text::trim(email), password);
  } catch (const core::CommandError& e) {
    // Service refusals keep their detail, while a network error gets the fixed sign-in network
    // text.
    if (e.name() == "ApiException") throw;
    if (e.name() == "NetworkError") throw core::CommandError("NetworkError", kSignInNetworkText);
    throw core::CommandError("Error", std::string("登录失败： ") + e.what());
  } catch (const std::exception& e) {
    throw core::CommandError("Error", std::string("登录失败： ") + e.what());
  }
  return store(ctx, pair);
}

Json signUp(core::Context& ctx, const RegistrationForm& form) {
  if (auto problem = registrationProblem(form)) refuse(*problem);
  const std::string nickname = text::trim(form.nickname);
  TokenPair pair;
  try {
    // A nickname that is blank after trimming is sent as absent.
    pair = registerAccount(ctx, text::trim(form.email), form.password,
                           nickname.empty() ? std::nullopt : std::optional<std::string>(nickname));
  } catch (const std::exception& e) {
    core::logError(std::string("[Register] mutation failed: ") + e.what());
    // Every failure is logged. Only an ApiException is rethrown as is; the rest stay NetworkError
    // when they were one, otherwise become Error, with the message prefixed.
    const auto* ce = dynamic_cast<const core::CommandError*>(&e);
    if (ce != nullptr && ce->name() == "ApiException") throw;
    throw core::CommandError(ce != nullptr && ce->name() == "NetworkError" ? "NetworkError" : "Error",
                             std::string("注册失败：") + e.what());
  }
  return store(ctx, pair);
}

}  // namespace tessaron::account
