// What the sign-in and registration forms refuse before anything is sent, in the order
// the screens check it.
#include <gtest/gtest.h>

#include "app/account/registration_rules.h"

namespace tessaron::account {
namespace {

TEST(RegistrationRules, FirstProblemWins) {
  const RegistrationForm good{" a@b.c ", "", "Abcdefgh1234", "Abcdefgh1234", true};
  struct Case {
    const char* name;
    RegistrationForm form;
    std::optional<std::string> problem;
  } cases[] = {
      {"valid", good, std::nullopt},
      {"no consent comes first", {"", "", "", "x", false}, "请先阅读并同意《服务条款》与《隐私政策》"},
      {"blank e-mail", {" \t\u3000", "", "Abcdefgh1234", "Abcdefgh1234", true}, "请填写邮箱"},
      {"no password", {"a@b.c", "", "", "", true}, "请填写密码"},
      {"11 characters", {"a@b.c", "", "Abcdefgh123", "Abcdefgh123", true}, "密码至少 12 位"},
      // Length counts characters as the service does (UTF-16 units), not bytes.
      {"12 bytes, 4 characters", {"a@b.c", "", "密码好A", "密码好A", true}, "密码至少 12 位"},
      {"lower case and digits only", {"a@b.c", "", "abcdefgh1234", "abcdefgh1234", true},
       "密码需包含至少 3 类字符：大写字母、小写字母、数字、特殊字符"},
      {"one upper-case letter makes three", {"a@b.c", "", "Abcdefgh1234", "Abcdefgh1234", true}, std::nullopt},
      {"a non-ASCII character is 'other'", {"a@b.c", "", "abcdefgh123中", "abcdefgh123中", true}, std::nullopt},
      {"confirmation differs", {"a@b.c", "", "Abcdefgh1234", "Abcdefgh1235", true}, "两次输入的密码不一致"},
  };
  for (const auto& c : cases) EXPECT_EQ(registrationProblem(c.form), c.problem) << c.name;
}

TEST(RegistrationRules, SignInNeedsBoth) {
  EXPECT_EQ(signInProblem("  ", "pw"), "请填写邮箱和密码");
  EXPECT_EQ(signInProblem("a@b.c", ""), "请填写邮箱和密码");
  // The password is taken exactly as typed: white space alone is a password.
  EXPECT_EQ(signInProblem(" a@b.c ", " "), std::nullopt);
}

TEST(RegistrationRules, PasswordClasses) {
  EXPECT_EQ(passwordClassCount(""), 0);
  EXPECT_EQ(passwordClassCount("AZ"), 1);
  EXPECT_EQ(passwordClassCount("aZ9"), 3);
  EXPECT_EQ(passwordClassCount("aZ9 "), 4);
  EXPECT_EQ(passwordClassCount("ÄÖ"), 1);  // not A–Z: "other"
}

}  // namespace
}  // namespace tessaron::account
