/*
 * Covers the public info endpoints, telemetry, legal pages and helper functions. InfoTest sets the
 * minimum supported version through `configure`, and writeRelease places release manifests under
 * dir_/releases for the update endpoint to read. The other tests call compareVersions,
 * extractJsonObject, applyConfigJson, finaliseProviders and parseCommandLine directly.
 */
#include <fstream>

#include "config.hpp"
#include "json_extract.hpp"
#include "releases.hpp"
#include "service_fixture.hpp"

namespace tessaron::service::testing {
namespace {

class InfoTest : public ServiceFixture {
 protected:
  // This value is what /api/config reports below.
  void configure(ServiceConfig& c) override { c.minSupportedVersion = "1.6.0"; }
  void writeRelease(const std::string& file, const Json& manifest) {
    std::filesystem::create_directories(dir_ / "releases");
    std::ofstream(dir_ / "releases" / file) << manifest.dump();
  }
};

TEST_F(InfoTest, ConfigAndUpdateManifests) {
  EXPECT_EQ(get("/api/config").json, Json({{"min_supported_version", "1.6.0"}}));
  // A missing releases folder gives 204, meaning no update is offered.
  EXPECT_EQ(get("/api/updates/linux/x86_64/1.8.2").status, 204);  // no releases folder at all

  // A manifest with no platforms map, which is never offered for linux here.
  writeRelease("1.8.2.json", {{"version", "1.8.2"}, {"url", "https://dl/old"}, {"signature", "c2ln"}});
  writeRelease("1.9.0.json", {{"version", "1.9.0"},
                              {"notes", "[severity:mandatory] 修复数据读取问题"},
                              {"pub_date", "2026-05-01T00:00:00Z"},
                              {"platforms", {{"linux-x86_64", {{"url", "https://dl/1.9.0.AppImage"}, {"signature_file", "1.9.0.sig"}}}}}});
  writeRelease("1.10.0.json", {{"version", "1.10.0"},
                               {"platforms", {{"windows-x86_64", {{"url", "https://dl/1.10.0.msi"}, {"signature", "d2lu"}}}}}});
  // 1.9.0.json points to this file through signature_file. broken.json cannot be parsed, yet the
  // requests below still succeed.
  std::ofstream(dir_ / "releases" / "1.9.0.sig") << "untrusted comment: sig\nRWQ=\n";
  std::ofstream(dir_ / "releases" / "broken.json") << "{not json";

  // A client already on the newest linux release gets 204.
  EXPECT_EQ(get("/api/updates/linux/x86_64/1.9.0").status, 204);
  const Reply linux = get("/api/updates/linux/x86_64/1.8.2");
  ASSERT_EQ(linux.status, 200) << linux.body;
  EXPECT_EQ(linux.json["version"], "1.9.0");  // 1.10.0 has no linux build
  EXPECT_EQ(linux.json["notes"], "[severity:mandatory] 修复数据读取问题");
  EXPECT_EQ(linux.json["platforms"]["linux-x86_64"]["url"], "https://dl/1.9.0.AppImage");
  // The reply carries a signature field in place of the manifest's signature_file.
  EXPECT_EQ(linux.json["platforms"]["linux-x86_64"]["signature"], "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZwpSV1E9Cg==");
  // Versions compare as numbers: 1.10.0 is newer than 1.9.0.
  EXPECT_EQ(get("/api/updates/windows/x86_64/1.9.0").json["version"], "1.10.0");
  // Encoded slashes are decoded before routing, so such a path matches no route.
  EXPECT_EQ(get("/api/updates/linux/x86_64/..%2F..%2Fetc").status, 404);
  // Illegal characters in the version or platform segment give 400, whereas decoded slashes fail
  // routing with 404.
  EXPECT_EQ(get("/api/updates/linux/x86_64/1.0.0%3Bdrop").status, 400);
  EXPECT_EQ(get("/api/updates/lin%20ux/x86_64/1.0.0").status, 400);
}

TEST(Versions, CompareAsNumbers) {
  EXPECT_EQ(compareVersions("1.10.0", "1.8.2"), 1);
  EXPECT_EQ(compareVersions("1.8.2", "1.8.2"), 0);
  // Missing parts equal zero, and the non-numeric "x" compares equal to 0.
  EXPECT_EQ(compareVersions("1.8", "1.8.0"), 0);
  EXPECT_EQ(compareVersions("0.9.x", "0.9.0"), 0);
  // 2 is below 10 numerically, although "2" sorts after "10" as text.
  EXPECT_EQ(compareVersions("2.0.0", "10.0.0"), -1);
}

TEST_F(InfoTest, TelemetryAcceptsOnlyCatalogueEventsAndKeepsCounts) {
  const Json ok{{"event", "search.execute"}, {"props", {{"queryLen", 4}}}, {"platform", "rizedov"}, {"appVersion", "1.8.2"}};
  EXPECT_EQ(post("/api/telemetry", ok).status, 204);
  EXPECT_EQ(post("/api/telemetry", ok).status, 204);
  // Events outside the accepted catalogue or with malformed props are refused with 422 and are not
  // counted.
  EXPECT_EQ(post("/api/telemetry", {{"event", "page.title"}, {"props", {{"title", "secret"}}}}).status, 422);
  EXPECT_EQ(post("/api/telemetry", {{"event", "diary.open"}, {"props", "x"}}).status, 422);
  // Two accepted posts give a count of 2. The refused event stays at 0.
  EXPECT_EQ(get("/api/admin/telemetry?event=search.execute").json["count"], 2);
  EXPECT_EQ(get("/api/admin/telemetry?event=page.title").json["count"], 0);
}

TEST_F(InfoTest, LegalPagesInFullAndEmbeddedForm) {
  for (const char* path : {"/terms", "/privacy"}) {
    const Reply full = get(path);
    EXPECT_EQ(full.status, 200);
    EXPECT_NE(full.contentType.find("text/html"), std::string::npos);
    EXPECT_NE(full.body.find("<html"), std::string::npos);
    // embed=1 returns a fragment: an <article> element without the surrounding <html> document.
    const Reply embed = get(std::string(path) + "?embed=1");
    EXPECT_EQ(embed.status, 200);
    EXPECT_EQ(embed.body.find("<html"), std::string::npos);
    EXPECT_NE(embed.body.find("<article"), std::string::npos);
  }
}

// extractJsonObject skips <think> drafts and prefers the later or fenced object. It accepts a raw
// newline inside a string, ignores a truncated trailing object, and returns nothing when no
// complete object exists.
TEST(ModelJson, FindsTheObjectInFreeText) {
  struct Case {
    std::string reply;
    std::string expectKey;  // empty: no object expected
  } cases[] = {
      {"<think>{\"draft\":1}</think>```json\n{\"real\":1}\n```", "real"},
      {"Example: {\"example\":1} and the answer {\"answer\":2}", "answer"},
      {"{\"body_html\":\"line1\nline2\"}", "body_html"},
      {"{\"done\":1} {\"truncated\":", "done"},
      {"<think>never closed {", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    const auto j = extractJsonObject(c.reply);
    if (c.expectKey.empty()) {
      EXPECT_FALSE(j.has_value()) << c.reply;
    } else {
      ASSERT_TRUE(j.has_value()) << c.reply;
      EXPECT_TRUE(j->contains(c.expectKey)) << j->dump();
    }
  }
}

TEST(Config, FileOverridesAndRejectsBadFields) {
  ServiceConfig c;
  applyConfigJson(c, R"({"min_supported_version":"1.7.0","access_token_ttl_seconds":60,
    "providers":[{"slug":"local","type":"openai","base_url":"http://127.0.0.1:11434/v1","models":["qwen2.5"]}],
    "platform_provider":"local"})");
  // finaliseProviders puts the built-in "offline" provider first, so the configured one is at
  // index 1.
  finaliseProviders(c);
  EXPECT_EQ(c.minSupportedVersion, "1.7.0");
  EXPECT_EQ(c.accessTokenTtl, 60);
  ASSERT_EQ(c.providers.size(), 2u);  // offline is always added
  EXPECT_EQ(c.providers[0].slug, "offline");
  EXPECT_EQ(c.providers[1].models[0].slug, "qwen2.5");
  // Each of these must throw std::runtime_error: a non-object, a wrong type, an unknown provider
  // type, an incomplete openai provider, a zero TTL, truncated JSON, or a number beyond double
  // range.
  const char* bad[] = {"[]", "{\"port\":\"x\"}", "{\"providers\":[{\"slug\":\"a\",\"type\":\"magic\"}]}",
                       "{\"providers\":[{\"slug\":\"a\",\"type\":\"openai\"}]}", "{\"access_token_ttl_seconds\":0}", "{",
                       "{\"port\":466666e07666666}"};  // a number beyond double range
  for (const char* b : bad) {
    ServiceConfig d;
    EXPECT_THROW(applyConfigJson(d, b), std::runtime_error) << b;
  }
  const char* argv[] = {"svc", "--data", "/tmp/x", "--port", "99999"};
  // Port 99999 is out of range, so no config is produced. Port 0 below is accepted.
  EXPECT_FALSE(parseCommandLine(5, argv).config.has_value());
  const char* argv2[] = {"svc", "--data", "/tmp/x", "--port", "0"};
  const auto ok = parseCommandLine(5, argv2);
  ASSERT_TRUE(ok.config.has_value());
  EXPECT_FALSE(ok.config->testMode);
  // Command-line parsing never enables test mode or scripted providers.
  for (const auto& p : ok.config->providers) EXPECT_NE(p.type, "scripted");
}

}  // namespace
}  // namespace tessaron::service::testing
