/*
 * Drives the /api/auth endpoints through the ServiceFixture helpers post, get, postRaw and
 * registerUser. The fixture clock is moved through `now_` to exercise token lifetimes and login
 * throttling. One test closes `server_` and scans the files under `dir_`. passwordProblem is also
 * checked directly, without a server.
 */
#include <fstream>

#include "auth_rules.hpp"
#include "service_fixture.hpp"

namespace tessaron::service::testing {
namespace {

class AuthTest : public ServiceFixture {};

TEST_F(AuthTest, RegisterLoginMeRefreshLogoutRoundTrip) {
  // The padded, mixed-case email and padded nickname show input normalisation: login with the
  // lower-case email succeeds, and /me returns the trimmed values.
  const Reply reg = post("/api/auth/register", {{"email", "  Alice@Example.org "}, {"password", kPassword}, {"nickname", " 爱丽丝 "}});
  ASSERT_EQ(reg.status, 200) << reg.body;
  EXPECT_FALSE(reg.json["access_token"].get<std::string>().empty());
  EXPECT_NE(reg.json["access_token"], reg.json["refresh_token"]);

  const Reply login = post("/api/auth/login", {{"email", "alice@example.org"}, {"password", kPassword}});
  ASSERT_EQ(login.status, 200) << login.body;
  const std::string access = login.json["access_token"];
  const std::string refresh = login.json["refresh_token"];

  const Reply me = get("/api/auth/me", access);
  ASSERT_EQ(me.status, 200) << me.body;
  EXPECT_EQ(me.json["email"], "alice@example.org");
  EXPECT_EQ(me.json["nickname"], "爱丽丝");
  EXPECT_EQ(me.json["is_admin"], false);
  // Only the length is checked; 36 matches a hyphenated UUID string.
  EXPECT_EQ(me.json["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(me.json["created_at"], "2025-06-15T15:06:40Z");  // the fixture's clock

  const Reply refreshed = post("/api/auth/refresh", {{"refresh_token", refresh}});
  ASSERT_EQ(refreshed.status, 200) << refreshed.body;
  const std::string access2 = refreshed.json["access_token"];
  EXPECT_NE(access2, access);
  EXPECT_EQ(get("/api/auth/me", access2).status, 200);

  // Logs out with the refreshed token. The checks that follow show that the login's original
  // access token belongs to the same session.
  ASSERT_EQ(post("/api/auth/logout", Json::object(), access2).status, 200);
  // Sign-out ends the whole session: both access tokens and the refresh token die.
  EXPECT_EQ(get("/api/auth/me", access2).status, 401);
  EXPECT_EQ(get("/api/auth/me", access).status, 401);
  EXPECT_EQ(post("/api/auth/refresh", {{"refresh_token", refresh}}).status, 401);
  // The registration session is separate and still valid.
  EXPECT_EQ(get("/api/auth/me", reg.json["access_token"].get<std::string>()).status, 200);
}

TEST_F(AuthTest, RegistrationErrorsCarryStatusAndDetail) {
  // Pre-registers an account so that the upper-case "TAKEN@" case expects 409, which shows email
  // lookup ignores case.
  registerUser("taken@example.org");
  struct Case {
    Json body;
    int status;
    std::string detail;  // empty: only the status is checked
  } cases[] = {
      {{{"email", "not-an-email"}, {"password", kPassword}}, 422, "邮箱格式不正确"},
      {{{"email", "a@b"}, {"password", kPassword}}, 422, "邮箱格式不正确"},
      {{{"email", "   "}, {"password", kPassword}}, 422, "请填写邮箱"},
      {{{"email", "x@example.org"}, {"password", ""}}, 422, "请填写密码"},
      {{{"email", "x@example.org"}, {"password", "Ab1!short"}}, 422, "密码至少 12 位"},
      {{{"email", "x@example.org"}, {"password", "abcdefgh1234"}}, 422,
       "密码需包含至少 3 类字符：大写字母、小写字母、数字、特殊字符"},
      {{{"email", "TAKEN@example.org"}, {"password", kPassword}}, 409, "该邮箱已注册，请直接登录"},
      {{{"email", "x@example.org"}, {"password", kPassword}, {"nickname", std::string(33, 'n')}}, 422, "昵称最多 32 个字符"},
      {{{"email", 42}, {"password", kPassword}}, 422, ""},
      {{{"password", kPassword}}, 422, ""},
  };
  // Every error reply, including wrong-type and missing fields, must be a JSON object with a
  // string detail, even where its text is not compared.
  for (const auto& c : cases) {
    const Reply r = post("/api/auth/register", c.body);
    EXPECT_EQ(r.status, c.status) << c.body.dump() << " -> " << r.body;
    ASSERT_TRUE(r.json.is_object()) << r.body;
    ASSERT_TRUE(r.json["detail"].is_string()) << r.body;
    if (!c.detail.empty()) {
      EXPECT_EQ(r.json["detail"], c.detail) << c.body.dump();
    }
  }
}

// An empty optional from passwordProblem means acceptable. Length is counted in UTF-16 units with
// a minimum of 12, and at least three of the four character classes are needed. For example,
// "abcdefgh123A" is 12 units with lower, digit and upper.
TEST(PasswordRules, ClassesAndLengthCountedLikeTheClient) {
  struct Case {
    const char* password;
    bool ok;
  } cases[] = {
      {"abcdefgh1234", false},   // two classes only
      {"abcdefgh123A", true},    // one upper-case letter makes three
      {"Abcdefgh12!", false},    // 11 characters
      {"ABCDEFGH!!!!", false},   // upper + other
      {"密码密码密码密码密码aA", true},  // CJK counts as "other"
      {"😀😀😀😀😀😀aA", true},   // 6 emoji are 12 UTF-16 units, plus lower/upper/other
      {"😀😀😀😀aA1", false},    // 8 + 3 = 11 units
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!passwordProblem(c.password).has_value(), c.ok) << c.password;
  }
  // Invalid UTF-8 is refused regardless of the other classes present.
  EXPECT_TRUE(passwordProblem("\xff\xfe invalid utf8 Aa1").has_value()) << "invalid UTF-8 must be refused";
}

TEST_F(AuthTest, WrongPasswordIsRefusedAndRepeatedFailuresAreThrottled) {
  registerUser("bob@example.org");
  const Reply unknown = post("/api/auth/login", {{"email", "nobody@example.org"}, {"password", kPassword}});
  EXPECT_EQ(unknown.status, 401);
  // An unknown email gets the same detail as a wrong password.
  EXPECT_EQ(unknown.json["detail"], "邮箱或密码错误");
  // Five failures trigger the block. The sixth attempt, with the right password, gets 429.
  for (int i = 0; i < 5; ++i) {
    const Reply r = post("/api/auth/login", {{"email", "bob@example.org"}, {"password", "Wrong-Password-1"}});
    EXPECT_EQ(r.status, 401) << "attempt " << i;
    EXPECT_EQ(r.json["detail"], "邮箱或密码错误");
  }
  // Blocked now, even with the right password.
  const Reply blocked = post("/api/auth/login", {{"email", "bob@example.org"}, {"password", kPassword}});
  EXPECT_EQ(blocked.status, 429) << blocked.body;
  EXPECT_NE(blocked.json["detail"].get<std::string>().find("分钟后再试"), std::string::npos);
  // After the window the right password works again.
  *now_ += 15 * 60 + 1;
  EXPECT_EQ(post("/api/auth/login", {{"email", "bob@example.org"}, {"password", kPassword}}).status, 200);
}

TEST_F(AuthTest, ExpiredAccessTokenGets401ThenRefreshRestoresAccess) {
  const Tokens t = registerUser("carol@example.org");
  EXPECT_EQ(get("/api/auth/me", t.access).status, 200);
  *now_ += 601;  // past the 600 s access lifetime
  const Reply expired = get("/api/auth/me", t.access);
  EXPECT_EQ(expired.status, 401);
  EXPECT_TRUE(expired.json["detail"].is_string());
  const Reply refreshed = post("/api/auth/refresh", {{"refresh_token", t.refresh}});
  ASSERT_EQ(refreshed.status, 200);
  EXPECT_EQ(get("/api/auth/me", refreshed.json["access_token"].get<std::string>()).status, 200);
  // Tokens are not interchangeable.
  EXPECT_EQ(post("/api/auth/refresh", {{"refresh_token", t.access}}).status, 401);
  EXPECT_EQ(get("/api/auth/me", t.refresh).status, 401);
  // The refresh token itself expires too.
  *now_ += 86400;
  EXPECT_EQ(post("/api/auth/refresh", {{"refresh_token", t.refresh}}).status, 401);
}

TEST_F(AuthTest, TokensAreStoredOnlyAsDigests) {
  const Tokens t = registerUser("dave@example.org");
  // Closing the server first flushes the database, so the files read below hold everything stored.
  server_.reset();  // flush and close the database
  std::string bytes;
  for (const auto& f : std::filesystem::directory_iterator(dir_)) {
    std::ifstream in(f.path(), std::ios::binary);
    bytes += std::string(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.find(t.access), std::string::npos);
  EXPECT_EQ(bytes.find(t.refresh), std::string::npos);
  EXPECT_EQ(bytes.find(kPassword), std::string::npos);
  // The password must appear only as an argon2id hash.
  EXPECT_NE(bytes.find("$argon2id$"), std::string::npos);
}

TEST_F(AuthTest, MalformedMissingAndOversizedRequests) {
  struct Case {
    std::string path;
    std::string body;
    int status;
  } cases[] = {
      {"/api/auth/login", "{\"email\": ", 400},
      {"/api/auth/login", "[1,2,3]", 400},
      {"/api/auth/register", "not json at all", 400},
      {"/api/auth/login", "{\"email\":\"a@b.c\",\"password\":\"" + std::string(20000, 'x') + "\"}", 413},
      {"/api/sync/changesets", "{}", 401},
      {"/api/nothing/here", "{}", 404},
  };
  for (const auto& c : cases) {
    // postRaw sends the body bytes unparsed. Malformed JSON and a non-object body both give 400,
    // and a body of about 20 KB exceeds the size limit (413).
    const Reply r = postRaw(c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.path << " " << c.body.substr(0, 40);
    ASSERT_TRUE(r.json.is_object()) << r.body;
    EXPECT_TRUE(r.json["detail"].is_string()) << r.body;
  }
  const Reply noToken = get("/api/auth/me");
  EXPECT_EQ(noToken.status, 401);
  EXPECT_EQ(noToken.json["detail"], "未登录");
  // A token with a plausible prefix but no matching session is still refused.
  EXPECT_EQ(get("/api/auth/me", "tsa_forged").status, 401);
  // The server is still healthy after the oversized body.
  EXPECT_EQ(get("/api/config").status, 200);
}

}  // namespace
}  // namespace tessaron::service::testing
