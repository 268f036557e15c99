// The llm.* commands as screens call them (results checked against their declared
// shapes): the settings card with its masked key, the background re-compiles, and an
// ingest job started from a document.
#include <gtest/gtest.h>

#include "app/api/runtime.h"
#include "app/core/command_error.h"
#include "app/core/jobs.h"
#include "app/fs/library_location.h"
#include "app/keys/account_keys.h"
#include "app/keys/keys_commands.h"
#include "app/keys/memory_credential_store.h"
#include "app/llm/fake_service.h"
#include "app/llm/ingest_test_support.h"
#include "app/llm/model_settings.h"
#include "app/shell/settings.h"

namespace tessaron::llm {
namespace {

using testing::Answer;
using testing::FakeService;
using testing::PromptKind;

// Each test gets an in-memory runtime wired to a fake model service and an in-memory credential
// store, so stored keys and outgoing model calls can be inspected directly.
class LlmCommands : public ::testing::Test {
 protected:
  // Members are built in declaration order. credentials_ and service_ therefore exist before
  // runtime_ is constructed from options(), which takes credentials_'s address, and ctx_ then
  // refers into runtime_.
  LlmCommands() : runtime_(options()), ctx_(runtime_.context()) {
    ctx_.location.setCurrentAccountId("user-1");
    // Every model and catalogue call in these tests goes to service_, which answers by path or by
    // queued prompt kind.
    ctx_.service = &service_;
    // The catalogue has "cloud" with models m1 and m2, and "ollama" with no models; the choice
    // tests below rely on both cases.
    service_.onPath("/api/platform/catalog",
                    Answer::body(Json::parse(R"({"providers":[{"slug":"cloud","name":"Cloud","models":[{"slug":"m1","name":"M1"},{"slug":"m2","name":"M2"}]},)"
                                             R"({"slug":"ollama","name":"本机 Ollama","models":[]}]})")));
  }
  api::RuntimeOptions options() {
    api::RuntimeOptions o;
    o.memory = true;
    o.dataDir = "/nonexistent-tessaron-llm-commands";
    o.library = fs::kInMemoryRoot + "/library";
    o.credentials = &credentials_;
    o.checkResults = true;
    return o;
  }
  Json invoke(const std::string& name, const Json& args = Json::object()) { return runtime_.invoke(name, args); }

  keys::MemoryCredentialStore credentials_{keys::MemoryCredentialStore::ForTests{}};
  FakeService service_;
  api::Runtime runtime_;
  core::Context& ctx_;
};

// Keys of eight characters or fewer are fully hidden. Longer ones keep four characters at each
// end, counted as characters rather than bytes: "sk-abcdef123456" gives "sk-a****3456", and the
// nine-character Chinese key keeps its first and last four.
TEST(MaskApiKey, ShowsOnlyTheEnds) {
  EXPECT_EQ(maskApiKey(""), "****");
  EXPECT_EQ(maskApiKey("12345678"), "****");
  EXPECT_EQ(maskApiKey("sk-abcdef123456"), "sk-a****3456");
  EXPECT_EQ(maskApiKey("密钥一二三四五六七"), "密钥一二****四五六七");
}

TEST_F(LlmCommands, SettingsCardSavesTestsAndClearsTheKeyWithoutShowingIt) {
  const std::string key = "sk-live-0123456789";
  Json card = invoke("llm.saveModelSettings", {{"mode", "byok"}, {"provider", "cloud"}, {"model", "m1"}, {"apiKey", key}});
  // The card carries only the masked form; the full key is readable only from the credential
  // store.
  EXPECT_EQ(card.dump(),
            R"({"mode":"byok","provider":"cloud","model":"m1","keyPresent":true,"maskedKey":"sk-l****6789"})");
  EXPECT_EQ(keys::loadByokKey(ctx_), key);
  // The raw key is nowhere in what screens can read.
  EXPECT_EQ(invoke("shell.loadSettings").dump().find(key), std::string::npos);
  EXPECT_EQ(invoke("llm.loadModelSettings").dump().find(key), std::string::npos);

  // A failed test changes nothing; a passing one saves what is shown.
  service_.onPath("/api/llm/test", Answer::body(Json{{"success", false}, {"error", "401 bad key"}}));
  Json tested = invoke("llm.testModelSettings", {{"mode", "byok"}, {"provider", "cloud"}, {"model", "m2"}});
  EXPECT_EQ(tested["ok"], false);
  EXPECT_EQ(tested["card"]["model"], "m1");
  EXPECT_EQ((*service_.requests().back().json)["apiKey"], key) << "tested with the stored key";
  service_.onPath("/api/llm/test", Answer::body(Json{{"success", true}}));
  tested = invoke("llm.testModelSettings", {{"mode", "byok"}, {"provider", "cloud"}, {"model", "m2"}});
  EXPECT_EQ(tested["ok"], true);
  EXPECT_EQ(tested["message"], "连接成功");
  EXPECT_EQ(tested["card"]["model"], "m2");

  card = invoke("llm.clearApiKey");
  EXPECT_EQ(card["keyPresent"], false);
  EXPECT_EQ(card["maskedKey"], nullptr);
  EXPECT_EQ(keys::loadByokKey(ctx_), std::nullopt);
  // With the key cleared, a byok test has no key to send and reports the empty key.
  tested = invoke("llm.testModelSettings", {{"mode", "byok"}, {"provider", "cloud"}, {"model", "m2"}});
  EXPECT_EQ(tested["message"], "BYOK 模式但 apiKey 为空");
}

TEST_F(LlmCommands, KeyStaysInMemoryWhenTheCredentialStoreFails) {
  // The store fails on "set" only, so saving a key throws inside the store while other operations
  // still work.
  credentials_.setFaultHook([](const std::string& op) {
    if (op == "set") throw std::runtime_error("keychain locked");
  });
  const Json card = invoke("llm.saveModelSettings", {{"mode", "byok"}, {"provider", "cloud"}, {"apiKey", "sk-only-in-memory"}});
  // The save still succeeds: the key is kept in memory for the run and masked from there, but no
  // marker records it as stored.
  EXPECT_EQ(card["maskedKey"], "sk-o****mory");
  EXPECT_FALSE(keys::hasByokKeyMarker(ctx_));
}

TEST_F(LlmCommands, OpeningTheCardPicksAListedChoice) {
  shell::updateLlm(ctx_, Json{{"mode", "byok"}, {"provider", "cloud"}, {"model", "gone"}});
  Json opened = invoke("llm.openModelSettings");
  // "gone" is not among cloud's models, so the proposed choice falls back to cloud's first model,
  // m1.
  EXPECT_EQ(opened["choice"].dump(), R"({"provider":"cloud","model":"m1"})");
  EXPECT_EQ(opened["card"]["model"], "gone") << "the saved choice changes only on save";
  // A provider without models is kept with a null model; an unknown or missing provider falls back
  // to the first provider and its first model.
  EXPECT_EQ(initialModelChoice(opened["catalog"], "ollama", "x").dump(), R"({"provider":"ollama","model":null})");
  EXPECT_EQ(initialModelChoice(opened["catalog"], "unknown", "x").dump(), R"({"provider":"cloud","model":"m1"})");
  EXPECT_EQ(initialModelChoice(opened["catalog"], nullptr, nullptr).dump(), R"({"provider":"cloud","model":"m1"})");
}

TEST_F(LlmCommands, CatalogueFailureIsReported) {
  // The HTTP error's detail text becomes catalogError and the catalogue is null, while the command
  // itself succeeds.
  service_.onPath("/api/platform/catalog", Answer::httpError(503, "服务维护中"));
  const Json opened = invoke("llm.openModelSettings");
  EXPECT_EQ(opened["catalog"], nullptr);
  EXPECT_EQ(opened["catalogError"], "服务维护中");
}

TEST_F(LlmCommands, StartIngestRefusesABlankTitleAtOnce) {
  try {
    // The blank title throws from invoke itself, so no job is started for it.
    invoke("llm.startIngest", {{"title", " \n"}, {"delta", testing::documentOf("x")}});
    ADD_FAILURE() << "started";
  } catch (const core::CommandError& e) {
    EXPECT_EQ(std::string(e.what()), "标题不能为空");
  }
  const Json started = invoke("llm.startIngest", {{"title", "笔记"}, {"delta", testing::documentOf("第一段\n第二段")}});
  const Json status = ctx_.jobs.wait(started["jobId"].get<std::string>());
  ASSERT_EQ(status["state"], "done") << status.dump();
  const std::string compilePrompt = FakeService::message(service_.requests(PromptKind::Compile).at(0), 1);
  // The compile prompt's second message carries the title and the HTML rendered from the delta,
  // one paragraph per line.
  EXPECT_EQ(compilePrompt, "Title: 笔记\n\nBody HTML:\n<p>第一段</p><p>第二段</p>");
  EXPECT_EQ(invoke("llm.ingestState", {{"jobId", started["jobId"]}}), nullptr);
}

TEST_F(LlmCommands, EditRecompileKeepsTagsChangedMeanwhile) {
  testing::addPage(ctx_, "p", "页", "正文");
  // Tags are set by hand first, so the re-compile below has typed tags to report in its prompt
  // context.
  invoke("store.updatePage", {{"id", "p"}, {"title", "页"}, {"tags", {"手写"}}});
  Json result = invoke("llm.recompileAfterEdit",
                       {{"pageId", "p"}, {"previousSlug", "页"}, {"previousPageTypes", {"concept"}}, {"typedTags", {"手写"}}});
  EXPECT_EQ(result["ok"], true);
  EXPECT_EQ(result["message"], "已更新档案元数据");
  // The tags are unchanged since the edit, so the model's tags, Rust and 所有权, replace the typed
  // one.
  EXPECT_EQ(result["page"]["tags"], Json::array({"Rust", "所有权"}));
  const std::string prompt = FakeService::message(service_.requests(PromptKind::Compile).back(), 1);
  EXPECT_NE(prompt.find("\n\nContext:\nPage ID: p\nSlug: 页\nPrevious page types: concept\nPrevious tags: 手写"),
            std::string::npos) << prompt;

  // The user changed the tags while the model worked: theirs stay.
  Answer slow = Answer::text(testing::kValidCompileReply);
  // The hook runs before the fake reply is returned, changing the tags while the model is busy.
  // The result keeps the user's "后改" yet still takes the summary from the reply.
  slow.before = [&] { invoke("store.updatePage", {{"id", "p"}, {"title", "页"}, {"tags", {"后改"}}}); };
  service_.queue(PromptKind::Compile, slow);
  result = invoke("llm.recompileAfterEdit",
                  {{"pageId", "p"}, {"previousSlug", "页"}, {"previousPageTypes", {"concept"}}, {"typedTags", {"手写"}}});
  EXPECT_EQ(result["page"]["tags"], Json::array({"后改"}));
  EXPECT_EQ(result["page"]["summary"], "所有权规则决定内存何时释放");

  // A network failure returns ok false with the message instead of throwing, and the page keeps
  // its tags.
  service_.queue(PromptKind::Compile, Answer::networkDown());
  result = invoke("llm.recompileAfterEdit",
                  {{"pageId", "p"}, {"previousSlug", "页"}, {"previousPageTypes", Json::array()}, {"typedTags", Json::array()}});
  EXPECT_EQ(result.dump(), R"({"ok":false,"message":"LLM chat 请求失败： 无法连接到服务，请检查网络"})");
  EXPECT_EQ(invoke("store.readPageById", {{"id", "p"}})["tags"], Json::array({"后改"}));
}

TEST_F(LlmCommands, RestoreAndDeleteRecompiles) {
  testing::addPage(ctx_, "p", "页", "正文");
  invoke("store.softDeletePage", {{"pageId", "p"}});
  EXPECT_EQ(invoke("llm.recompileAfterDelete", {{"pageId", "p"}})["ok"], true);
  const auto deleted = service_.requests(PromptKind::Compile).back();
  EXPECT_EQ((*deleted.json)["endpoint"], "wiki_delete");
  // The trashed page still has no tags after the wiki_delete call.
  EXPECT_EQ(invoke("store.readTrashPageBySlug", {{"slug", "页"}})["tags"], Json::array()) << "the reply is not used";

  invoke("store.restorePage", {{"pageId", "p"}});
  EXPECT_EQ(invoke("llm.recompileAfterRestore", {{"pageId", "p"}})["ok"], true);
  EXPECT_EQ((*service_.requests(PromptKind::Compile).back().json)["endpoint"], "wiki_restore");
  // After a restore, the reply is applied and the page takes the model's tags.
  EXPECT_EQ(invoke("store.readPageById", {{"id", "p"}})["tags"], Json::array({"Rust", "所有权"}));
}

}  // namespace
}  // namespace tessaron::llm
