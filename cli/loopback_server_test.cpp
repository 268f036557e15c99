/*
 * Tests the embedded asset table directly, then drives a real LoopbackServer over HTTP on
 * 127.0.0.1. Each fixture test builds a Runtime under a temporary folder, binds the server on a
 * free port with the token "secret-token", and runs listen() on its own thread until TearDown
 * stops it. The server tests check, in turn: the API guards, keep-alive reuse, the page shell and
 * its cookie handoff, the media address, Brotli delivery and the theme written into the shell.
 * Responses are checked only by status, headers and body, never against server internals.
 */
#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app/api/runtime.h"
#include "app/fs/key_value_store.h"
#include "assets/asset_table.h"
#include "cli/loopback_server.h"

namespace tessaron::cli {
namespace {

// Lookup is exact. "/" serves the same body as "/index.html", while a trailing slash, a doubled
// slash, an empty path, a bare folder or a near-miss extension all miss.
TEST(AssetTable, LookupHitMissAndRoot) {
  auto index = assets::findAsset("/index.html");
  ASSERT_TRUE(index) << "the built interface must be embedded";
  EXPECT_EQ(index->contentType, "text/html; charset=utf-8");
  EXPECT_NE(index->body.find("<div id=\"root\"></div>"), std::string::npos);
  auto root = assets::findAsset("/");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->body, index->body);
  EXPECT_TRUE(assets::findAsset("/icon.svg"));
  for (const char* miss : {"/nope.js", "/index.htm", "/index.html/", "", "/assets/", "//index.html"})
    EXPECT_FALSE(assets::findAsset(miss)) << miss;
  // contentTypeFor works from the extension alone, so these paths need not exist in the table; an
  // unknown extension falls back to application/octet-stream.
  const std::pair<const char*, const char*> types[] = {
      {"/a.js", "text/javascript; charset=utf-8"}, {"/a.mjs", "text/javascript; charset=utf-8"},
      {"/a.css", "text/css; charset=utf-8"}, {"/a.woff2", "font/woff2"}, {"/a.svg", "image/svg+xml"},
      {"/a.bin", "application/octet-stream"}};
  for (const auto& [path, type] : types) EXPECT_EQ(assets::contentTypeFor(path), type) << path;
}

// Inline scripts must be admitted by their sha256 hashes, not by 'unsafe-inline', and the service
// URL passed in is added to connect-src after 'self'.
TEST(AssetTable, PolicyAllowsExactlyTheInlineScripts) {
  const auto csp = assets::contentSecurityPolicy("http://127.0.0.1:8765");
  EXPECT_NE(csp.find("script-src 'self' 'wasm-unsafe-eval' 'sha256-"), std::string::npos) << csp;
  EXPECT_EQ(csp.find("script-src 'self' 'unsafe-inline'"), std::string::npos) << "inline scripts are allowed by hash only";
  EXPECT_NE(csp.find("connect-src 'self' http://127.0.0.1:8765"), std::string::npos);
  EXPECT_NE(csp.find("object-src 'none'; base-uri 'none'"), std::string::npos);
}

class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named by process id, so parallel test processes do not share one; tests within
    // one process reuse it, which is why TearDown removes it.
    dir_ = std::filesystem::temp_directory_path() / ("tessaron-cli-" + std::to_string(::getpid()));
    api::RuntimeOptions options;
    options.dataDir = (dir_ / "appdata").string();
    options.library = (dir_ / "library").string();
    runtime_ = std::make_unique<api::Runtime>(options);
    // Port 0 lets bind() choose a free port and return it, which the clients below need; the empty
    // service URL adds nothing to connect-src.
    server_ = std::make_unique<LoopbackServer>(*runtime_, ServerOptions{0, ""}, "secret-token");
    port_ = server_->bind();
    // listen() blocks until stop(), so it needs its own thread, and it can start only after bind()
    // has succeeded.
    thread_ = std::thread([this] { server_->listen(); });
  }
  // stop() must come before join(), or join() would wait forever. The server is destroyed before
  // the runtime because it holds a reference to it.
  void TearDown() override {
    server_->stop();
    thread_.join();
    server_.reset();
    runtime_.reset();
    std::filesystem::remove_all(dir_);
  }
  // A new client per call. The case headers are sent as given, which lets a case supply its own
  // Host or Origin.
  httplib::Result post(const httplib::Headers& headers, const std::string& body) {
    httplib::Client client("127.0.0.1", port_);
    return client.Post("/invoke", headers, body, "application/json");
  }

  std::filesystem::path dir_;
  std::unique_ptr<api::Runtime> runtime_;
  std::unique_ptr<LoopbackServer> server_;
  std::thread thread_;
  int port_ = 0;
};

// Each case expects one status. The guards refuse with 403 before the body is read; after them
// come the JSON check (400), the command lookup (404), a command failing on missing arguments
// (400) and a path outside the library (403). The wrong token differs only in the case of its last
// letter, and the cookie token is found among other cookies.
TEST_F(ServerFixture, GuardsEveryApiRequest) {
  const std::string hostOk = "127.0.0.1:" + std::to_string(port_);
  struct Case {
    const char* what;
    httplib::Headers headers;
    std::string body;
    int status;
  } cases[] = {
      {"no token", {{"Host", hostOk}}, R"({"command":"api.version"})", 403},
      {"wrong token", {{"Host", hostOk}, {"X-Tessaron-Token", "secret-tokeN"}}, R"({"command":"api.version"})", 403},
      {"rebinding host", {{"Host", "evil.example:" + std::to_string(port_)}, {"X-Tessaron-Token", "secret-token"}},
       R"({"command":"api.version"})", 403},
      {"cross origin", {{"Host", hostOk}, {"X-Tessaron-Token", "secret-token"}, {"Origin", "http://evil.example"}},
       R"({"command":"api.version"})", 403},
      {"cookie token", {{"Host", hostOk}, {"Cookie", "a=b; tessaron_token=secret-token"}}, R"({"command":"api.version"})", 200},
      {"malformed", {{"Host", hostOk}, {"X-Tessaron-Token", "secret-token"}}, "{oops", 400},
      {"unknown command", {{"Host", hostOk}, {"X-Tessaron-Token", "secret-token"}}, R"({"command":"x.y"})", 404},
      {"command failure", {{"Host", hostOk}, {"X-Tessaron-Token", "secret-token"}}, R"({"command":"fs.fsReadText","args":{}})", 400},
      {"path outside the scope", {{"Host", hostOk}, {"X-Tessaron-Token", "secret-token"}},
       R"({"command":"fs.fsReadText","args":{"path":"/etc/passwd"}})", 403},
      {"ok", {{"Host", hostOk}, {"X-Tessaron-Token", "secret-token"}}, R"({"command":"api.version"})", 200},
  };
  // ASSERT stops the loop at the first case that gets no response at all.
  for (const auto& c : cases) {
    auto res = post(c.headers, c.body);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what << ": " << res->body;
  }
  // With no Host given, the client's default Host must still pass the check. A success comes back
  // wrapped as {"result": ...}.
  auto res = post({{"X-Tessaron-Token", "secret-token"}}, R"({"command":"api.version"})");
  EXPECT_EQ(Json::parse(res->body), Json({{"result", "1.8.2"}}));
}

TEST_F(ServerFixture, AKeptAliveConnectionServesManyCommands) {
  // A page sends all its commands over a few long-lived connections; the server must not
  // close one after a handful of requests.
  httplib::Client client("127.0.0.1", port_);
  client.set_keep_alive(true);
  int sockets = 0;
  // The callback runs once per socket the client opens, so the count is the number of connections
  // used.
  client.set_socket_options([&sockets](socket_t) { ++sockets; });
  for (int i = 0; i < 50; ++i) {
    auto res = client.Post("/invoke", {{"X-Tessaron-Token", "secret-token"}}, R"({"command":"api.version"})", "application/json");
    ASSERT_TRUE(res) << i;
    ASSERT_EQ(res->status, 200) << i;
  }
  EXPECT_EQ(sockets, 1) << "one connection for all 50 commands";
}

// The shell has the default-src 'self' policy. A matching ?token= sets an HttpOnly,
// SameSite=Strict cookie; a wrong one sets no cookie, yet still gets a page.
TEST_F(ServerFixture, ServesTheShellWithPolicyAndHandsOverTheToken) {
  httplib::Client client("127.0.0.1", port_);
  auto page = client.Get("/?token=secret-token");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'self'"), std::string::npos);
  EXPECT_NE(page->get_header_value("Set-Cookie").find("tessaron_token=secret-token; HttpOnly; SameSite=Strict"),
            std::string::npos);
  auto wrong = client.Get("/?token=guess");
  EXPECT_FALSE(wrong->has_header("Set-Cookie"));
  // Unknown files, and screen addresses with extra or trailing segments, get 404, not the shell.
  for (const char* miss : {"/missing.js", "/entry/", "/entry/a/b", "/settings/x", "/etc/passwd"})
    EXPECT_EQ(client.Get(miss)->status, 404) << miss;
  // Known screen addresses, including percent-encoded entry names, get exactly the bytes served
  // for "/?token=...".
  for (const char* address : {"/settings", "/entry/%E5%AD%A6%E4%B9%A0", "/edit/123", "/login"}) {
    auto res = client.Get(address);
    EXPECT_EQ(res->status, 200) << address;
    EXPECT_EQ(res->body, page->body) << "screen addresses get the page shell: " << address;
  }
}

// The local-file address: library media by content-hash name, with the token, and
// nothing else — not other names, not other folders, not links leading out, not file
// types that would run as part of the interface.
TEST_F(ServerFixture, LocalFileAddressServesOnlyTheLibrarysMedia) {
  namespace fsys = std::filesystem;
  // A 64-character lowercase hex name, the only form of name the media address accepts.
  const std::string hash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  const fsys::path media = dir_ / "library" / "media";
  fsys::create_directories(media);
  auto write = [](const fsys::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
  };
  // Only this .png is a servable file. The .html and .svg would run as markup, notes.png lacks a
  // hash name, secret.png lies outside media, and the symlink has a valid name but leads out of
  // the folder.
  write(media / (hash + ".png"), "PNGDATA-0123456789");
  write(media / (hash + ".html"), "<script>alert(1)</script>");
  write(media / (hash + ".svg"), "<svg onload=alert(1)>");
  write(media / "notes.png", "x");
  write(dir_ / "secret.png", "secret");
  const std::string other = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";
  fsys::create_symlink(dir_ / "secret.png", media / (other + ".png"));

  httplib::Client client("127.0.0.1", port_);
  const httplib::Headers token{{"Cookie", "tessaron_token=secret-token"}};
  // A served file carries nosniff and a sandboxing policy, so it cannot act as part of the
  // interface.
  auto ok = client.Get(("/media/" + hash + ".png").c_str(), token);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, "PNGDATA-0123456789");
  EXPECT_EQ(ok->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(ok->get_header_value("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(ok->get_header_value("Content-Security-Policy"), "default-src 'none'; sandbox");

  // Players ask for ranges.
  httplib::Headers ranged = token;
  // Ranges are inclusive. "PNGDATA-" fills offsets 0 to 7, so bytes 8 to 11 are "0123", returned
  // with status 206.
  ranged.emplace("Range", "bytes=8-11");
  auto part = client.Get(("/media/" + hash + ".png").c_str(), ranged);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, "0123");

  // A valid file without the token is refused with 403.
  EXPECT_EQ(client.Get(("/media/" + hash + ".png").c_str())->status, 403) << "without the token";
  // Every refused name gets 404, including an uppercase extension, a trailing slash, an encoded
  // "..", the symlink and a well-formed hash with no file behind it. The body checks confirm that
  // neither the secret nor the script content leaks.
  const std::string refused[] = {
      "/media/" + hash + ".html",          "/media/" + hash + ".svg",   "/media/notes.png",
      "/media/" + other + ".png",          "/media/../secret.png",      "/media/%2e%2e/secret.png",
      "/media/" + hash + ".png/",          "/media/" + hash + ".PNG",   "/media/",
      "/media/aaaa" + hash.substr(4) + ".png",
  };
  for (const auto& path : refused) {
    auto res = client.Get(path.c_str(), token);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
    EXPECT_EQ(res->body.find("secret"), std::string::npos) << path;
    EXPECT_EQ(res->body.find("alert"), std::string::npos) << path;
  }
}

// The page shell carries the theme chosen on this machine (in any front end), so the
// first paint already has it; anything but the three modes is not passed on.
// The interface's files go out as they are stored (Brotli) to a browser that takes that
// encoding, and otherwise not Brotli-encoded; either way the same file.
TEST_F(ServerFixture, FilesGoOutStoredCompressedWhenTheBrowserTakesIt) {
  httplib::Client client("127.0.0.1", port_);
  // With decompression off, the body keeps its Brotli bytes, so the test can decode and compare
  // them itself.
  client.set_decompress(false);
  const std::string html = client.Get("/")->body;
  const auto at = html.find("/assets/");
  ASSERT_NE(at, std::string::npos);
  // The first "/assets/" reference in the shell, up to its closing quote, names a bundled script.
  // findAsset returns its uncompressed body.
  const std::string script = html.substr(at, html.find('"', at) - at);
  const auto plain = assets::findAsset(script);
  ASSERT_TRUE(plain);

  struct Case {
    const char* acceptEncoding;
    bool brotli;
  };
  // Brotli is expected whenever Accept-Encoding lists br, with or without q-values, and never
  // otherwise.
  const Case cases[] = {{"gzip, deflate, br", true}, {"br;q=1.0, gzip;q=0.5", true}, {"gzip, deflate", false}, {"identity", false}};
  for (const auto& c : cases) {
    auto res = client.Get(script.c_str(), {{"Accept-Encoding", c.acceptEncoding}});
    ASSERT_TRUE(res) << c.acceptEncoding;
    ASSERT_EQ(res->status, 200) << c.acceptEncoding;
    EXPECT_EQ(res->get_header_value("Content-Encoding") == "br", c.brotli) << c.acceptEncoding;
    if (!c.brotli) continue;
    // The output buffer is sized to the plain body. The decoder sets size to the bytes it wrote
    // and fails if the result does not fit, so output that is too long fails the ASSERT.
    std::string out(plain->body.size(), '\0');
    std::size_t size = out.size();
    ASSERT_EQ(BrotliDecoderDecompress(res->body.size(), reinterpret_cast<const std::uint8_t*>(res->body.data()), &size,
                                      reinterpret_cast<std::uint8_t*>(out.data())),
              BROTLI_DECODER_RESULT_SUCCESS);
    EXPECT_EQ(out.substr(0, size), plain->body) << c.acceptEncoding;
  }
}

// rootTag cuts the opening <html ...> tag out of the /settings shell. A stored setting shows up on
// the next request without a restart: no value gives no data-theme, "dark" is inserted before
// lang, and a value carrying markup is dropped entirely.
TEST_F(ServerFixture, TheShellCarriesTheStoredThemeMode) {
  httplib::Client client("127.0.0.1", port_);
  const auto rootTag = [&] {
    const std::string body = client.Get("/settings")->body;
    return body.substr(body.find("<html"), body.find('>', body.find("<html")) - body.find("<html") + 1);
  };
  EXPECT_EQ(rootTag(), "<html lang=\"zh-CN\">");
  runtime_->context().kv.set("tessaron.theme", "dark");
  EXPECT_EQ(rootTag(), "<html data-theme=\"dark\" lang=\"zh-CN\">");
  runtime_->context().kv.set("tessaron.theme", "\"><script>alert(1)</script>");
  EXPECT_EQ(rootTag(), "<html lang=\"zh-CN\">");
}

}  // namespace
}  // namespace tessaron::cli
