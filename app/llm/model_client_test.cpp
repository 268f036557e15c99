// The model client: the mode fields of a request, the chat call's errors, the connection
// test's messages and the catalogue cache.
#include <gtest/gtest.h>

#include "app/api/runtime.h"
#include "app/core/clock.h"
#include "app/fs/library_location.h"
#include "app/keys/account_keys.h"
#include "app/keys/keys_commands.h"
#include "app/keys/memory_credential_store.h"
#include "app/llm/chat_client.h"
#include "app/llm/connection_check.h"
#include "app/llm/fake_service.h"
#include "app/llm/mode_fields.h"
#include "app/llm/provider_catalog.h"
#include "app/shell/settings.h"
#include "app/store/test_support.h"

namespace tessaron::llm {
namespace {

using testing::Answer;
using testing::FakeService;
using testing::PromptKind;

class ModelClient : public ::testing::Test {
 protected:
  ModelClient() : runtime_(options()), ctx_(runtime_.context()) {
    ctx_.location.setCurrentAccountId("user-1");
    ctx_.service = &service_;
  }
  api::RuntimeOptions options() {
    api::RuntimeOptions o;
    o.memory = true;
    o.dataDir = "/nonexistent-tessaron-llm-test";
    o.credentials = &credentials_;
    return o;
  }
  void byok(const Json& provider, const Json& model) {
    shell::updateLlm(ctx_, Json{{"mode", "byok"}, {"provider", provider}, {"model", model}});
  }
  Json lastBody() { return *service_.requests().back().json; }

  keys::MemoryCredentialStore credentials_{keys::MemoryCredentialStore::ForTests{}};
  FakeService service_;
  api::Runtime runtime_;
  core::Context& ctx_;
};

TEST_F(ModelClient, PlatformModeSendsTheModeOnly) {
  shell::updateLlm(ctx_, Json{{"mode", "platform"}, {"provider", "p"}, {"model", "m"}, {"apiKey", "sk-secret-123"}});
  keys::storeByokKey(ctx_, "sk-secret-123");
  EXPECT_EQ(buildLlmModeFields(ctx_).dump(), R"({"mode":"platform"})");
  service_.queue(PromptKind::Other, Answer::text("hi"));
  EXPECT_EQ(chatCompletion(ctx_, {{"system", "s"}, {"user", "u"}}, {0.2, 8000, "wiki_ingest"}), "hi");
  EXPECT_EQ(lastBody().dump(),
            R"({"mode":"platform","messages":[{"role":"system","content":"s"},{"role":"user","content":"u"}],)"
            R"("temperature":0.2,"maxTokens":8000,"endpoint":"wiki_ingest"})");
}

TEST_F(ModelClient, ByokModeAddsChoiceAndKey) {
  byok("ollama", nullptr);
  EXPECT_EQ(buildLlmModeFields(ctx_).dump(), R"({"mode":"byok","provider":"ollama"})");
  // The stored key is read from the credential store once, then kept in memory.
  keys::storeByokKey(ctx_, "sk-live-abcdef");
  EXPECT_EQ(buildLlmModeFields(ctx_).dump(), R"({"mode":"byok","provider":"ollama","apiKey":"sk-live-abcdef"})");
  credentials_.remove(keys::kCredentialService, "byok-key:user-1");
  EXPECT_EQ(buildLlmModeFields(ctx_)["apiKey"], "sk-live-abcdef");
  byok("ollama", "qwen");
  EXPECT_EQ(buildLlmModeFields(ctx_).dump(), R"({"mode":"byok","provider":"ollama","model":"qwen","apiKey":"sk-live-abcdef"})");
}

TEST_F(ModelClient, ChatFailures) {
  struct Case {
    const char* name;
    Answer answer;
    std::string errorName;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"empty content", Answer::text(""), "LlmError", 500, "LLM 返回内容为空"},
      {"content missing", Answer::body(Json{{"provider", "offline"}}), "LlmError", 500, "LLM 返回内容为空"},
      {"content not text", Answer::body(Json{{"content", 3}}), "LlmError", 500, "LLM 返回内容为空"},
      {"service error", Answer::httpError(401, "BYOK 模式但 apiKey 为空"), "LlmError", 401, "BYOK 模式但 apiKey 为空"},
      {"provider timeout", Answer::httpError(504, "LLM provider timeout: 300 s"), "LlmError", 504,
       "LLM provider timeout: 300 s"},
      {"unreachable", Answer::networkDown(), "NetworkError", 0, "无法连接到服务，请检查网络"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_.queue(PromptKind::Other, c.answer);
    try {
      chatCompletion(ctx_, {{"user", "u"}}, {});
      ADD_FAILURE() << "no error";
    } catch (const core::CommandError& e) {
      EXPECT_EQ(e.name(), c.errorName);
      EXPECT_EQ(e.status().value_or(0), c.status);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(ConnectionFailureMessage, Table) {
  const std::string auth =
      "API Key 无效或权限不足。请检查：\n• key 是否拼写正确(注意前后空格)\n• key 是否已过期或被吊销\n• 该 provider 账号余额/状态是否正常";
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"", "测试未通过，原因未知。请检查网络后重试，或联系 Tessaron 客服。"},
      {"401 provider 返回 401(API Key 无效或无权限): bad key", auth},
      {"[403] forbidden", auth},
      {"HTTP 429 Too Many Requests", "请求过于频繁(provider 限流)。请稍后再试，或联系 provider 提升配额。"},
      {"402", "provider 账户欠费或需付费升级。请登录 provider 后台充值或更换 API Key。"},
      {"502 无法连接到 provider: refused", "LLM 服务暂不可用。请稍后再试。"},
      {"status=599", "LLM 服务暂不可用。请稍后再试。"},
      {"fetch failed", "无法连接到 provider 服务。请检查网络后重试。"},
      {"connect ECONNREFUSED 127.0.0.1:11434", "无法连接到 provider 服务。请检查网络后重试。"},
      {"Request Timeout", "无法连接到 provider 服务。请检查网络后重试。"},
      // Numbers that merely start with a status, or sit inside a word, are not statuses.
      {"code 4010 returned", "测试未通过(原始错误：code 4010 returned)。如持续失败，请检查 API Key 有效性或联系 provider 客服。"},
      {"err401", "测试未通过(原始错误：err401)。如持续失败，请检查 API Key 有效性或联系 provider 客服。"},
      {"600 is not a status", "测试未通过(原始错误：600 is not a status)。如持续失败，请检查 API Key 有效性或联系 provider 客服。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(describeConnectionFailure(c.text), c.message);
  }
  EXPECT_EQ(statusInText("1234 then 404"), 404);
  EXPECT_EQ(statusInText("模型401错误"), 401);
}

TEST_F(ModelClient, ConnectionTest) {
  // The bring-your-own-key mode without a key sends nothing.
  byok("cloud", "m");
  const auto none = testLlmConnection(ctx_, std::nullopt, std::nullopt);
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.message, "BYOK 模式但 apiKey 为空");
  EXPECT_TRUE(service_.requests().empty());

  service_.onPath("/api/llm/test", Answer::body(Json{{"success", true}}));
  const auto ok = testLlmConnection(ctx_, "sk-typed-1234", std::nullopt);
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.message, "连接成功");
  EXPECT_EQ(service_.requests().back().path, "/api/llm/test");

  service_.onPath("/api/llm/test", Answer::body(Json{{"success", false}, {"error", "401 provider 返回 401: nope"}}));
  EXPECT_EQ(testLlmConnection(ctx_, "k", "cloud").message.rfind("API Key 无效或权限不足。", 0), 0u);
  service_.onPath("/api/llm/test", Answer::httpError(429, "throttled"));
  EXPECT_EQ(testLlmConnection(ctx_, "k", "cloud").message, "请求过于频繁(provider 限流)。请稍后再试，或联系 provider 提升配额。");
  service_.onPath("/api/llm/test", Answer::networkDown());
  EXPECT_EQ(testLlmConnection(ctx_, "k", "cloud").message,
            "测试未通过(原始错误：无法连接到服务，请检查网络)。如持续失败，请检查 API Key 有效性或联系 provider 客服。");
}

TEST(ProviderCatalog, CachedForFiveMinutesOnTheCoresClock) {
  store::testing::StoreFixture f;
  FakeService service;
  f.ctx().service = &service;
  service.onPath("/api/platform/catalog",
                 Answer::body(Json::parse(R"({"providers":[{"slug":"ollama","name":"本机 Ollama","models":[{"slug":"q","name":"Q"},{"bad":1}]},{"name":"no slug"}]})")));
  const Json first = getCatalog(f.ctx());
  EXPECT_EQ(first.dump(), R"({"providers":[{"slug":"ollama","name":"本机 Ollama","models":[{"slug":"q","name":"Q"}]}]})");
  f.clock().advance(kCatalogCacheMs - 1);
  getCatalog(f.ctx());
  EXPECT_EQ(service.requests().size(), 1u);
  f.clock().advance(1);
  service.onPath("/api/platform/catalog", Answer::httpError(503, "down"));
  EXPECT_THROW(getCatalog(f.ctx()), core::CommandError);
  // A failed refresh is not cached: the next call asks again.
  service.onPath("/api/platform/catalog", Answer::body(Json{{"providers", Json::array()}}));
  EXPECT_EQ(getCatalog(f.ctx())["providers"], Json::array());
  EXPECT_EQ(service.requests().size(), 3u);
}

}  // namespace
}  // namespace tessaron::llm
