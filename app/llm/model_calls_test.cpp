// The three model calls of the ingest: the compile with its one retry, the decision's
// fallbacks and the relation analysis.
#include <gtest/gtest.h>

#include "app/core/command_error.h"
#include "app/llm/fake_service.h"
#include "app/llm/ingest_decision.h"
#include "app/llm/relation_analysis.h"
#include "app/llm/wiki_compile.h"
#include "app/store/test_support.h"

namespace tessaron::llm {
namespace {

using testing::Answer;
using testing::FakeService;
using testing::PromptKind;

// Gives each test a store fixture with the fake service installed. `compileFailure` runs a compile
// that must throw WikiLlmError and returns its message, recording a failure if nothing is thrown.
class ModelCalls : public ::testing::Test {
 protected:
  ModelCalls() { f_.ctx().service = &service_; }
  std::string compileFailure() {
    try {
      callLlmForWiki(f_.ctx(), {"wiki_ingest", {"标题", "<p>x</p>", "", "", {}, {}}});
    } catch (const core::CommandError& e) {
      EXPECT_EQ(e.name(), "WikiLlmError");
      return e.what();
    }
    ADD_FAILURE() << "no failure";
    return {};
  }
  store::testing::StoreFixture f_;
  FakeService service_;
};

// Only the first, invalid reply is queued ("Concept" is not lower case); the page returned comes
// from the second call.
TEST_F(ModelCalls, CompileRetriesOnceWithTheFailingFields) {
  service_.queue(PromptKind::Compile, Answer::text(R"({"title":"T","pageTypes":["Concept"],"body_html":"b"})"));
  std::vector<std::string> stages;
  const Json page = callLlmForWiki(f_.ctx(), {"wiki_edit", {"标题", "<p>x</p>", "id", "slug", {}, {}}},
                                   [&](const std::string& s) { stages.push_back(s); });
  EXPECT_EQ(page["title"], "Rust 所有权");
  // Each attempt reports both stages, so two attempts give four entries.
  EXPECT_EQ(stages, (std::vector<std::string>{"sending", "compiling", "sending", "compiling"}));
  const auto calls = service_.requests(PromptKind::Compile);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(FakeService::message(calls[0], 0), wikiSystemPrompt());
  const std::string retry = FakeService::message(calls[1], 0);
  // The retry's system message keeps the original prompt as its prefix and appends a hint listing
  // each failing field path.
  EXPECT_EQ(retry.rfind(wikiSystemPrompt(), 0), 0u);
  EXPECT_NE(retry.find("## ⚠️ PREVIOUS ATTEMPT FAILED VALIDATION (2026-06-29 retry hint)"), std::string::npos);
  EXPECT_NE(retry.find("\n- pageTypes.0: \"Concept\" is not an allowed page type"), std::string::npos) << retry;
  const Json body = *calls[1].json;
  EXPECT_EQ(body["temperature"], 0.3);
  EXPECT_EQ(body["maxTokens"], 16000);
  EXPECT_EQ(body["endpoint"], "wiki_edit");
}

TEST_F(ModelCalls, CompileFailuresAndTheirMessages) {
  // Two invalid replies: the second one's message is the result.
  service_.queue(PromptKind::Compile, Answer::text(R"({"title":"T","pageTypes":["Concept"],"body_html":"b"})"));
  service_.queue(PromptKind::Compile, Answer::text(R"({"title":"T","pageTypes":["a","b","c","d"],"body_html":"b"})"));
  // The second reply's errors are joined with "; ": the count limit first, then each value by
  // index.
  EXPECT_EQ(compileFailure(), "LLM response failed schema validation: pageTypes: allows at most 3 values, got 4; "
                              "pageTypes.0: \"a\" is not an allowed page type (exact lower case); pageTypes.1: \"b\" is not "
                              "an allowed page type (exact lower case); pageTypes.2: \"c\" is not an allowed page type "
                              "(exact lower case); pageTypes.3: \"d\" is not an allowed page type (exact lower case)");
  EXPECT_EQ(service_.requests(PromptKind::Compile).size(), 2u);

  // A failed call ends at once: no second attempt.
  service_.queue(PromptKind::Compile, Answer::httpError(504, "LLM provider timeout: 300 s"));
  EXPECT_EQ(compileFailure(), "LLM chat 请求失败： [504] LLM provider timeout: 300 s");
  EXPECT_EQ(service_.requests(PromptKind::Compile).size(), 3u);
  service_.queue(PromptKind::Compile, Answer::networkDown());
  EXPECT_EQ(compileFailure(), "LLM chat 请求失败： 无法连接到服务，请检查网络");
  EXPECT_EQ(service_.requests(PromptKind::Compile).size(), 4u);

  // Garbage, then cut-off JSON: both attempts are used, the last message wins.
  service_.queue(PromptKind::Compile, Answer::text("<html><script>alert(1)</script></html>"));
  service_.queue(PromptKind::Compile, Answer::text(R"({"title":"T","pageTypes":["concept","news"],"body_html":"<p>cut)"));
  EXPECT_EQ(compileFailure(), "No JSON object found in LLM response\nLLM raw response (first 500 chars):\n"
                              "{\"title\":\"T\",\"pageTypes\":[\"concept\",\"news\"],\"body_html\":\"<p>cut");
}

// Every failure falls back to "create", with a reason telling the kinds apart. No JSON and
// unparsable JSON share one reason; a wrong action, a missing or empty target and a target outside
// the candidates each get their own.
TEST_F(ModelCalls, DecisionFallsBackToCreate) {
  const std::vector<DecisionCandidate> pages{{"p1", "Rust", "rust", "内容"}};
  struct Case {
    const char* name;
    Answer answer;
    std::string reason;
  };
  const Case cases[] = {
      {"call fails", Answer::httpError(502, "无法连接到 provider: refused"),
       "LLM 决策失败： 无法连接到 provider: refused,降级为创建新页"},
      {"no json", Answer::text("我觉得应该合并。"), "LLM 决策响应解析失败，降级为创建新页"},
      {"unparsable", Answer::text("```json\n{action: merge}\n```"), "LLM 决策响应解析失败，降级为创建新页"},
      {"wrong shape", Answer::text(R"({"action":"replace","reason":"x"})"), "LLM 决策响应无法解析，降级为创建新页"},
      {"merge without target", Answer::text(R"({"action":"merge","targetPageId":null,"reason":"x"})"),
       "merge/append 缺 targetPageId,降级"},
      {"append with empty target", Answer::text(R"({"action":"append","targetPageId":"","reason":"x"})"),
       "merge/append 缺 targetPageId,降级"},
      {"target not listed", Answer::text(R"({"action":"merge","targetPageId":"p9","reason":"x"})"),
       "merge/append targetPageId 不在候选，降级"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_.queue(PromptKind::Decision, c.answer);
    const Json d = decideIngestAction(f_.ctx(), {"新", "内容", pages});
    EXPECT_EQ(d.dump(), Json({{"action", "create"}, {"reason", c.reason}}).dump());
  }
  // Prose before the object is accepted, and the result keeps just action, target and reason.
  service_.queue(PromptKind::Decision, Answer::text(R"(好的 {"action":"append","targetPageId":"p1","reason":"子话题"})"));
  std::vector<std::string> stages;
  EXPECT_EQ(decideIngestAction(f_.ctx(), {"新", "内容", pages}, [&](const std::string& s) { stages.push_back(s); }).dump(),
            R"({"action":"append","targetPageId":"p1","reason":"子话题"})");
  EXPECT_EQ(stages, (std::vector<std::string>{"sending-decision", "compiling-decision"}));
  const Json body = *service_.requests(PromptKind::Decision).back().json;
  EXPECT_EQ(body["temperature"], 0.2);
  EXPECT_EQ(body["maxTokens"], 8000);
  EXPECT_EQ(body["endpoint"], "wiki_ingest");
}

TEST_F(ModelCalls, RelationAnalysisYieldsNothingOnAnyFailure) {
  const RelationSubject page{"新页", {"concept"}, {}, "", {"要点"}};
  const std::vector<RelationCandidate> candidates{{"a", "A", {}, "p"}};
  // A failed call, a reply without JSON and a confidence of 2 all yield an empty list instead of
  // an error.
  for (const Answer& bad : {Answer::httpError(500, "x"), Answer::text("none"),
                            Answer::text(R"({"relations":[{"slug":"a","relationType":"related","confidence":2}]})")}) {
    service_.queue(PromptKind::Relations, bad);
    EXPECT_EQ(analyzeRelationsWithExisting(f_.ctx(), page, candidates), Json::array());
  }
  service_.queue(PromptKind::Relations,
                 Answer::text(R"({"relations":[{"slug":"a","relationType":"builds_on","confidence":0.8,"reason":"同一主体"}]})"));
  EXPECT_EQ(analyzeRelationsWithExisting(f_.ctx(), page, candidates).dump(),
            R"([{"slug":"a","relationType":"builds_on","confidence":0.8,"reason":"同一主体"}])");
}

// Builds a candidate page summary. `createdAt` defaults to long before the subject, and group and
// source default to null, so only `updatedAt` varies unless set.
Json summary(int i, const std::string& updatedAt, const std::string& createdAt = "2020-01-01T00:00:00.000Z",
             const Json& groupId = nullptr, const Json& sourceUrl = nullptr) {
  return Json{{"id", "id" + std::to_string(i)}, {"slug", "s" + std::to_string(i)}, {"title", "T" + std::to_string(i)},
              {"pageTypes", Json::array({"note"})}, {"tags", Json::array()}, {"preview", "p"}, {"summary", nullptr},
              {"groupId", groupId}, {"sourceUrl", sourceUrl}, {"createdAt", createdAt}, {"updatedAt", updatedAt},
              {"version", 1}};
}

std::vector<std::string> slugs(const Json& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s["slug"].get<std::string>());
  return out;
}

TEST(PrefilterRelationCandidates, OrderAndLimit) {
  Json candidates = Json::array();
  candidates.push_back(summary(0, "2026-01-05T00:00:00.000Z"));
  candidates.push_back(summary(1, "2026-01-09T00:00:00.000Z"));
  candidates.push_back(summary(2, "2026-01-01T00:00:00.000Z", "2026-03-10T00:00:00.000Z"));  // 9 days after
  candidates.push_back(summary(3, "2026-01-02T00:00:00.000Z", "2020-01-01T00:00:00.000Z", "g1"));
  candidates.push_back(summary(4, "2026-01-03T00:00:00.000Z", "2020-01-01T00:00:00.000Z", nullptr,
                               "https://www.Example.org/x"));
  candidates.push_back(summary(5, "2026-01-08T00:00:00.000Z", "2026-02-14T23:59:59.000Z"));  // 14 days + 1 s before
  candidates.push_back(summary(6, "2026-01-07T00:00:00.000Z", "2026-02-15T00:00:00.000Z"));  // exactly 14 days before
  const PrefilterSubject page{"http://example.org:8080/other", "g1", "2026-03-01T00:00:00.000Z"};
  EXPECT_EQ(slugs(prefilterRelationCandidates(page, candidates, 50)),
            (std::vector<std::string>{"s4", "s3", "s2", "s6", "s1", "s5", "s0"}));
  // The limit cuts the ranked list, keeping its head.
  EXPECT_EQ(slugs(prefilterRelationCandidates(page, candidates, 3)), (std::vector<std::string>{"s4", "s3", "s2"}));
  // Without a source, group or time only recency counts.
  EXPECT_EQ(slugs(prefilterRelationCandidates({}, candidates, 2)), (std::vector<std::string>{"s1", "s5"}));
  EXPECT_EQ(sourceHost("https://WWW.a.b/c"), "a.b");
  EXPECT_EQ(sourceHost("not a url"), "");
  EXPECT_EQ(sourceHost("ftp://a.b/"), "");
}

TEST_F(ModelCalls, ProposeRelationsNarrowsCandidatesAbove80) {
  // 80 candidates go to the model unchanged, while 81 are narrowed to 50. The numbered "[n] slug="
  // lines show the count: the last expected number is present and the next one absent.
  for (int count : {80, 81}) {
    SCOPED_TRACE(count);
    Json candidates = Json::array();
    for (int i = 0; i < count; ++i) candidates.push_back(summary(i, "2026-01-01T00:00:00.000Z"));
    const Json page{{"id", "new"}, {"title", "新页"}, {"pageTypes", {"concept"}}, {"tags", Json::array()},
                    {"content", {{"text", "第一行"}}}, {"createdAt", "2026-03-01T00:00:00.000Z"}};
    proposeRelations(f_.ctx(), page, candidates, {});
    const std::string prompt = FakeService::message(service_.requests(PromptKind::Relations).back(), 1);
    const int expected = count == 81 ? 50 : 80;
    EXPECT_NE(prompt.find("[" + std::to_string(expected) + "] slug="), std::string::npos);
    EXPECT_EQ(prompt.find("[" + std::to_string(expected + 1) + "] slug="), std::string::npos);
    // The page's content text becomes the "Key Points" list.
    EXPECT_NE(prompt.find("Key Points:\n- 第一行\n"), std::string::npos);
  }
}

TEST_F(ModelCalls, ProposeRelationsSkipsTheModelOnTwoStrongLinks) {
  // Two wikilink matches scoring 100 and 80 are enough to skip the model.
  const std::vector<content::WikilinkMatch> matches{{"Rust", "id1", "rust", "Rust", 100}, {"借用", "id2", "jie-yong", "借用检查", 80}};
  std::vector<std::string> steps;
  ProposeCallbacks callbacks;
  callbacks.onStepsChange = [&](const std::vector<std::string>& s) { steps = s; };
  const Json page{{"id", "new"}, {"title", "新页"}, {"content", {{"text", "[[Rust]] [[借用]]"}}}};
  EXPECT_EQ(proposeRelations(f_.ctx(), page, Json::array({summary(1, "x")}), matches, callbacks), Json::array());
  // The step list still runs through to "saving" even though no relation request is sent.
  EXPECT_EQ(steps, (std::vector<std::string>{"sending-parallel", "compiling-parallel", "saving"}));
  EXPECT_TRUE(service_.requests(PromptKind::Relations).empty());
}

}  // namespace
}  // namespace tessaron::llm
