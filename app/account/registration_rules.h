#pragma once
// What the sign-in and registration forms accept before anything is sent. Pure
// functions; each answers the message to show, or nullopt when the form may be sent.
#include <optional>
#include <string>
#include <string_view>

namespace tessaron::account {

inline constexpr std::size_t kMinPasswordLength = 12;  // UTF-16 code units, as the service counts
inline constexpr int kMinPasswordClasses = 3;
inline constexpr std::size_t kMaxNicknameLength = 32;

// How many of the four classes occur: A–Z, a–z, 0–9, anything else.
int passwordClassCount(std::string_view password);

struct RegistrationForm {
  std::string email;
  std::string nickname;
  std::string password;
  std::string confirmPassword;
  bool consent = false;
};

std::optional<std::string> signInProblem(const std::string& email, const std::string& password);
// Checked in this order: consent, e-mail, password present, length, classes, confirmation.
std::optional<std::string> registrationProblem(const RegistrationForm& form);

}  // namespace tessaron::account
