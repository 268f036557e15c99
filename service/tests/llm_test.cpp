/*
 * Drives the service's LLM endpoints end to end through ServiceFixture: offline compile, decision,
 * relation and review replies, request validation, the catalog and connection test, the scripted
 * provider's reply queue, the wiki query stages, and an "openai"-type provider backed by an
 * in-process httplib server. LlmTest registers one user in SetUp, and every chat goes through a
 * helper that builds a system-plus-user message body. chatJson then parses the reply's "content"
 * string as JSON. OpenAiProviderTest starts its fake server inside configure, so the provider URLs
 * can carry the bound port, and stops it in TearDown before the base fixture tears down. The last
 * test builds a Server directly and captures std::cerr to inspect the request log.
 */
#include <sodium.h>

#include <chrono>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

#include "prompt_fixtures.hpp"
#include "service_fixture.hpp"

namespace tessaron::service::testing {
namespace {

// The client's acceptance rules for a compile reply; returns the problems found.
std::vector<std::string> compiledPageProblems(const Json& j) {
  // The thirteen page types a compile reply may use; any other string in pageTypes counts as a
  // problem.
  static const std::set<std::string> types{"concept", "entity", "comparison", "overview", "tutorial",
                                           "case-study", "analysis", "regulation", "news", "methodology",
                                           "opinion", "note", "quote"};
  // Problems accumulate, so one reply can report several; an empty vector means the client would
  // accept the page.
  std::vector<std::string> p;
  // A non-object root returns at once, because every later check indexes into members.
  if (!j.is_object()) return {"(root) not an object"};
  // title must be present, a string and non-empty; each failure mode adds the same single "title"
  // entry.
  if (!j.contains("title") || !j["title"].is_string() || j["title"].get<std::string>().empty()) p.push_back("title");
  if (!j.contains("body_html") || !j["body_html"].is_string()) p.push_back("body_html");
  // pageTypes must be an array of 1 to 3 entries. Its entries are only inspected when that holds,
  // so a wrong-sized array gives one "pageTypes" problem, not one per item.
  if (!j.contains("pageTypes") || !j["pageTypes"].is_array() || j["pageTypes"].empty() || j["pageTypes"].size() > 3) {
    p.push_back("pageTypes");
  } else {
    for (const auto& t : j["pageTypes"]) {
      // Each entry that is not a string, or not in the allowed set, adds its own "pageTypes.n".
      // Two bad entries therefore give two problems.
      if (!t.is_string() || !types.count(t.get<std::string>())) p.push_back("pageTypes.n");
    }
  }
  // tags is optional; when present, each non-string element adds "tags.n".
  if (j.contains("tags")) {
    for (const auto& t : j["tags"]) {
      if (!t.is_string()) p.push_back("tags.n");
    }
  }
  // relatedTopics is optional; each element must be an object carrying string slug and string
  // title.
  if (j.contains("relatedTopics")) {
    for (const auto& t : j["relatedTopics"]) {
      if (!t.is_object() || !t.contains("slug") || !t["slug"].is_string() || !t.contains("title") || !t["title"].is_string()) {
        p.push_back("relatedTopics.n");
      }
    }
  }
  // summary may be absent, but when present it must be a string.
  if (j.contains("summary") && !j["summary"].is_string()) p.push_back("summary");
  return p;
}

// Fixture for the chat tests: one registered user per test, plus helpers that post to
// /api/llm/chat with that user's token.
class LlmTest : public ServiceFixture {
 protected:
  // The base SetUp must run first, so the service is up before registerUser posts to it.
  void SetUp() override {
    ServiceFixture::SetUp();
    // Only the access token is kept; every LlmTest request authenticates with it.
    token_ = registerUser("llm@example.org").access;
  }
  // mode is taken by value and becomes the base of the body, so byok callers pass provider and key
  // fields that survive next to the added messages, temperature, maxTokens and endpoint.
  Reply chat(const std::string& system, const std::string& user, Json mode = {{"mode", "platform"}}) {
    Json body = std::move(mode);
    body["messages"] = Json::array({{{"role", "system"}, {"content", system}}, {{"role", "user"}, {"content", user}}});
    body["temperature"] = 0.3;
    body["maxTokens"] = 16000;
    body["endpoint"] = "wiki_ingest";
    return post("/api/llm/chat", body, token_);
  }
  // Offline replies carry the page as a JSON string inside "content". Parsing it twice here lets
  // each test read fields directly.
  Json chatJson(const std::string& system, const std::string& user) {
    const Reply r = chat(system, user);
    EXPECT_EQ(r.status, 200) << r.body;
    // Parsing with exceptions off turns malformed content into a discarded value. The next EXPECT
    // then reports it with the raw body instead of the test aborting on a throw.
    const Json content = Json::parse(r.json.value("content", std::string()), nullptr, false);
    EXPECT_FALSE(content.is_discarded()) << r.body;
    return content;
  }
  std::string token_;
};

// A compile of mixed material should keep the given title, choose two types and 1 to 3 tags
// including WAL, and use the first sentence as the summary. It should also drop active HTML and
// turn the [[SQLite]] anchor into a related topic.
TEST_F(LlmTest, OfflineCompileAnswersWithAValidPageBuiltFromTheMaterial) {
  // The material ends with a script element, an onclick attribute and a javascript: link; all
  // three must be absent from body_html while the ordinary paragraphs survive.
  const std::string html =
      "<h2>背景</h2><p>SQLite 的 WAL 模式让读者和写者可以并发工作。WAL 模式下写入先追加到日志文件。</p>"
      "<p>检查点把 WAL 日志合并回主数据库文件,[[SQLite]] 默认在日志达到 1000 页时触发检查点。</p>"
      "<script>alert(1)</script><p onclick=\"x()\">WAL 模式不适合网络文件系统。</p><a href=\"javascript:evil()\">链接</a>";
  const Json page = chatJson(kCompileSystem, compileUser("SQLite WAL 模式笔记", html));
  EXPECT_TRUE(compiledPageProblems(page).empty()) << page.dump();
  EXPECT_EQ(page["title"], "SQLite WAL 模式笔记");
  EXPECT_EQ(page["pageTypes"].size(), 2u);
  EXPECT_GE(page["tags"].size(), 1u);
  EXPECT_LE(page["tags"].size(), 3u);
  EXPECT_NE(page["tags"].dump().find("WAL"), std::string::npos) << page["tags"];
  // The summary is the first sentence of the first paragraph, with the leading heading skipped.
  EXPECT_EQ(page["summary"], "SQLite 的 WAL 模式让读者和写者可以并发工作。");
  const std::string body = page["body_html"];
  EXPECT_NE(body.find("检查点把 WAL 日志合并回主数据库文件"), std::string::npos);
  EXPECT_EQ(body.find("<script"), std::string::npos);
  EXPECT_EQ(body.find("onclick"), std::string::npos);
  EXPECT_EQ(body.find("javascript:"), std::string::npos);
  // ASSERT rather than EXPECT, because the two lines below index element 0.
  ASSERT_EQ(page["relatedTopics"].size(), 1u);
  EXPECT_EQ(page["relatedTopics"][0]["title"], "SQLite");
  // The slug is the lower-cased title.
  EXPECT_EQ(page["relatedTopics"][0]["slug"], "sqlite");
}

// Covers three compile inputs: an over-long title, context lines carrying previous types and tags,
// and an empty body.
TEST_F(LlmTest, OfflineCompileShortensLongTitlesAndKeepsPreviousTypesAndTags) {
  // 90 'x' plus " tail" is 95 bytes; the returned title must be cut to at most 60.
  const std::string longTitle(90, 'x');
  const Json a = chatJson(kCompileSystem, compileUser(longTitle + " tail", "<p>Short body.</p>"));
  EXPECT_TRUE(compiledPageProblems(a).empty()) << a.dump();
  EXPECT_LE(a["title"].get<std::string>().size(), 60u);

  // The third compileUser argument supplies context lines. Previous types and tags come back
  // exactly, in order, and the context text must not leak into the body.
  const Json b = chatJson(kCompileSystem, compileUser("周会记录", "<p>我们讨论了发布计划。</p>",
                                                      "Page ID: p1\nSlug: zhou-hui\nPrevious page types: entity, news\n"
                                                      "Previous tags: 周会, 发布计划"));
  EXPECT_TRUE(compiledPageProblems(b).empty()) << b.dump();
  EXPECT_EQ(b["pageTypes"], Json::array({"entity", "news"}));
  EXPECT_EQ(b["tags"], Json::array({"周会", "发布计划"}));
  EXPECT_EQ(b["body_html"].get<std::string>().find("Context:"), std::string::npos);

  // With no body at all the reply must still pass the client rules, and tags must still be
  // non-empty, so they can only come from the title.
  const Json empty = chatJson(kCompileSystem, compileUser("只有标题", ""));
  EXPECT_TRUE(compiledPageProblems(empty).empty()) << empty.dump();
  EXPECT_FALSE(empty["tags"].empty());
}

// The decision prompt asks whether new material merges into an existing page or creates one. Only
// a near duplicate may merge.
TEST_F(LlmTest, OfflineDecisionMergesOnlyNearDuplicates) {
  const std::vector<PageLine> pages{
      {"id-1", "苹果 2024 年报解读", "apple-2024", "苹果公司 2024 财年营收 3910 亿美元,服务业务增长明显。"},
      {"id-2", "特斯拉交付量", "tesla", "特斯拉第三季度交付 46 万辆。"}};
  // Same title and nearly the same text as id-1, so the reply must merge into id-1.
  const Json dup = chatJson(kDecisionSystem,
                            decisionUser("苹果 2024 年报解读", "苹果公司 2024 财年营收 3910 亿美元,服务业务增长明显,另有新的角度。", pages));
  EXPECT_EQ(dup["action"], "merge") << dup.dump();
  EXPECT_EQ(dup["targetPageId"], "id-1");
  EXPECT_TRUE(dup["reason"].is_string());

  // Unrelated material creates a new page: targetPageId is JSON null and a reason is given.
  const Json fresh = chatJson(kDecisionSystem, decisionUser("比亚迪与特斯拉对比", "两家公司在电池上的路线不同。", pages));
  EXPECT_EQ(fresh["action"], "create") << fresh.dump();
  EXPECT_TRUE(fresh["targetPageId"].is_null());
  EXPECT_FALSE(fresh["reason"].get<std::string>().empty());

  // With an empty page list there is nothing to merge into, so the action is create.
  const Json none = chatJson(kDecisionSystem, decisionUser("任意", "内容", {}));
  EXPECT_EQ(none["action"], "create");
}

// Relations are proposed only for candidates sharing terms with the new page, with confidence held
// between 0.30 and 0.85.
TEST_F(LlmTest, OfflineRelationsComeFromTermOverlapWithHonestConfidence) {
  const std::vector<Candidate> cands{
      {"sqlite-wal", "SQLite WAL 模式", "concept,analysis", "WAL 模式让 SQLite 的读写并发,检查点合并日志。"},
      {"gardening", "阳台种番茄", "note,tutorial", "番茄需要充足日照和排水良好的土壤。"}};
  // The new page shares SQLite, WAL and 检查点 with the first candidate and nothing with the second,
  // so exactly one relation is expected.
  const Json r = chatJson(kRelationSystem, relationUser("SQLite 检查点调优", "SQLite, 检查点",
                                                        "SQLite 的 WAL 检查点频率影响写入延迟", cands));
  ASSERT_TRUE(r["relations"].is_array()) << r.dump();
  ASSERT_EQ(r["relations"].size(), 1u) << r.dump();
  const Json& rel = r["relations"][0];
  EXPECT_EQ(rel["slug"], "sqlite-wal");
  EXPECT_EQ(rel["relationType"], "related");
  EXPECT_GE(rel["confidence"].get<double>(), 0.30);
  EXPECT_LE(rel["confidence"].get<double>(), 0.85);
  EXPECT_FALSE(rel["reason"].get<std::string>().empty());

  // With no shared terms the reply still carries "relations", as an empty array rather than a
  // missing key.
  const Json nothing = chatJson(kRelationSystem, relationUser("量子纠缠", "量子", "两个粒子的状态关联", {cands[1]}));
  EXPECT_EQ(nothing["relations"], Json::array());
}

// The review prompt lists three dated entries. The markdown reply must count 3 days, name each
// listed date, never name an unlisted date between them, and mention the recurring topic.
TEST_F(LlmTest, OfflineWeeklyReviewSummarisesOnlyTheGivenDays) {
  const std::string user =
      "以下是 日记里 2026-03-02 至 2026-03-08 的日记正文。\n\n## 2026-03-02\n今天整理了搬家清单。搬家公司报价太高。\n"
      "## 2026-03-04\n继续比较搬家公司,顺便读完了一本小说。\n## 2026-03-06\n确定了搬家日期。\n";
  // Review replies are markdown, not JSON, so this uses chat instead of chatJson.
  const Reply r = chat(kReviewSystem, user);
  ASSERT_EQ(r.status, 200) << r.body;
  const std::string md = r.json["content"];
  EXPECT_NE(md.find("3 天"), std::string::npos) << md;
  for (const char* d : {"2026-03-02", "2026-03-04", "2026-03-06"}) EXPECT_NE(md.find(d), std::string::npos) << d;
  EXPECT_EQ(md.find("2026-03-05"), std::string::npos);
  EXPECT_NE(md.find("搬家"), std::string::npos);

  // A prompt that asks for one fixed sentence gets exactly that sentence back.
  const Reply empty = chat(kReviewSystem, "这一周没有日记内容,无法生成回顾。请只回复一句\"这周没有可回顾的内容\"。");
  EXPECT_EQ(empty.json["content"], "这周没有可回顾的内容");
}

// A decision prompt stores the account's page titles; the next compile for that account links
// their first occurrences, and other accounts never see them.
TEST_F(LlmTest, OfflineCompileLinksTitlesFromTheSameAccountsDecisionPrompt) {
  const std::vector<PageLine> pages{
      {"id-1", "SQLite WAL 模式", "sqlite-wal", "WAL 模式让读写并发。"},
      {"id-2", "检查点", "jian-cha-dian", "检查点把日志合并回数据库。"},
      {"id-3", "阳台种番茄", "tomato", "番茄需要日照。"}};
  const std::string html =
      "<p>调优 SQLite WAL 模式时,检查点的频率最重要。<a href=\"https://sqlite.org/wal.html\">检查点文档</a></p>"
      "<p>再说一次检查点。</p>";
  // The client sends the decision first and the compile 150 ms later.
  const Json decision = chatJson(kDecisionSystem, decisionUser("WAL 调优", "调优 SQLite WAL 模式时,检查点的频率最重要。", pages));
  // All three listed pages differ from the new material, so the action is create; sending the
  // prompt also stores the three titles for this account.
  EXPECT_EQ(decision["action"], "create") << decision.dump();
  // Same account and same material: the remembered titles become [[links]] at first occurrence,
  // outside the existing anchor and not in the second paragraph. The unmentioned third title does
  // not appear in relatedTopics.
  const Json page = chatJson(kCompileSystem, compileUser("WAL 调优", html));
  const std::string body = page["body_html"];
  EXPECT_NE(body.find("调优 [[SQLite WAL 模式]]时,[[检查点]]的频率最重要。"), std::string::npos) << body;
  EXPECT_NE(body.find(">检查点文档</a>"), std::string::npos) << "never inside a link: " << body;
  EXPECT_NE(body.find("<p>再说一次检查点。</p>"), std::string::npos) << "first occurrence only: " << body;
  EXPECT_EQ(page["relatedTopics"], Json::array({{{"slug", "sqlite-wal"}, {"title", "SQLite WAL 模式"}},
                                                {{"slug", "jian-cha-dian"}, {"title", "检查点"}}}));

  // Another account's compile of the same material never sees these titles.
  const std::string other = registerUser("llm-other@example.org").access;
  // The body is built by hand because chat always uses token_. It omits temperature and maxTokens,
  // so those fields are optional.
  Json body2{{"mode", "platform"}, {"endpoint", "wiki_ingest"}};
  body2["messages"] = Json::array({{{"role", "system"}, {"content", kCompileSystem}},
                                   {{"role", "user"}, {"content", compileUser("WAL 调优", html)}}});
  const Reply r = post("/api/llm/chat", body2, other);
  ASSERT_EQ(r.status, 200) << r.body;
  // This parse throws on invalid content, which fails the test with an exception instead of an
  // assertion message.
  const Json otherPage = Json::parse(r.json["content"].get<std::string>());
  EXPECT_EQ(otherPage["body_html"].get<std::string>().find("[["), std::string::npos) << otherPage.dump();
  EXPECT_EQ(otherPage["relatedTopics"], Json::array());

  // The latest decision prompt wins: a library without those pages links nothing.
  chatJson(kDecisionSystem, decisionUser("WAL 调优", "内容", {}));
  // The empty-page decision just above replaced the stored titles, so the same compile now links
  // nothing.
  const Json after = chatJson(kCompileSystem, compileUser("WAL 调优", html));
  EXPECT_EQ(after["body_html"].get<std::string>().find("[["), std::string::npos) << after.dump();
}

// A prompt the offline engine does not recognise is refused with 422, and the detail says the
// engine is offline (离线).
TEST_F(LlmTest, OfflineRefusesPromptsItCannotAnswer) {
  const Reply r = chat("You are a helpful assistant.", "写一首关于春天的诗");
  EXPECT_EQ(r.status, 422);
  EXPECT_NE(r.json["detail"].get<std::string>().find("离线"), std::string::npos);
}

// Each of these nine bodies must be rejected with 422. They have empty or non-array messages, an
// unknown role, non-string content, byok without a provider, an unknown provider, an unknown mode,
// a string temperature, or zero maxTokens.
TEST_F(LlmTest, ChatRequestValidationAndModeResolution) {
  struct Case {
    Json body;
    int status;
  } cases[] = {
      {{{"messages", Json::array()}}, 422},
      {{{"messages", "hi"}}, 422},
      {{{"messages", {{{"role", "wizard"}, {"content", "x"}}}}}, 422},
      {{{"messages", {{{"role", "user"}, {"content", 5}}}}}, 422},
      {{{"mode", "byok"}, {"messages", {{{"role", "user"}, {"content", "x"}}}}}, 422},
      {{{"mode", "byok"}, {"provider", "nope"}, {"messages", {{{"role", "user"}, {"content", "x"}}}}}, 422},
      {{{"mode", "galaxy"}, {"messages", {{{"role", "user"}, {"content", "x"}}}}}, 422},
      {{{"messages", {{{"role", "user"}, {"content", "x"}}}}, {"temperature", "hot"}}, 422},
      {{{"messages", {{{"role", "user"}, {"content", "x"}}}}, {"maxTokens", 0}}, 422},
  };
  // The EXPECT message prints the offending body, so a failure shows which case was accepted.
  for (const auto& c : cases) EXPECT_EQ(post("/api/llm/chat", c.body, token_).status, c.status) << c.body.dump();
  // Without a token even an invalid body gets 401, so authentication is checked before the body is
  // validated.
  EXPECT_EQ(post("/api/llm/chat", cases[0].body).status, 401);
}

// Every catalog provider must list at least one model, and both offline and scripted must appear.
// Offline carries its display name, and the connection test with an empty body reports success.
TEST_F(LlmTest, CatalogListsTheHonestOfflineProviderAndTestReportsSuccess) {
  const Reply cat = get("/api/platform/catalog", token_);
  ASSERT_EQ(cat.status, 200);
  std::set<std::string> slugs;
  for (const auto& p : cat.json["providers"]) {
    slugs.insert(p["slug"].get<std::string>());
    EXPECT_FALSE(p["models"].empty());
    if (p["slug"] == "offline") {
      EXPECT_EQ(p["name"], "离线·抽取式");
    }
  }
  EXPECT_TRUE(slugs.count("offline"));
  EXPECT_TRUE(slugs.count("scripted"));
  // Whole-object equality, so any extra field in the test reply fails it.
  EXPECT_EQ(post("/api/llm/test", Json::object(), token_).json, Json({{"success", true}}));
}

// The scripted provider answers from a queue filled by an admin endpoint. Entries can be a plain
// string, an object with content, or an object with a status and detail, and each chat consumes
// one in order.
TEST_F(LlmTest, ScriptedProviderReplaysQueuedRepliesInOrder) {
  // The admin endpoints are called without a token.
  ASSERT_EQ(post("/api/admin/scripted/replies",
                 {{"replies", {"first", {{"content", "{\"x\":1}"}}, {{"status", 429}, {"detail", "slow down"}}}}})
                .status,
            200);
  // byok mode with a key lets the test check below that the key never reaches the recorded
  // requests.
  const Json mode{{"mode", "byok"}, {"provider", "scripted"}, {"apiKey", "sk-secret-key"}};
  EXPECT_EQ(chat("s", "u1", mode).json["content"], "first");
  EXPECT_EQ(chat("s", "u2", mode).json["content"], "{\"x\":1}");
  const Reply limited = chat("s", "u3", mode);
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.json["detail"], "slow down");
  // Three replies were queued, so the fourth chat finds the queue empty and gets 503.
  EXPECT_EQ(chat("s", "u4", mode).status, 503);  // queue empty

  // All four requests are recorded, including the failed ones. messages[1] is the user message,
  // because chat sends the system message first.
  const Reply seen = get("/api/admin/scripted/requests");
  ASSERT_EQ(seen.json["requests"].size(), 4u);
  EXPECT_EQ(seen.json["requests"][0]["body"]["messages"][1]["content"], "u1");
  EXPECT_EQ(seen.body.find("sk-secret-key"), std::string::npos) << "keys are never recorded";
}

// Tests the three wiki query stages: locate picks pages from a catalog, answer cites them, and
// lint reports a conflict only when two pages disagree.
TEST_F(LlmTest, OfflineWikiQueryLocatesAnswersWithCitationsAndLintsOnlyWithEvidence) {
  const Json catalog = Json::array({
      {{"slug", "wal"}, {"title", "SQLite WAL 模式"}, {"summary", "WAL 让读写并发"}, {"tags", {"SQLite"}}, {"pageTypes", {"concept"}}},
      {{"slug", "tomato"}, {"title", "阳台种番茄"}, {"summary", "番茄种植要点"}, {"pageTypes", {"note"}}},
  });
  // Only the first catalog entry shares the question's terms, so locate returns that one page.
  const Reply loc = post("/api/wiki/query", {{"mode", "platform"}, {"stage", "locate"}, {"question", "SQLite 的 WAL 模式有什么好处?"}, {"catalog", catalog}}, token_);
  ASSERT_EQ(loc.status, 200) << loc.body;
  ASSERT_EQ(loc.json["locate"]["pages"].size(), 1u) << loc.body;
  EXPECT_EQ(loc.json["locate"]["pages"][0]["slug"], "wal");

  const Json pages = Json::array({{{"slug", "wal"}, {"title", "SQLite WAL 模式"},
                                   {"content", "WAL 模式让读者和写者并发。番茄无关。WAL 模式下写入追加到日志。"}}});
  // The answer stage is sent without a mode and must still succeed. The answer cites the page as
  // [1] and leaves out the page's sentence unrelated to the question.
  const Reply ans = post("/api/wiki/query", {{"stage", "answer"}, {"question", "WAL 模式的好处"}, {"pages", pages}}, token_);
  ASSERT_EQ(ans.status, 200) << ans.body;
  const Json& a = ans.json["answer"];
  EXPECT_NE(a["answer_html"].get<std::string>().find("[1]"), std::string::npos);
  EXPECT_EQ(a["answer_html"].get<std::string>().find("番茄无关"), std::string::npos);
  EXPECT_EQ(a["citations"], Json::array({{{"slug", "wal"}, {"index", 1}}}));
  EXPECT_TRUE(a["sufficient"].is_boolean());
  EXPECT_EQ(a["conflicts"], Json::array());
  for (const char* k : {"suggested_title", "suggested_summary"}) EXPECT_TRUE(a[k].is_string()) << k;
  for (const char* k : {"suggested_tags", "suggested_page_types"}) EXPECT_TRUE(a[k].is_array()) << k;

  // The two pages differ only in one number, so lint reports one conflict quoting A's sentence;
  // comparing a page with itself gives none.
  const Json pa{{"title", "A"}, {"summary", ""}, {"content", "公司员工总数为 1200 人。总部位于上海。"}};
  const Json pb{{"title", "B"}, {"summary", ""}, {"content", "公司员工总数为 1500 人。总部位于上海。"}};
  const Reply lint = post("/api/wiki/query", {{"stage", "lint"}, {"pageA", pa}, {"pageB", pb}}, token_);
  ASSERT_EQ(lint.status, 200) << lint.body;
  ASSERT_EQ(lint.json["lint"]["conflicts"].size(), 1u) << lint.body;
  EXPECT_EQ(lint.json["lint"]["conflicts"][0]["claimA"], "公司员工总数为 1200 人。");
  const Reply clean = post("/api/wiki/query", {{"stage", "lint"}, {"pageA", pa}, {"pageB", pa}}, token_);
  EXPECT_EQ(clean.json["lint"]["conflicts"], Json::array());

  // An unknown stage and a locate without a catalog are both rejected with 422.
  EXPECT_EQ(post("/api/wiki/query", {{"stage", "dance"}}, token_).status, 422);
  EXPECT_EQ(post("/api/wiki/query", {{"stage", "locate"}, {"question", "q"}}, token_).status, 422);
}

// A stand-in chat-completions server, to check what the service sends and how it
// maps the provider's failures.
class OpenAiProviderTest : public ServiceFixture {
 protected:
  // Runs before the service starts. The fake server is bound to a free loopback port first, so the
  // three provider entries can embed that port in their URLs.
  void configure(ServiceConfig& c) override {
    fakePort_ = fake_.bind_to_any_port("127.0.0.1");
    // The handler records the Authorization header and raw body for assertions, then picks a
    // canned reply from the last message's content.
    fake_.Post("/v1/chat/completions", [this](const httplib::Request& req, httplib::Response& res) {
      lastAuth_ = req.get_header_value("Authorization");
      lastBody_ = req.body;
      const Json body = Json::parse(req.body);
      const std::string user = body["messages"].back()["content"];
      // "FAIL-<code>" answers with that HTTP status and an error message. For example, "FAIL-429"
      // gives substr(5) = "429" and a 429 reply.
      if (user.find("FAIL-") == 0) {
        res.status = std::stoi(user.substr(5));
        res.set_content("{\"error\":{\"message\":\"provider says no\"}}", "application/json");
        return;
      }
      // Replies of misconfigured or misbehaving servers.
      if (user == "HTML-502") {
        // A proxy-style HTML error page; the service must report its title, not the raw markup.
        res.status = 502;
        res.set_content("<html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad Gateway</h1><hr>nginx</body></html>",
                        "text/html");
        return;
      }
      if (user == "HTML-200") {
        // A 200 whose body is an HTML sign-in page, which is not JSON.
        res.set_content("<!DOCTYPE html><html><head><title>Sign in</title></head><body>login</body></html>", "text/html");
        return;
      }
      if (user == "TEXT-200") {
        res.set_content("upstream says hello", "text/plain");
        return;
      }
      // Valid JSON without choices, so there is no message content to read.
      if (user == "NOCHOICES") {
        res.set_content("{\"object\":\"chat.completion\"}", "application/json");
        return;
      }
      if (user == "ECHO-KEY") {  // a server that quotes the credentials back
        // The error message echoes the received Authorization header, so the service must mask the
        // key before passing the message on.
        res.status = 401;
        res.set_content(Json{{"error", {{"message", "bad key: " + lastAuth_}}}}.dump(), "application/json");
        return;
      }
      if (user == "SLOW") {
        // 2500 ms is longer than the slow provider's 1-second timeout below.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        res.set_content(Json{{"choices", {{{"message", {{"content", "late"}}}}}}}.dump(), "application/json");
        return;
      }
      if (user == "PARTS") {
        // The content is an array of text parts rather than a string; the service must join them.
        res.set_content(Json{{"choices", {{{"message", {{"content", {{{"type", "text"}, {"text", "a"}},
                                                                     {{"type", "text"}, {"text", "b"}}}}}}}}}}.dump(),
                        "application/json");
        return;
      }
      // Locate prompts get a reply wrapped in a think block and a fenced json block, which the
      // service must strip before parsing.
      if (user.find("\"catalog\"") != std::string::npos || user.find("页面目录") != std::string::npos) {
        res.set_content(Json{{"choices", {{{"message", {{"content", "<think>hmm</think>```json\n{\"pages\":[{\"slug\":\"wal\"}]}\n```"}}}}}}}.dump(), "application/json");
        return;
      }
      // Every other prompt is echoed with an "echo:" prefix.
      res.set_content(Json{{"choices", {{{"message", {{"content", "echo:" + user}}}}}}}.dump(), "application/json");
    });
    // listen_after_bind blocks, so it runs on its own thread; the port was bound above, so the
    // URLs are already valid.
    fakeThread_ = std::thread([this] { fake_.listen_after_bind(); });
    // The platform provider: a service key and one model, m1.
    c.providers.push_back(ProviderConfig{"compat", "Compat", "openai",
                                         "http://127.0.0.1:" + std::to_string(fakePort_) + "/v1", "service-key",
                                         {ModelEntry{"m1", "Model 1"}}});
    ProviderConfig slow{"compat-slow", "Slow", "openai", "http://127.0.0.1:" + std::to_string(fakePort_) + "/v1/",
                        "service-key", {ModelEntry{"m1", "Model 1"}}};
    // The 1-second timeout makes the SLOW reply arrive too late, which must map to 504.
    slow.timeoutSeconds = 1;
    c.providers.push_back(slow);
    // Nothing listens on port 1 of the loopback address.
    c.providers.push_back(ProviderConfig{"compat-down", "Down", "openai", "http://127.0.0.1:1/v1", "service-key",
                                         {ModelEntry{"m1", "Model 1"}}});
    // Platform mode routes to compat, so platform chats reach the fake server.
    c.platformProvider = "compat";
  }
  // stop unblocks listen_after_bind so the join can finish; both happen before the base fixture
  // tears down the service.
  void TearDown() override {
    fake_.stop();
    if (fakeThread_.joinable()) fakeThread_.join();
    ServiceFixture::TearDown();
  }
  httplib::Server fake_;
  std::thread fakeThread_;
  int fakePort_ = 0;
  // Written on the fake server's thread and read by the test after the reply has arrived.
  std::string lastAuth_, lastBody_;
};

// Checks which key and model reach the provider in platform and byok modes, and how provider
// failure statuses map to service statuses.
TEST_F(OpenAiProviderTest, PlatformAndOwnKeyModesAndErrorMapping) {
  const std::string token = registerUser("oa@example.org").access;
  auto chatWith = [&](const std::string& text, Json mode) {
    mode["messages"] = Json::array({{{"role", "user"}, {"content", text}}});
    mode["maxTokens"] = 50;
    return post("/api/llm/chat", mode, token);
  };
  // Platform mode sends the service key and the provider's model m1, and maxTokens arrives as
  // max_tokens.
  const Reply platform = chatWith("hello", {{"mode", "platform"}});
  ASSERT_EQ(platform.status, 200) << platform.body;
  EXPECT_EQ(platform.json["content"], "echo:hello");
  EXPECT_EQ(lastAuth_, "Bearer service-key");
  EXPECT_EQ(Json::parse(lastBody_)["model"], "m1");
  EXPECT_EQ(Json::parse(lastBody_)["max_tokens"], 50);

  // byok sends the user's key and model instead; byok without an apiKey is refused with 403.
  const Reply own = chatWith("hi", {{"mode", "byok"}, {"provider", "compat"}, {"model", "custom-model"}, {"apiKey", "user-key"}});
  ASSERT_EQ(own.status, 200) << own.body;
  EXPECT_EQ(lastAuth_, "Bearer user-key");
  EXPECT_EQ(Json::parse(lastBody_)["model"], "custom-model");
  EXPECT_EQ(chatWith("hi", {{"mode", "byok"}, {"provider", "compat"}}).status, 403);

  // 401 and 403 become 403, 402 and 429 pass through, and 500 and 503 become 502. In every case
  // the provider's message is kept in the detail.
  struct Case {
    int providerStatus, serviceStatus;
  } cases[] = {{401, 403}, {403, 403}, {402, 402}, {429, 429}, {500, 502}, {503, 502}};
  for (const auto& c : cases) {
    const Reply r = chatWith("FAIL-" + std::to_string(c.providerStatus), {{"mode", "platform"}});
    EXPECT_EQ(r.status, c.serviceStatus) << c.providerStatus;
    EXPECT_NE(r.json["detail"].get<std::string>().find("provider says no"), std::string::npos) << r.body;
  }
  // The connection test reports failures in-band with the status as a separate word.
  ASSERT_EQ(post("/api/admin/scripted/reset", Json::object()).status, 200);
  // The connection test with an empty key fails in-band: success is false and the error begins
  // with the status and a space.
  const Reply test = post("/api/llm/test", {{"provider", "compat"}, {"apiKey", ""}}, token);
  EXPECT_EQ(test.json["success"], false);
  EXPECT_EQ(test.json["error"].get<std::string>().rfind("403 ", 0), 0u) << test.body;

  // The fake's locate reply is wrapped in think tags and a code fence; only the inner pages array
  // must come back.
  const Reply loc = post("/api/wiki/query", {{"stage", "locate"}, {"question", "WAL?"}, {"catalog", {{{"slug", "wal"}, {"title", "WAL"}}}}}, token);
  ASSERT_EQ(loc.status, 200) << loc.body;
  EXPECT_EQ(loc.json["locate"]["pages"], Json::array({{{"slug", "wal"}}}));
}

// Checks that unusable provider replies, a timeout and an unreachable host each give a clear
// status and detail, and that the user's key never appears in a reply.
TEST_F(OpenAiProviderTest, UnusableRepliesTimeoutsAndKeysAreReportedClearly) {
  const std::string token = registerUser("oa2@example.org").access;
  auto chatWith = [&](const std::string& text, Json mode) {
    mode["messages"] = Json::array({{{"role", "user"}, {"content", text}}});
    return post("/api/llm/chat", mode, token);
  };
  // The same user key is used for every case, so each reply body can be searched for it.
  const Json own{{"mode", "byok"}, {"provider", "compat"}, {"apiKey", "sk-user-secret-1234"}};
  struct Case {
    const char* text;
    int status;
    const char* detailPart;
  } cases[] = {
      {"HTML-502", 502, "HTML 页面「502 Bad Gateway」"},
      {"HTML-200", 502, "不是 JSON"},
      {"TEXT-200", 502, "upstream says hello"},
      {"NOCHOICES", 502, "choices[0].message.content"},
      {"FAIL-404", 502, "404"},
      {"ECHO-KEY", 403, "bad key: Bearer ***"},
  };
  for (const auto& c : cases) {
    const Reply r = chatWith(c.text, own);
    EXPECT_EQ(r.status, c.status) << c.text << " " << r.body;
    EXPECT_NE(r.json["detail"].get<std::string>().find(c.detailPart), std::string::npos) << c.text << " " << r.body;
    // Checked for every case, including the one where the provider itself quotes the key back.
    EXPECT_EQ(r.body.find("sk-user-secret-1234"), std::string::npos) << "the key is never shown: " << r.body;
    EXPECT_EQ(r.body.find("<html"), std::string::npos) << "no raw HTML in the detail: " << r.body;
  }
  // lastAuth_ holds the last case's header, which shows the key went to the provider unmasked.
  EXPECT_EQ(lastAuth_, "Bearer sk-user-secret-1234") << "the user's own key goes to the provider as sent";

  // The content parts "a" and "b" are joined in order into "ab".
  const Reply parts = chatWith("PARTS", {{"mode", "platform"}});
  EXPECT_EQ(parts.json["content"], "ab") << parts.body;

  // The fake sleeps 2500 ms against a 1-second timeout, so the reply is 504 with "timeout" in the
  // detail.
  const Reply slow = chatWith("SLOW", {{"mode", "byok"}, {"provider", "compat-slow"}, {"apiKey", "k-1234"}});
  EXPECT_EQ(slow.status, 504) << slow.body;
  EXPECT_NE(slow.json["detail"].get<std::string>().find("timeout"), std::string::npos) << slow.body;

  // The loopback port-1 provider cannot be reached, which gives 502 and a connection-failure
  // detail.
  const Reply down = chatWith("hi", {{"mode", "byok"}, {"provider", "compat-down"}, {"apiKey", "k-1234"}});
  EXPECT_EQ(down.status, 502) << down.body;
  EXPECT_NE(down.json["detail"].get<std::string>().find("无法连接到 provider"), std::string::npos) << down.body;

  // The connection test reports the same failures in-band, status first.
  const Reply test = post("/api/llm/test", {{"provider", "compat-down"}, {"apiKey", "k-1234"}}, token);
  // The in-band error begins with the same 502 the chat path returns.
  EXPECT_EQ(test.json["success"], false);
  EXPECT_EQ(test.json["error"].get<std::string>().rfind("502 ", 0), 0u) << test.body;
}

// The request log names method, path and status only: a key in the body never reaches it.
TEST(OpenAiKeyLogging, TheRequestLogNeverCarriesTheKey) {
  // Standalone server that rejects every completion with 401, which the service returns to the
  // client as 403.
  httplib::Server fake;
  const int fakePort = fake.bind_to_any_port("127.0.0.1");
  fake.Post("/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
    res.status = 401;
    res.set_content("{\"error\":{\"message\":\"no\"}}", "application/json");
  });
  std::thread fakeThread([&] { fake.listen_after_bind(); });

  // No fixture here, so the config is built by hand. The minimal libsodium pwhash limits keep
  // registration fast.
  const auto dir = makeTempDir("tessaron-service-log");
  ServiceConfig c;
  c.dataDir = dir;
  // Port 0 asks for a free port; server.start returns the one chosen.
  c.port = 0;
  c.pwhashOpsLimit = crypto_pwhash_OPSLIMIT_MIN;
  c.pwhashMemLimit = crypto_pwhash_MEMLIMIT_MIN;
  c.providers.push_back(ProviderConfig{"compat", "Compat", "openai", "http://127.0.0.1:" + std::to_string(fakePort) + "/v1",
                                       "", {ModelEntry{"m1", "Model 1"}}});
  // Called explicitly because no fixture prepares the provider list.
  finaliseProviders(c);
  std::stringstream log;
  // Everything the server writes to std::cerr lands in log until the old buffer is restored.
  std::streambuf* old = std::cerr.rdbuf(log.rdbuf());
  {
    // The clock always returns the same second, so time does not vary during the test.
    Server server(c, [] { return std::int64_t{1'750'000'000}; }, true);
    const int port = server.start();
    httplib::Client cli("127.0.0.1", port);
    const auto reg = cli.Post("/api/auth/register", Json{{"email", "log@example.org"}, {"password", kPassword}}.dump(),
                              "application/json");
    ASSERT_TRUE(reg);
    const std::string token = Json::parse(reg->body)["access_token"];
    const Json body{{"mode", "byok"}, {"provider", "compat"}, {"apiKey", "sk-never-log-this-9876"},
                    {"messages", {{{"role", "user"}, {"content", "hi"}}}}};
    // The key travels only in the JSON body; the log must show the path and status but not the
    // body.
    const auto r = cli.Post("/api/llm/chat", {{"Authorization", "Bearer " + token}}, body.dump(), "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
    // Stopping inside the scope lets the server finish and be destroyed before std::cerr is
    // restored, so every log line lands in log.
    server.stop();
  }
  std::cerr.rdbuf(old);
  fake.stop();
  fakeThread.join();
  std::filesystem::remove_all(dir);
  const std::string text = log.str();
  // The log line names method, path and status, while neither the key nor any Bearer header
  // appears.
  EXPECT_NE(text.find("POST /api/llm/chat 403"), std::string::npos) << text;
  EXPECT_EQ(text.find("sk-never-log-this-9876"), std::string::npos) << text;
  EXPECT_EQ(text.find("Bearer"), std::string::npos) << text;
}

}  // namespace
}  // namespace tessaron::service::testing
