/*
 * Tests URL ingestion against a loopback site served by httplib on its own thread, started before
 * the service fixture. It checks article extraction, image tokens and the image proxy, and refusal
 * of private addresses, bad schemes, redirect loops and oversized pages. It also runs
 * isPublicAddress, extractArticle and toUtf8 directly.
 */
#include <fstream>
#include <thread>

#include "readability.hpp"
#include "service_fixture.hpp"
#include "url_guard.hpp"

namespace tessaron::service::testing {
namespace {

// The fixture directory is fixed at compile time. A missing file reads as an empty string.
std::string readFixture(const char* name) {
  std::ifstream in(std::string(TESSARON_SERVICE_FIXTURES) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Unreserved characters pass through unchanged and every other byte becomes %XX. For example, ':'
// (0x3A) becomes "%3A" via hex[3] and hex[10].
std::string percentEncode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Eight PNG signature bytes followed by 32 zero bytes, which is enough for an image/png response
// to compare byte for byte.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(32, '\0');

// A small web site on loopback: an article, its image, redirects and a non-image.
class IngestTest : public ServiceFixture {
 protected:
  // The site is bound before ServiceFixture::SetUp starts the service, and the user is registered
  // afterwards, once the service is running.
  void SetUp() override {
    site_.Get("/article", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(readFixture("article.html"), "text/html; charset=utf-8");
    });
    site_.Get("/img/diagram.png", [](const httplib::Request&, httplib::Response& res) { res.set_content(kPng, "image/png"); });
    site_.Get("/not-image", [](const httplib::Request&, httplib::Response& res) { res.set_content("<svg/>", "image/svg+xml"); });
    site_.Get("/to-private", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("http://10.1.2.3/secret"); });
    // Every hop redirects to the next number, so the chain never ends.
    site_.Get(R"(/loop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect("/loop/" + std::to_string(std::stoi(req.matches[1]) + 1));
    });
    // A 6 MiB body, meant to exceed the service's page size limit.
    site_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(6 * 1024 * 1024, 'a'), "text/html");
    });
    // bind_to_any_port picks a free port. listen_after_bind blocks, so it runs on the site thread.
    sitePort_ = site_.bind_to_any_port("127.0.0.1");
    siteThread_ = std::thread([this] { site_.listen_after_bind(); });
    ServiceFixture::SetUp();
    token_ = registerUser("ingest@example.org").access;
  }
  void TearDown() override {
    // The server must stop before the join, or the join would wait forever. The fixture is torn
    // down last.
    site_.stop();
    if (siteThread_.joinable()) siteThread_.join();
    ServiceFixture::TearDown();
  }
  std::string site(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(sitePort_) + path; }

  httplib::Server site_;
  std::thread siteThread_;
  int sitePort_ = 0;
  std::string token_;
};

TEST_F(IngestTest, ExtractsTitleTextAndImageTokensFromALocalPage) {
  const Reply r = post("/api/ingest/url", {{"url", site("/article")}}, token_);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json["url"], site("/article"));
  EXPECT_EQ(r.json["title"], "WAL 模式如何提升并发");
  const std::string text = r.json["text"];
  EXPECT_NE(text.find("读者与写者互不阻塞"), std::string::npos);
  EXPECT_NE(text.find("检查点的频率"), std::string::npos);
  // The image token prefix is also listed: tokens belong only in contentHtml, never in the plain
  // text.
  for (const char* junk : {"tracking", "inline script", "导航", "侧栏", "页脚", "分享到", "color:red", "@@TS_IMG_"}) {
    EXPECT_EQ(text.find(junk), std::string::npos) << junk;
  }
  const std::string html = r.json["contentHtml"];
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<img"), std::string::npos);
  ASSERT_EQ(r.json["images"].size(), 2u) << r.body;
  const Json& first = r.json["images"][0];
  EXPECT_EQ(first["src"], site("/img/diagram.png"));
  EXPECT_EQ(first["alt"], "WAL 示意图");
  EXPECT_EQ(r.json["images"][1]["src"], "https://cdn.example.net/compare.jpg");
  // The second image has no alt text, and its key is omitted rather than set empty.
  EXPECT_FALSE(r.json["images"][1].contains("alt"));
  // Each token occurs exactly once, in list order.
  std::size_t last = 0;
  for (const auto& img : r.json["images"]) {
    const std::string tok = img["token"];
    // rfind at position 0 acts as a starts-with test.
    EXPECT_EQ(tok.rfind("@@TS_IMG_", 0), 0u);
    const auto pos = html.find(tok);
    ASSERT_NE(pos, std::string::npos) << tok;
    EXPECT_EQ(html.find(tok, pos + 1), std::string::npos) << tok;
    EXPECT_GT(pos, last);
    last = pos;
  }

  // A plain client lets the Authorization header be sent with this raw, percent-encoded query
  // string.
  httplib::Client cli(baseUrl());
  const auto img = cli.Get("/api/ingest/image?url=" + percentEncode(site("/img/diagram.png")) +
                               "&source=" + percentEncode(site("/article")),
                           httplib::Headers{{"Authorization", "Bearer " + token_}});
  ASSERT_TRUE(img);
  EXPECT_EQ(img->status, 200);
  EXPECT_EQ(img->body, kPng);
  EXPECT_EQ(img->get_header_value("Content-Type"), "image/png");
  // An SVG response counts as a non-image here and gets 415.
  EXPECT_EQ(get("/api/ingest/image?url=" + percentEncode(site("/not-image")), token_).status, 415);
}

TEST_F(IngestTest, RefusesUnsafeAddressesSchemesRedirectLoopsAndHugePages) {
  struct Case {
    std::string url;
    int status;
  } cases[] = {
      {"http://10.0.0.1/", 403},
      {"http://169.254.169.254/latest/meta-data/", 403},
      {"http://192.168.1.1/", 403},
      {"http://[fe80::1]/", 403},
      {"http://[::ffff:10.0.0.1]/", 403},
      {"http://0.0.0.0/", 403},
      {site("/to-private"), 403},  // the redirect target is checked too
      {site("/loop/0"), 502},      // more than five redirects
      {site("/big"), 413},
      {"ftp://example.org/file", 422},
      {"file:///etc/passwd", 422},
      {"not a url", 422},
  };
  for (const auto& c : cases) {
    const Reply r = post("/api/ingest/url", {{"url", c.url}}, token_);
    EXPECT_EQ(r.status, c.status) << c.url << " -> " << r.body;
    EXPECT_TRUE(r.json.is_object() && r.json["detail"].is_string()) << r.body;
  }
  // Ingestion requires a signed-in user.
  EXPECT_EQ(post("/api/ingest/url", {{"url", site("/article")}}).status, 401);
}

// Without the test flag even loopback is refused.
class IngestNoLoopbackTest : public ServiceFixture {
 protected:
  // allowLoopbackFetch is turned off, so loopback is treated like any other private address.
  void configure(ServiceConfig& c) override { c.allowLoopbackFetch = false; }
};

TEST_F(IngestNoLoopbackTest, LoopbackIsRefusedOutsideTestMode) {
  const std::string token = registerUser("nl@example.org").access;
  // The name "localhost" is refused as well, as are the IPv4 and IPv6 loopback literals.
  for (const char* url : {"http://127.0.0.1:1/", "http://localhost/", "http://[::1]/"}) {
    EXPECT_EQ(post("/api/ingest/url", {{"url", url}}, token).status, 403) << url;
  }
}

TEST(AddressPolicy, ClassifiesAddresses) {
  struct Case {
    const char* addr;
    bool allowLoopback;
    bool ok;
  } cases[] = {
      {"93.184.216.34", false, true},  {"8.8.8.8", false, true},      {"127.0.0.1", false, false},
      {"127.0.0.1", true, true},       {"10.2.3.4", true, false},     {"172.16.0.1", false, false},
      {"172.32.0.1", false, true},     {"192.168.0.1", false, false}, {"169.254.1.1", false, false},
      {"100.64.0.1", false, false},    {"224.0.0.1", false, false},   {"0.0.0.0", false, false},
      {"::1", false, false},           {"::1", true, true},           {"fe80::1", false, false},
      {"fd00::1", false, false},       {"::ffff:192.168.1.1", false, false}, {"2606:4700::1111", false, true},
      {"not-an-ip", false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(isPublicAddress(c.addr, c.allowLoopback), c.ok) << c.addr;
}

TEST(Readability, FallsBackToDensestBlockAndResolvesRelativeLinks) {
  const std::string html =
      "<html><head><title>Plain page</title></head><body><div id=\"menu\"><p>Home About Contact</p></div>"
      "<div><p>First real paragraph, long enough to be the content of this page, with commas, and more.</p>"
      "<p>Second paragraph with a <a href=\"../next\">link</a> and an <a href=\"javascript:alert(1)\">evil</a> one.</p>"
      "</div></body></html>";
  // "../next" resolves against /a/b/page.html to /a/next. The javascript: link is removed, and the
  // short menu block loses to the denser content block.
  const Article a = extractArticle(html, "https://example.org/a/b/page.html");
  EXPECT_EQ(a.title, "Plain page");
  EXPECT_EQ(a.text.find("Home About"), std::string::npos);
  EXPECT_NE(a.text.find("First real paragraph"), std::string::npos);
  EXPECT_NE(a.contentHtml.find("href=\"https://example.org/a/next\""), std::string::npos) << a.contentHtml;
  EXPECT_EQ(a.contentHtml.find("javascript"), std::string::npos);
  EXPECT_TRUE(a.images.empty());
}

TEST(Readability, ConvertsDeclaredCharsets) {
  const std::string gbk = "<html><head><meta charset=\"gbk\"><title>\xD6\xD0\xCE\xC4</title></head><body></body></html>";
  // toUtf8 converts using the charset declared in the meta tag, so the title comes back as UTF-8
  // text.
  const Article a = extractArticle(toUtf8(gbk, "text/html"), "http://example.org/");
  EXPECT_EQ(a.title, "中文");
}

}  // namespace
}  // namespace tessaron::service::testing
