// The ingest through the real service over HTTP, its scripted provider answering: the
// compile's retry with the failing fields, the decision's fallbacks, replies that cannot
// be used and a model or service that cannot be reached — and in every failure, a
// library exactly as it was before.
#include <gtest/gtest.h>

#include <mutex>

#include "app/account/test_service.h"
#include "app/fs/file_system.h"
#include "app/fs/key_value_store.h"
#include "app/fs/library_location.h"
#include "app/llm/ingest_pipeline.h"
#include "app/llm/ingest_test_support.h"
#include "app/llm/llm_errors.h"
#include "app/llm/merge_journal.h"
#include "app/shell/startup.h"
#include "app/store/manifest.h"
#include "app/store/page_record_view.h"
#include "app/store/pages.h"

namespace tessaron::llm {
namespace {

using account::testing::ClientFixture;

// Skips the current test when the service binary is unavailable, the same check SetUp makes.
#define REQUIRE_SERVICE() \
  if (!account::testing::TestService::available()) GTEST_SKIP() << "tessaron-service was not built"

// Texts only the system message of each call holds, so each scripted reply goes to its
// call whichever of the two concurrent calls arrives first.
constexpr const char* kDecisionCall = "负责判断文档应该合并还是创建新页面";
constexpr const char* kCompileCall = "You are a wiki compiler";
constexpr const char* kRelationCall = "你是知识图谱分析助手";

// Builds one scripted reply: the provider answers with `content` to the call whose system message
// contains `call`. `failure` answers that call with an HTTP status and a detail instead.
Json reply(const char* call, const std::string& content) { return Json{{"match", call}, {"content", content}}; }
Json failure(const char* call, int status, const std::string& detail) {
  return Json{{"match", call}, {"status", status}, {"detail", detail}};
}

// A compile reply that passes validation. Its lowercase page types and summary are what the
// created-page checks expect.
const std::string kValidCompile =
    R"({"title":"借用检查器","pageTypes":["concept","tutorial"],"tags":["Rust","借用"],)"
    R"("summary":"借用检查器如何在编译期拒绝悬垂引用","body_html":"<p>借用</p>"})";
// The create decision, with targetPageId explicitly null.
const std::string kCreate = R"({"action":"create","targetPageId":null,"reason":"新主题"})";

class IngestOverService : public ::testing::Test {
 protected:
  // Signs an account up, requires start-up to reach "ready", and selects the scripted provider. It
  // then adds p-rust, keeping the slug the store made for it, since prompts and relation replies
  // refer to that slug. Merge questions are answered "merge" unless a test says otherwise.
  void SetUp() override {
    if (!account::testing::TestService::available()) GTEST_SKIP() << "tessaron-service was not built";
    f_ = std::make_unique<ClientFixture>();
    f_->signUp("ingest@example.com");
    ASSERT_EQ(shell::runStartUp(ctx())["state"], "ready");
    // The scripted provider in the bring-your-own-key mode: it needs no key.
    f_->invoke("llm.saveModelSettings", {{"mode", "byok"}, {"provider", "scripted"}, {"model", nullptr}});
    rustSlug_ = store::PageRecordView(testing::addPage(ctx(), "p-rust", "Rust 所有权", "所有权与借用的规则")).slug();
    hooks_.onStage = [this](const std::string& s) {
      std::lock_guard lock(mutex_);
      stages_.push_back(s);
    };
    hooks_.askMerge = [](const MergeQuestion&) { return MergeAnswer::Merge; };
  }

  core::Context& ctx() { return f_->ctx(); }
  // Clears the provider's replies and recorded requests before queueing. It asserts that the
  // provider accepted every reply, so a case never reads leftovers from the one before.
  void queue(const Json& replies) {
    f_->service().admin("POST", "/api/admin/scripted/reset");
    ASSERT_EQ(f_->service().admin("POST", "/api/admin/scripted/replies", {{"replies", replies}})["queued"],
              replies.size());
  }
  // The model calls the provider received, in order, as {path, body}.
  Json calls() { return f_->service().admin("GET", "/api/admin/scripted/requests")["requests"]; }
  // Keeps only the calls whose first message, the system message, contains the marker text.
  Json callsTo(const char* call) {
    Json out = Json::array();
    for (const auto& c : calls())
      if (c["body"]["messages"][0]["content"].get<std::string>().find(call) != std::string::npos) out.push_back(c);
    return out;
  }
  IngestResult ingest(const std::string& title = "借用检查器", const std::string& text = "借用检查器的三条规则") {
    return ingestMaterial(ctx(), {title, "<p>" + text + "</p>", testing::documentOf(text), ""}, hooks_);
  }
  // Converts the thrown error with displayMessage, using "LLM 调用失败" as the fallback, so the checks
  // compare the text the dialog would show.
  std::string ingestFailure() {
    try {
      ingest();
    } catch (const std::exception& e) {
      return displayMessage(e, "LLM 调用失败");
    }
    ADD_FAILURE() << "the ingest did not fail";
    return {};
  }
  // Only the page made at set-up, with a manifest that agrees, and no merge left over.
  void expectLibraryUntouched() {
    // The library path is read from the context rather than assumed, because start-up chose it.
    const std::string library = ctx().location.getActiveLibraryPath();
    EXPECT_EQ(testing::countFiles(ctx(), library + "/pages"), 1);
    EXPECT_EQ(testing::countFiles(ctx(), library + "/trash"), 0);
    EXPECT_EQ(store::loadManifest(ctx(), library)["pageCount"], 1);
    EXPECT_TRUE(ctx().kv.keysWithPrefix(kPendingMergePrefix).empty());
    const Json rust = *store::readPageById(ctx(), "p-rust");
    EXPECT_TRUE(store::PageRecordView(rust).outgoingRelations().empty());
    EXPECT_TRUE(store::PageRecordView(rust).mergedFrom().empty());
  }

  std::unique_ptr<ClientFixture> f_;
  std::string rustSlug_;
  IngestHooks hooks_;
  std::mutex mutex_;
  std::vector<std::string> stages_;
};

TEST_F(IngestOverService, CompileRetriesWithTheFailingFieldsThenCreatesAndRelates) {
  // The first compile reply uses "Concept" as a page type and fails validation at pageTypes.0. The
  // second wraps a valid reply in a json code fence and is accepted. The decision and relation
  // replies are matched by text, so queue order among calls does not matter.
  queue(Json::array({reply(kDecisionCall, kCreate),
                     reply(kCompileCall, R"({"title":"T","pageTypes":["Concept"],"body_html":"b"})"),
                     reply(kCompileCall, "```json\n" + kValidCompile + "\n```"),
                     reply(kRelationCall, R"({"relations":[{"slug":")" + rustSlug_ +
                                              R"(","relationType":"builds_on","confidence":0.8,"reason":"同一语言的内存规则"}]})")}));
  const IngestResult result = ingest();
  EXPECT_EQ(result.outcome, "created");
  const Json page = *store::readPageBySlug(ctx(), result.openSlug);
  const store::PageRecordView view(page);
  EXPECT_EQ(view.title(), "借用检查器");
  EXPECT_EQ(view.pageTypes(), Json::array({"concept", "tutorial"}));
  EXPECT_EQ(view.tags(), Json::array({"Rust", "借用"}));
  EXPECT_EQ(view.contentText(), "借用检查器的三条规则");
  ASSERT_EQ(view.outgoingRelations().size(), 1u);
  EXPECT_EQ(view.outgoingRelations()[0]["targetId"], "p-rust");
  EXPECT_EQ(view.outgoingRelations()[0]["source"], "llm");

  // What went over the wire: the mode fields, each call's parameters, and on the second
  // compile the hint naming the field that failed.
  const Json compiles = callsTo(kCompileCall);
  ASSERT_EQ(compiles.size(), 2u);
  // Every call, the failed compile included, carries the byok mode, the scripted provider and the
  // wiki_ingest endpoint.
  for (const auto& c : calls()) {
    EXPECT_EQ(c["body"]["mode"], "byok");
    EXPECT_EQ(c["body"]["provider"], "scripted");
    EXPECT_EQ(c["body"]["endpoint"], "wiki_ingest");
  }
  // The compile asks for up to 16000 tokens at temperature 0.3; the decision, checked below, asks
  // for 8000.
  EXPECT_EQ(compiles[0]["body"]["maxTokens"], 16000);
  EXPECT_EQ(compiles[0]["body"]["temperature"], 0.3);
  const std::string hinted = compiles[1]["body"]["messages"][0]["content"];
  // The retry's system message carries a failed-validation section that lists the failing field
  // path.
  EXPECT_NE(hinted.find("## ⚠️ PREVIOUS ATTEMPT FAILED VALIDATION"), std::string::npos);
  EXPECT_NE(hinted.find("\n- pageTypes.0: "), std::string::npos);
  EXPECT_EQ(callsTo(kDecisionCall)[0]["body"]["maxTokens"], 8000);
  const std::string relationPrompt = callsTo(kRelationCall)[0]["body"]["messages"][1]["content"];
  // In the relation prompt the existing page is numbered [1] and given by its slug.
  EXPECT_NE(relationPrompt.find("[1] slug=\"" + rustSlug_ + "\""), std::string::npos) << relationPrompt;

  // The two calls report on the parallel steps in whatever order their replies come; the
  // steps after them follow in the list's order.
  std::lock_guard lock(mutex_);
  ASSERT_GE(stages_.size(), 4u);
  EXPECT_EQ(stages_.front(), "sending-parallel");
  EXPECT_EQ(std::vector<std::string>(stages_.end() - 3, stages_.end()),
            (std::vector<std::string>{"compiling-parallel", "analyzing-relations", "saving"}));
}

TEST_F(IngestOverService, DecisionProblemsFallBackToCreate) {
  // Each case is one unusable decision: a provider error, prose, an unknown action, a missing
  // target, or a target that is not among the candidates. Each must still create the page. The
  // reason recorded in the decision says which fallback applied.
  struct Case {
    Json decision;
    std::string reason;
  };
  const std::vector<Case> cases{
      {failure(kDecisionCall, 500, "provider exploded"), "LLM 决策失败： provider exploded,降级为创建新页"},
      {reply(kDecisionCall, "我觉得应该合并。"), "LLM 决策响应解析失败，降级为创建新页"},
      {reply(kDecisionCall, R"({"action":"replace","reason":"x"})"), "LLM 决策响应无法解析，降级为创建新页"},
      {reply(kDecisionCall, R"({"action":"merge","reason":"同一主题"})"), "merge/append 缺 targetPageId,降级"},
      {reply(kDecisionCall, R"({"action":"append","targetPageId":"p-missing","reason":"r"})"),
       "merge/append targetPageId 不在候选，降级"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    // queue resets the provider, so each pass supplies all three replies again.
    queue(Json::array({c.decision, reply(kCompileCall, kValidCompile), reply(kRelationCall, R"({"relations":[]})")}));
    const IngestResult result = ingest();
    EXPECT_EQ(result.outcome, "created");
    EXPECT_EQ(result.decision["action"], "create");
    EXPECT_EQ(result.decision["reason"], c.reason);
  }
}

TEST_F(IngestOverService, UnusableRepliesAndUnreachableModelsStoreNothing) {
  struct Case {
    std::string what;
    Json compileReplies;
    std::string messageStart;  // the message the dialog shows starts so
    // How many compile requests the provider should see. Unusable replies get one retry (2); an
    // HTTP failure is not retried (1).
    std::size_t compileCalls;
  };
  const std::string scriptPage = "<html><head><title>Error</title></head><body><script>alert(1)</script></body></html>";
  const std::vector<Case> cases{
      {"prose only", Json::array({reply(kCompileCall, "抱歉，我无法完成这个请求。"), reply(kCompileCall, "还是不行。")}),
       "No JSON object found in LLM response\nLLM raw response (first 500 chars):\n还是不行。", 2},
      {"truncated", Json::array({reply(kCompileCall, R"({"title":"借用","pageTypes":["concept","note"],"body_html":"<p>未)"),
                                 reply(kCompileCall, R"(<think>先列出要点……)")}),
       "No JSON object found in LLM response(响应疑似被 max_tokens 截断:think 块未闭合,未产出 JSON)", 2},
      {"an HTML page with a script", Json::array({reply(kCompileCall, scriptPage), reply(kCompileCall, scriptPage)}),
       "No JSON object found in LLM response\nLLM raw response (first 500 chars):\n" + scriptPage, 2},
      {"wrong shape twice", Json::array({reply(kCompileCall, R"({"title":"","pageTypes":[],"body_html":1})"),
                                         reply(kCompileCall, R"({"title":"T","pageTypes":["concept"],"relatedTopics":["x"],"body_html":"b"})")}),
       "LLM response failed schema validation: relatedTopics.0: ", 2},
      {"provider unreachable", Json::array({failure(kCompileCall, 502, "无法连接到 provider: Connection refused")}),
       "LLM chat 请求失败： [502] 无法连接到 provider: Connection refused", 1},
      {"key refused", Json::array({failure(kCompileCall, 403, "provider 返回 401(API Key 无效或无权限): no")}),
       "LLM chat 请求失败： [403] provider 返回 401(API Key 无效或无权限): no", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Json replies = c.compileReplies;
    // The decision reply is added after the compile replies. Replies are matched by call text, so
    // the decision is answered whichever call comes first.
    replies.push_back(reply(kDecisionCall, kCreate));
    queue(replies);
    const std::string message = ingestFailure();
    EXPECT_EQ(message.rfind(c.messageStart, 0), 0u) << message;
    EXPECT_EQ(callsTo(kCompileCall).size(), c.compileCalls);
    // A failed compile never goes on to the relation analysis.
    EXPECT_TRUE(callsTo(kRelationCall).empty());
    expectLibraryUntouched();
  }
}

TEST_F(IngestOverService, AServiceThatIsGoneFailsTheCompileAtOnce) {
  // With the service stopped, the compile fails on connecting. The message names the service's URL
  // and the library stays as it was.
  f_->service().stop();
  const std::string message = ingestFailure();
  EXPECT_EQ(message.rfind("LLM chat 请求失败： 无法连接到服务（" + f_->service().url() + "）", 0), 0u) << message;
  expectLibraryUntouched();
}

TEST_F(IngestOverService, MergeIntoTheNamedPageLeavesNoStrayPage) {
  // "append" with an existing target raises the merge question. The answer is Merge, so the new
  // page is made, merged into p-rust and moved to the bin. That leaves one live page, one trashed
  // page and one mergedFrom entry holding the material's key point.
  queue(Json::array({reply(kDecisionCall, R"({"action":"append","targetPageId":"p-rust","reason":"所有权的子话题"})"),
                     reply(kCompileCall, kValidCompile), reply(kRelationCall, R"({"relations":[]})")}));
  std::optional<MergeQuestion> asked;
  hooks_.askMerge = [&asked](const MergeQuestion& q) {
    asked = q;
    return MergeAnswer::Merge;
  };
  const IngestResult result = ingest();
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->targetTitle, "Rust 所有权");
  EXPECT_EQ(asked->reason, "所有权的子话题");
  EXPECT_EQ(result.outcome, "merged");
  EXPECT_EQ(result.openSlug, rustSlug_);
  const Json target = *store::readPageById(ctx(), "p-rust");
  ASSERT_EQ(store::PageRecordView(target).mergedFrom().size(), 1u);
  EXPECT_EQ(store::PageRecordView(target).mergedFrom()[0]["keyPoints"], Json::array({"借用检查器的三条规则"}));
  const std::string library = ctx().location.getActiveLibraryPath();
  EXPECT_EQ(testing::countFiles(ctx(), library + "/pages"), 1);
  EXPECT_EQ(testing::countFiles(ctx(), library + "/trash"), 1);
  EXPECT_TRUE(ctx().kv.keysWithPrefix(kPendingMergePrefix).empty());
}

}  // namespace
}  // namespace tessaron::llm
