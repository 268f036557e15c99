// The ingest of new material: both model calls at once, the merge question, the create
// and merge paths, relations, and nothing stored on failure.
#include <gtest/gtest.h>

#include <atomic>

#include "app/core/command_error.h"
#include "app/fs/key_value_store.h"
#include "app/llm/fake_service.h"
#include "app/llm/ingest_pipeline.h"
#include "app/llm/ingest_test_support.h"
#include "app/llm/merge_journal.h"
#include "app/store/manifest.h"
#include "app/store/page_files.h"
#include "app/store/relation_views.h"
#include "app/store/test_support.h"
#include "app/store/trash.h"

namespace tessaron::llm {
namespace {

using testing::Answer;
using testing::FakeService;
using testing::PromptKind;

// Each test gets a store holding two pages, p-rust and p-go, with the fake service set in the
// context. The hooks record every stage name and step list under one mutex, because onStage may be
// called from both model calls at once.
class Ingest : public ::testing::Test {
 protected:
  Ingest() {
    f_.ctx().service = &service_;
    testing::addPage(f_.ctx(), "p-rust", "Rust 所有权", "所有权与借用检查器的规则");
    // The clock moves between the two pages so that they do not share a timestamp.
    f_.clock().advance(1000);
    testing::addPage(f_.ctx(), "p-go", "Go 调度器", "GMP 模型");
    // With a zero delay the compile request goes out at once. CompileStartsAfterTheDelay sets its
    // own delay.
    hooks_.compileDelay = std::chrono::milliseconds(0);
    hooks_.onStage = [this](const std::string& s) {
      std::lock_guard lock(mutex_);
      stages_.push_back(s);
    };
    hooks_.onSteps = [this](const std::vector<std::string>& s) {
      std::lock_guard lock(mutex_);
      steps_.push_back(s);
    };
  }
  // Wraps the text in one paragraph, both as HTML and as a one-line document. The page id is left
  // empty, so the pipeline makes a random one.
  IngestResult run(const std::string& title, const std::string& text) {
    return ingestMaterial(f_.ctx(), {title, "<p>" + text + "</p>", testing::documentOf(text), ""}, hooks_);
  }
  // Returns the message of whatever the ingest throws. An ingest that returns normally is recorded
  // as a test failure and yields an empty string.
  std::string failureOf(const std::string& title, const std::string& text) {
    try {
      run(title, text);
    } catch (const std::exception& e) {
      return e.what();
    }
    ADD_FAILURE() << "no failure";
    return {};
  }
  Json manifest() { return store::loadManifest(f_.ctx(), f_.library()); }
  int livePages() { return testing::countFiles(f_.ctx(), f_.pagesDir()); }
  int trashPages() { return testing::countFiles(f_.ctx(), f_.trashDir()); }

  store::testing::StoreFixture f_;
  FakeService service_;
  IngestHooks hooks_;
  std::mutex mutex_;
  std::vector<std::string> stages_;
  std::vector<std::vector<std::string>> steps_;
};

TEST_F(Ingest, CreatesThePageWithTheUsersBodyAndTheModelsMetadata) {
  // The decision answers only once the compile request has arrived: the two run at once.
  std::atomic<bool> overlapped{false};
  // The decision reply is held back until a compile request arrives, waiting up to ten seconds. If
  // the pipeline only started the compile after the decision, this wait would time out and
  // `overlapped` would stay false.
  Answer decision = Answer::text(R"({"action":"create","reason":"新主题"})");
  decision.before = [&] { overlapped = service_.waitForRequest(PromptKind::Compile, std::chrono::seconds(10)); };
  service_.queue(PromptKind::Decision, decision);
  // There are two proposals. The slug of an existing page becomes a stored relation to p-rust.
  // "missing-page" matches no page and ends up among the unresolved relations.
  service_.queue(PromptKind::Relations,
                 Answer::text(R"({"relations":[{"slug":"rust-所有权","relationType":"builds_on","confidence":0.8,"reason":"同一主题"},)"
                              R"({"slug":"missing-page","relationType":"related","confidence":0.6,"reason":"x"}]})"));
  // The spaces around the title check that it is trimmed before use.
  const IngestResult result = run("  借用检查  ", "借用检查器在编译期检查引用");
  EXPECT_TRUE(overlapped) << "the compile waited for the decision";
  EXPECT_EQ(result.outcome, "created");
  const store::PageRecordView page(result.page);
  EXPECT_EQ(page.title(), "借用检查");
  EXPECT_EQ(page.contentText(), "借用检查器在编译期检查引用");
  EXPECT_EQ(page.pageTypes(), Json::array({"concept", "tutorial"}));
  EXPECT_EQ(page.tags(), Json::array({"Rust", "所有权"}));
  EXPECT_EQ(result.openSlug, page.slug());
  // Three pages: the two from the fixture plus the one just created.
  EXPECT_EQ(manifest()["pageCount"], 3);

  const Json saved = *store::readPageById(f_.ctx(), page.id());
  const Json& relations = store::PageRecordView(saved).outgoingRelations();
  ASSERT_EQ(relations.size(), 1u);
  EXPECT_EQ(relations[0]["targetId"], "p-rust");
  EXPECT_EQ(relations[0]["source"], "llm");
  EXPECT_EQ(store::PageRecordView(saved).unresolvedRelations().size(), 1u);

  // What the model was asked.
  const auto decisions = service_.requests(PromptKind::Decision);
  ASSERT_EQ(decisions.size(), 1u);
  // Reads the message at index 1 of the recorded decision request.
  const std::string decisionPrompt = FakeService::message(decisions[0], 1);
  // The decision prompt carries the trimmed title and the raw HTML as the summary. It then lists
  // each existing page with its id, title, slug and content.
  EXPECT_NE(decisionPrompt.find("标题:借用检查\n内容摘要:<p>借用检查器在编译期检查引用</p>"), std::string::npos);
  EXPECT_NE(decisionPrompt.find("[p-rust] Rust 所有权\nslug: rust-所有权\ncontent: 所有权与借用检查器的规则"),
            std::string::npos) << decisionPrompt;
  const std::string relationPrompt = FakeService::message(service_.requests(PromptKind::Relations)[0], 1);
  // The page titled "Go 调度器" is offered to the relation analysis under its slug "go-调度器".
  EXPECT_NE(relationPrompt.find("slug=\"go-调度器\""), std::string::npos);
  EXPECT_NE(relationPrompt.find("Key Points:\n- 借用检查器在编译期检查引用\n"), std::string::npos);

  EXPECT_EQ(steps_.front(), fullIngestSteps());
  EXPECT_EQ(stages_.back(), "saving");
  EXPECT_EQ(stages_[stages_.size() - 2], "analyzing-relations");
  // Every stage before the last two is one of the parallel stages, in any order, since the two
  // concurrent calls each report as they go.
  for (std::size_t i = 0; i + 2 < stages_.size(); ++i)
    EXPECT_TRUE(stages_[i] == "sending-parallel" || stages_[i] == "compiling-parallel") << stages_[i];
}

// With a 150 ms delay, the compile request must be recorded after the decision request and at
// least 150 ms after the test began.
TEST_F(Ingest, CompileStartsAfterTheDelay) {
  hooks_.compileDelay = std::chrono::milliseconds(150);
  const auto started = std::chrono::steady_clock::now();
  run("标题", "内容");
  const auto decision = service_.requests(PromptKind::Decision).at(0).at;
  const auto compile = service_.requests(PromptKind::Compile).at(0).at;
  EXPECT_LT(decision, compile);
  EXPECT_GE(compile - started, std::chrono::milliseconds(150));
}

TEST_F(Ingest, TwoExactLinksSkipTheRelationCall) {
  // Both links name existing titles exactly. This skips the model's relation call, switches to the
  // short step list, and stores each link as a "related" relation with confidence 0.92.
  const IngestResult result = run("新页", "参见 [[Rust 所有权]] 和 [[Go 调度器]]");
  EXPECT_TRUE(service_.requests(PromptKind::Relations).empty());
  EXPECT_EQ(steps_.back(), shortIngestSteps());
  const Json saved = *store::readPageById(f_.ctx(), store::PageRecordView(result.page).id());
  const Json& relations = store::PageRecordView(saved).outgoingRelations();
  ASSERT_EQ(relations.size(), 2u);
  for (const auto& r : relations) {
    EXPECT_EQ(r["confidence"], 0.92);
    EXPECT_EQ(r["relationType"], "related");
  }
}

TEST_F(Ingest, MergeAndAppendAskFirstThenMerge) {
  // Runs once for "merge" and once for "append". Each pass queues its own decision and resets what
  // `asked` captures, so both actions must raise the question and merge the same way.
  for (const char* action : {"merge", "append"}) {
    SCOPED_TRACE(action);
    service_.queue(PromptKind::Decision,
                   Answer::text(std::string(R"({"action":")") + action + R"(","targetPageId":"p-rust","reason":"同一主题"})"));
    std::optional<MergeQuestion> asked;
    hooks_.askMerge = [&](const MergeQuestion& q) {
      asked = q;
      return MergeAnswer::Merge;
    };
    const Json before = manifest();
    const IngestResult result = run("所有权补充", "move 语义会转移所有权");
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->targetPageId, "p-rust");
    EXPECT_EQ(asked->targetTitle, "Rust 所有权");
    EXPECT_EQ(asked->reason, "同一主题");
    EXPECT_EQ(result.outcome, "merged");
    EXPECT_EQ(result.openSlug, "rust-所有权");
    const std::string newId = store::PageRecordView(result.page).id();
    // The page made for the merge is no longer live. It sits in the trash with mergedInto naming
    // p-rust, while the target's newest mergedFrom entry names the new id, the reason and the
    // material's key point.
    EXPECT_FALSE(store::readPageById(f_.ctx(), newId));
    const Json trashed = *store::readPageFile(f_.ctx(), f_.trashDir(), newId);
    EXPECT_EQ(store::PageRecordView(trashed).mergedInto()[0]["sourceId"], "p-rust");
    const Json target = *store::readPageById(f_.ctx(), "p-rust");
    const Json& from = store::PageRecordView(target).mergedFrom().back();
    EXPECT_EQ(from["sourceId"], newId);
    EXPECT_EQ(from["reason"], "同一主题");
    EXPECT_EQ(from["keyPoints"], Json::array({"move 语义会转移所有权"}));
    // One page was made and then moved to the bin, so the live count is unchanged and the trash
    // count rises by one.
    EXPECT_EQ(manifest()["pageCount"], before["pageCount"]);
    EXPECT_EQ(manifest()["trashCount"], before["trashCount"].get<int>() + 1);
    EXPECT_EQ(steps_.back(), mergeSteps());
    // No pending-merge key is left in the key-value store once the merge has finished.
    EXPECT_TRUE(f_.ctx().kv.keysWithPrefix(kPendingMergePrefix).empty());
    // The relation analysis left the target out.
    const std::string prompt = FakeService::message(service_.requests(PromptKind::Relations).back(), 1);
    // The merge target is left out of the pages offered to the relation analysis.
    EXPECT_EQ(prompt.find("rust-所有权"), std::string::npos);
  }
}

TEST_F(Ingest, AbortStoresNothingAndDecliningCreates) {
  // setDefault lets the same merge decision answer both ingests in this test.
  service_.setDefault(PromptKind::Decision, Answer::text(R"({"action":"merge","targetPageId":"p-go","reason":"r"})"));
  hooks_.askMerge = [](const MergeQuestion&) { return MergeAnswer::Abort; };
  const Json before = manifest();
  const IngestResult aborted = run("Go", "调度");
  EXPECT_EQ(aborted.outcome, "aborted");
  EXPECT_TRUE(aborted.page.is_null());
  EXPECT_EQ(livePages(), 2);
  // An abort leaves the manifest identical and never asks for relations.
  EXPECT_EQ(manifest(), before);
  EXPECT_TRUE(service_.requests(PromptKind::Relations).empty());

  hooks_.askMerge = [](const MergeQuestion&) { return MergeAnswer::Create; };
  service_.queue(PromptKind::Relations,
                 Answer::text(R"({"relations":[{"slug":"go-调度器","relationType":"related","confidence":0.7,"reason":"同一主体"}]})"));
  // Declining the merge creates the page. The proposal naming go-调度器 is stored as an outgoing
  // relation of p-go whose target is the new page.
  const IngestResult created = run("Go 调度细节", "调度");
  EXPECT_EQ(created.outcome, "created");
  EXPECT_EQ(livePages(), 3);
  const Json go = *store::readPageById(f_.ctx(), "p-go");
  EXPECT_EQ(store::PageRecordView(go).outgoingRelations().at(0)["targetId"], store::PageRecordView(created.page).id());
}

TEST_F(Ingest, FailuresStoreNothing) {
  const Json before = manifest();
  struct Case {
    const char* name;
    std::vector<Answer> compile;
    std::string messageStart;
  };
  const Case cases[] = {
      {"garbage twice", {Answer::text("I cannot help"), Answer::text("still no")}, "No JSON object found in LLM response"},
      {"html with a script", {Answer::text("<script>alert(1)</script>"), Answer::text("<script>x</script>")},
       "No JSON object found in LLM response\nLLM raw response (first 500 chars):\n<script>x</script>"},
      {"truncated json", {Answer::text(R"({"title":"a","pageTypes":["concept","news"],"body_html":"<p>)"),
                          Answer::text(R"({"title":"a","pageTypes":["concept")")},
       "No JSON object found in LLM response"},
      {"slow model ends in a timeout", {Answer::httpError(504, "LLM provider timeout: 300 s")},
       "LLM chat 请求失败： [504] LLM provider timeout: 300 s"},
      {"service unreachable", {Answer::networkDown()}, "LLM chat 请求失败： 无法连接到服务，请检查网络"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case queues one or two compile answers. Two unusable replies cover the first attempt
    // and its retry; a transport failure needs only one.
    for (const auto& a : c.compile) service_.queue(PromptKind::Compile, a);
    const std::string message = failureOf("标题", "内容");
    // `rfind(prefix, 0)` returns 0 only when the message starts with the prefix.
    EXPECT_EQ(message.rfind(c.messageStart, 0), 0u) << message;
    EXPECT_EQ(livePages(), 2);
    EXPECT_EQ(trashPages(), 0);
    EXPECT_EQ(manifest(), before);
  }
  // A title of only spaces is blank after trimming and is rejected with this message.
  EXPECT_EQ(failureOf("  ", "内容"), "标题不能为空");
  // None of the failing ingests reached the relation analysis.
  EXPECT_TRUE(service_.requests(PromptKind::Relations).empty());
}

TEST_F(Ingest, AFailedMergeRemovesThePageMadeForIt) {
  service_.queue(PromptKind::Decision, Answer::text(R"({"action":"merge","targetPageId":"p-go","reason":"r"})"));
  hooks_.askMerge = [](const MergeQuestion&) { return MergeAnswer::Merge; };
  // The target disappears after the page was made and before the merge.
  hooks_.afterMergePageCreated = [&](const std::string&) {
    store::softDeletePage(f_.ctx(), *store::readPageById(f_.ctx(), "p-go"));
  };
  EXPECT_EQ(failureOf("Go 补充", "调度"), "Target page not found: p-go");
  EXPECT_EQ(livePages(), 1);  // p-rust; p-go is in the bin, the new page nowhere
  EXPECT_EQ(trashPages(), 1);
  // The failed merge also leaves no pending-merge key behind.
  EXPECT_TRUE(f_.ctx().kv.keysWithPrefix(kPendingMergePrefix).empty());
  const Json m = manifest();
  // The counts: p-rust is the only live page, and p-go is the only page in the bin.
  EXPECT_EQ(m["pageCount"], 1);
  EXPECT_EQ(m["trashCount"], 1);
}

}  // namespace
}  // namespace tessaron::llm
