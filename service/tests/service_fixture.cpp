/*
 * Runs each test against a real Server on a loopback port inside a fresh temporary folder, with
 * cheap password hashing and a clock the test controls. SetUp builds the config, lets a subclass
 * adjust it, then starts the server. TearDown stops the server and deletes the folder. The request
 * helpers open a new client per call, attach a bearer token when one is given, and convert every
 * result into a Reply. A connection failure comes back as status 0.
 */
#include "service_fixture.hpp"

#include <sodium.h>
#include <unistd.h>

namespace tessaron::service::testing {

// mkdtemp rewrites the trailing XXXXXX in place, which is why it is given the string's own buffer.
// It throws if the folder cannot be created.
std::filesystem::path makeTempDir(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

void ServiceFixture::SetUp() {
  dir_ = makeTempDir("tessaron-service-test");
  ServiceConfig c;
  c.dataDir = dir_;
  // Port 0 lets the server pick a free port. baseUrl later reads the real one back from
  // server_->port().
  c.port = 0;
  c.testMode = true;
  c.allowLoopbackFetch = true;
  c.releasesDir = dir_ / "releases";
  // Minimal hashing cost keeps the tests fast; production uses the interactive limits.
  c.pwhashOpsLimit = crypto_pwhash_OPSLIMIT_MIN;
  c.pwhashMemLimit = crypto_pwhash_MEMLIMIT_MIN;
  // Access tokens last 600 seconds and refresh tokens 86400 seconds, measured against the
  // fixture's clock.
  c.accessTokenTtl = 600;
  c.refreshTokenTtl = 86400;
  // The subclass hook runs before providers are finalised and the server is built. This is how a
  // test can turn testMode off, for example.
  configure(c);
  finaliseProviders(c);
  // The lambda captures a copy of the shared pointer. The clock therefore outlives the fixture's
  // member, and a store to now_ is seen by the server at once.
  auto now = now_;
  server_ = std::make_unique<Server>(c, [now] { return now->load(); }, false);
  server_->start();
}

void ServiceFixture::TearDown() {
  // The server is destroyed before its data folder is deleted. The error_code overload keeps a
  // failed removal from throwing out of TearDown.
  server_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

namespace {
Reply toReply(const httplib::Result& r) {
  Reply out;
  // A failed request leaves status at 0.
  if (!r) return out;
  out.status = r->status;
  out.body = r->body;
  out.contentType = r->get_header_value("Content-Type");
  // Parsing with exceptions off yields a discarded value for a non-JSON body instead of throwing.
  out.json = Json::parse(r->body, nullptr, false);
  return out;
}

httplib::Headers auth(const std::string& token) {
  httplib::Headers h;
  // An empty token sends no Authorization header at all, which the 401 tests rely on.
  if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
  return h;
}
}  // namespace

Reply ServiceFixture::get(const std::string& path, const std::string& token) {
  httplib::Client cli(baseUrl());
  // Sets a 60-second read timeout on each per-call client.
  cli.set_read_timeout(60, 0);
  return toReply(cli.Get(path, auth(token)));
}

Reply ServiceFixture::postRaw(const std::string& path, const std::string& body, const std::string& token) {
  httplib::Client cli(baseUrl());
  cli.set_read_timeout(60, 0);
  return toReply(cli.Post(path, auth(token), body, "application/json"));
}

Reply ServiceFixture::post(const std::string& path, const Json& body, const std::string& token) {
  return postRaw(path, body.dump(), token);
}

Tokens ServiceFixture::registerUser(const std::string& email, const std::string& password) {
  const Reply r = post("/api/auth/register", {{"email", email}, {"password", password}});
  EXPECT_EQ(r.status, 200) << r.body;
  // On failure the EXPECT has already recorded the error. Empty tokens are returned so the test
  // can continue.
  if (r.status != 200) return {};
  return {r.json.at("access_token").get<std::string>(), r.json.at("refresh_token").get<std::string>()};
}

}  // namespace tessaron::service::testing
