#pragma once
// Field rules of registration, checked on the server as well as in the client.

#include <optional>
#include <string>
#include <string_view>

namespace tessaron::service {

inline constexpr const char* kPasswordTooShort = "密码至少 12 位";
inline constexpr const char* kPasswordTooSimple = "密码需包含至少 3 类字符：大写字母、小写字母、数字、特殊字符";

// Length in UTF-16 code units, the unit the client's length check counts in, so that
// the two sides never disagree on the same password. Invalid UTF-8 yields nullopt.
std::optional<std::size_t> utf16Length(std::string_view utf8);

// nullopt when the password is acceptable, else the message to show.
std::optional<std::string> passwordProblem(std::string_view password);

// A plausible address: one "@", a non-empty local part, a dotted domain, no spaces.
bool isEmailShape(std::string_view email);

// Trims ASCII white space and lower-cases ASCII letters.
std::string normaliseEmail(std::string_view email);

std::string trimAscii(std::string_view s);

}  // namespace tessaron::service
