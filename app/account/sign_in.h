#pragma once
// Signing in and registering from the account screens (and the command line): the form
// is checked, the service asked, and the returned tokens stored (token_store.h).
//
// Failures are CommandErrors whose message is the text to show: "ValidationError" for a
// form that may not be sent; "ApiException" (show its detail) when the service refused;
// "NetworkError" when it could not be reached; "Error" for anything else.
//
// Both answer {remembered, warning?}: remembered is false when the credential store
// refused the tokens, so the sign-in lasts only until the application quits.
#include <string>

#include "app/account/registration_rules.h"
#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::account {

inline constexpr const char* kSignInNetworkText =
    "网络连接失败 — 桌面端开发模式请检查前端服务(1420)和本地后端(3000)是否在运行";

Json signIn(core::Context& ctx, const std::string& email, const std::string& password);
Json signUp(core::Context& ctx, const RegistrationForm& form);

}  // namespace tessaron::account
