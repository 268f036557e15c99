/*
 * Local form checks run before any request is sent. Sign-in needs only a non-blank e-mail and a
 * non-empty password. Registration checks consent, e-mail, password presence, length in UTF-16
 * code units, character classes and confirmation, and returns the first message that applies.
 * Password classes are counted byte by byte over ASCII ranges.
 */
#include "app/account/registration_rules.h"

#include "app/text/trim.h"
#include "app/text/utf16.h"
#include "app/text/utf8.h"

namespace tessaron::account {

int passwordClassCount(std::string_view password) {
  bool upper = false, lower = false, digit = false, other = false;
  // Bytes are classified one at a time, so "é" counts only as "other". For example, "abcdefgh1234"
  // gives 2 and "Abcdefgh1234" gives 3.
  for (char c : password) {
    if (c >= 'A' && c <= 'Z') upper = true;
    else if (c >= 'a' && c <= 'z') lower = true;
    else if (c >= '0' && c <= '9') digit = true;
    else other = true;  // any byte of a non-ASCII character counts here as well
  }
  return int(upper) + int(lower) + int(digit) + int(other);
}

std::optional<std::string> signInProblem(const std::string& email, const std::string& password) {
  // Only the e-mail is trimmed, so a password made of spaces passes this check.
  if (text::trim(email).empty() || password.empty()) return "请填写邮箱和密码";
  return std::nullopt;
}

std::optional<std::string> registrationProblem(const RegistrationForm& form) {
  if (!form.consent) return "请先阅读并同意《服务条款》与《隐私政策》";
  if (text::trim(form.email).empty()) return "请填写邮箱";
  if (form.password.empty()) return "请填写密码";
  // Length is counted in UTF-16 code units: a character outside the Basic Multilingual Plane
  // counts 2, and one with a multi-byte UTF-8 form but inside that plane counts 1.
  if (text::utf16Length(text::decodeUtf8(form.password)) < kMinPasswordLength) return "密码至少 12 位";
  if (passwordClassCount(form.password) < kMinPasswordClasses)
    return "密码需包含至少 3 类字符：大写字母、小写字母、数字、特殊字符";
  // The confirmation must match byte for byte, and it is only compared after the password itself
  // has passed.
  if (form.confirmPassword != form.password) return "两次输入的密码不一致";
  return std::nullopt;
}

}  // namespace tessaron::account
