// The offline engine's page compile and relation analysis, called directly: tags of
// real notes, summaries, [[wikilinks]] for remembered page titles, relation replies.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "keywords.hpp"
#include "offline_engine.hpp"
#include "page_titles.hpp"
#include "text_terms.hpp"

namespace tessaron::service::testing {
namespace {

using Json = nlohmann::json;

// Calls the offline compile directly with only title and html set. known, when given, supplies the
// titles that may become [[links]].
Json compile(const std::string& title, const std::string& html, const TitleIndex* known = nullptr) {
  CompileInput in;
  in.title = title;
  in.html = html;
  // offlineCompile returns JSON text; parse throws on invalid output, which fails the calling
  // test.
  return Json::parse(offlineCompile(in, known));
}

// at() throws if tags is missing, so a reply without tags fails the test.
std::vector<std::string> tagsOf(const Json& page) { return page.at("tags").get<std::vector<std::string>>(); }

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// Reads a fixture from the directory named by TESSARON_SERVICE_FIXTURES, in binary mode so bytes
// arrive unchanged. A missing file gives an empty string, which a caller's size assertion catches.
std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(TESSARON_SERVICE_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each case lists tags that must appear and tags that must not. They cover title fragments,
// sentence-initial capitals, quoted book titles, one-sided compounds and broad category words.
TEST(OfflineTags, RealNotesYieldWordsAPersonWouldChoose) {
  struct Case {
    const char* name;
    std::string title;
    std::string html;
    std::vector<std::string> expected;   // each must be among the tags
    std::vector<std::string> forbidden;  // none may be among the tags
  } cases[] = {
      {"chinese, title words counted once", "Rust 所有权入门",
       "<h1>Rust 所有权入门</h1><p>Rust 的所有权系统是它最独特的特性。每个值都有一个所有者,所有权可以转移。</p>"
       "<p>借用让你在不获取所有权的情况下使用值。借用检查器在编译期保证引用有效。</p>",
       {"Rust", "所有权"}, {"权入门", "有权", "入门", "所有"}},
      {"title only", "Rust 所有权入门", "", {"Rust"}, {"权入门", "有权", "入门"}},
      {"english sentence-initial capital is not a name", "Notes on recovery",
       "<p>Checkpoints are written every five minutes. Checkpoints bound the recovery time.</p>"
       "<p>Recovery replays the log from the last checkpoint.</p>",
       {"recovery"}, {"Checkpoints", "Notes"}},
      {"capitalised mid-sentence too: a name", "WAL tuning",
       "<p>The WAL uses Checkpoints to bound recovery. Checkpoints run every 1000 pages.</p>"
       "<p>We tune Checkpoints per database.</p>",
       {"WAL", "Checkpoints"}, {}},
      {"english note", "Raft consensus notes",
       "<p>Raft is a consensus algorithm designed to be easy to understand. In Raft, a leader is elected and "
       "replicates the log to followers.</p><p>Leader election uses randomized timeouts; etcd and Consul use Raft.</p>",
       {"Raft", "consensus"}, {"notes", "Notes", "In"}},
      {"quoted title of a book", "读《三体》",
       "<p>最近读完了《三体》,刘慈欣写的黑暗森林法则让我印象很深。</p>"
       "<p>黑暗森林法则说宇宙中的文明彼此猜疑。我觉得《三体》第二部最好看。</p>",
       {"三体", "黑暗森林"}, {"最近", "印象"}},
      {"glued compounds, one side only", "数据库索引",
       "<p>数据库索引可以加快查询。B+树索引是最常见的数据库索引结构,哈希索引只支持等值查询。</p>"
       "<p>覆盖索引可以避免回表。联合索引遵循最左前缀原则。</p>",
       {"数据库", "索引"}, {"库索引", "数据"}},
      {"broad categories never", "AI 如何改变金融和教育",
       "<p>AI 正在改变金融和教育行业。很多 SaaS 产品用大模型做增长和优化。</p>"
       "<p>在教育领域,大模型可以批改作文;在金融领域,大模型可以做风控。大模型的幻觉问题仍然存在。</p>",
       {"大模型"}, {"AI", "金融", "教育", "SaaS", "产品", "增长", "优化", "技术", "互联网", "改变"}},
      {"mixed chinese and english", "SQLite WAL 模式笔记",
       "<h2>背景</h2><p>SQLite 的 WAL 模式让读者和写者可以并发工作。WAL 模式下写入先追加到日志文件。</p>"
       "<p>检查点把 WAL 日志合并回主数据库文件,SQLite 默认在日志达到 1000 页时触发检查点。</p>",
       {"SQLite", "WAL"}, {"笔记", "模式笔记", "模式"}},
  };
  // Every case must also give between 1 and 3 tags.
  for (const auto& c : cases) {
    const auto tags = tagsOf(compile(c.title, c.html));
    EXPECT_GE(tags.size(), 1u) << c.name;
    EXPECT_LE(tags.size(), 3u) << c.name;
    for (const auto& e : c.expected) EXPECT_TRUE(has(tags, e)) << c.name << ": missing " << e << " in " << Json(tags);
    for (const auto& f : c.forbidden) EXPECT_FALSE(has(tags, f)) << c.name << ": has " << f << " in " << Json(tags);
  }
}

// The fixture must exceed 20000 bytes. Its tags must include SSH, contain no stop words, and
// contain none of / $ . or _, so paths and identifiers are excluded.
TEST(OfflineTags, TwentyKilobyteManPageGivesItsSubject) {
  const std::string html = readFixture("ssh-manpage-zh.html");
  ASSERT_GT(html.size(), 20000u);
  const Json page = compile("SSH 客户端", html);
  const auto tags = tagsOf(page);
  EXPECT_TRUE(has(tags, "SSH")) << Json(tags);
  for (const auto& t : tags) {
    EXPECT_FALSE(isStopWord(t)) << t;
    EXPECT_EQ(t.find_first_of("/$._"), std::string::npos) << "paths and identifiers are not tags: " << t;
  }
}

// salientTerms with an empty title and a limit of 5 must return 搬家 as a whole word and must not
// return 公司 split from 搬家公司.
TEST(OfflineTags, SalientTermsFeedTheWeeklyReviewWithWholeWords) {
  const auto terms = salientTerms("", "今天整理了搬家清单。搬家公司报价太高。\n继续比较搬家公司。\n确定了搬家日期。", 5);
  EXPECT_TRUE(has(terms, "搬家")) << Json(terms);
  EXPECT_FALSE(has(terms, "公司")) << Json(terms);
}

// The summary is the first paragraph sentence after any headings. An opening such as 本文介绍了 or
// 这篇文章记录了 is removed, a paragraph or prefix repeating the title is skipped, and an empty body
// gives "".
TEST(OfflineSummary, CatalogueLineRules) {
  struct Case {
    const char* name;
    std::string title, html, expected;
  } cases[] = {
      {"first paragraph sentence, headings skipped", "SQLite WAL 模式笔记",
       "<h2>背景介绍与动机</h2><p>SQLite 的 WAL 模式让读者和写者可以并发工作。后面还有。</p>",
       "SQLite 的 WAL 模式让读者和写者可以并发工作。"},
      {"no 本文 opening", "Rust 所有权", "<p>本文介绍了 Rust 的所有权规则和借用检查。</p>", "Rust 的所有权规则和借用检查。"},
      {"no 这篇文章 opening", "周报", "<p>这篇文章记录了本周的三次发布和一次回滚。</p>", "本周的三次发布和一次回滚。"},
      {"the title is not repeated", "Rust 所有权",
       "<p>Rust 所有权</p><p>Rust 所有权:每个值只有一个所有者,离开作用域时释放。</p>", "每个值只有一个所有者,离开作用域时释放。"},
      {"nothing to say", "只有标题", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(compile(c.title, c.html)["summary"], c.expected) << c.name;

  // 30 copies of a 6-character clause plus 结束。 make a 183-character sentence, which must be cut.
  const std::string longSentence(std::string("<p>") + [] {
    std::string s;
    for (int i = 0; i < 30; ++i) s += "很长的句子，";
    return s;
  }() + "结束。</p>");
  const std::string summary = compile("长句", longSentence)["summary"];
  // Measured after decodeUtf8, so the limit of 80 counts decoded units, not bytes.
  EXPECT_LE(decodeUtf8(summary).size(), 80u);
  // The summary must end in an ellipsis; the comparison uses the ellipsis's byte length.
  EXPECT_EQ(summary.rfind("…"), summary.size() - std::string("…").size());
}

// --- [[wikilinks]] for titles remembered from the decision prompt -------------------

TitleIndex titles(std::vector<std::string> list) {
  // Slugs are "slug-<position>" in list order, so tests can predict them.
  std::vector<KnownPage> pages;
  for (auto& t : list) pages.push_back({t, "slug-" + std::to_string(pages.size())});
  return TitleIndex(std::move(pages));
}

// Only the first occurrence of each title is linked, and longer titles take precedence over titles
// they contain. Links never go in anchors, attributes, code, or next to letters of a longer Latin
// word.
TEST(OfflineWikilinks, FirstOccurrenceInTextOnlyLongestFirst) {
  // Several titles overlap, such as SQLite inside SQLite WAL 模式 and Rust inside Rust 所有权; A&B 公司
  // checks matching against escaped text.
  const TitleIndex known = titles({"SQLite", "SQLite WAL 模式", "Rust", "Rust 所有权", "检查点", "A&B 公司", "自己"});
  struct Case {
    const char* name;
    std::string html;
    std::vector<std::string> contains;
    std::vector<std::string> absent;
  } cases[] = {
      {"longest title first, then the next free occurrence", "<p>SQLite WAL 模式让 SQLite 读写并发。</p>",
       {"<p>[[SQLite WAL 模式]]让 [[SQLite]] 读写并发。</p>"}, {}},
      {"first occurrence only", "<p>检查点很重要。检查点合并日志。</p>", {"<p>[[检查点]]很重要。检查点合并日志。</p>"}, {}},
      {"never inside a link, its address or an image's alt text",
       "<p><a href=\"https://example.org/SQLite\">SQLite 官网</a> 说明 SQLite 的用法。<img src=\"https://example.org/Rust.png\" "
       "alt=\"Rust 所有权\"></p>",
       {"<a href=\"https://example.org/SQLite\">SQLite 官网</a> 说明 [[SQLite]] 的用法。",
        "alt=\"Rust 所有权\""},
       {"[[SQLite 官网", "[[Rust"}},
      {"an existing anchor is kept and not linked again", "<p>[[Rust]] 的核心是 Rust 所有权,Rust 很安全。</p>",
       {"<p>[[Rust]] 的核心是 [[Rust 所有权]],Rust 很安全。</p>"}, {"[[[["}},
      {"whole Latin words only", "<p>Trust me, Rusty is not Rust_lang.</p>", {"Trust me, Rusty is not Rust_lang."}, {"[["}},
      {"not in code", "<p><code>SQLite</code> 与 <pre>Rust</pre></p>", {"<code>SQLite</code>"}, {"[["}},
      {"escaped text stays escaped", "<p>A&amp;B 公司 &lt;b&gt;</p>", {"[[A&amp;B 公司]] &lt;b&gt;"}, {}},
  };
  for (const auto& c : cases) {
    // The page title differs from every known title, so the own-title skip cannot affect these
    // cases.
    const std::string body = compile("别的页面", c.html, &known)["body_html"];
    for (const auto& s : c.contains) EXPECT_NE(body.find(s), std::string::npos) << c.name << "\n" << body;
    for (const auto& s : c.absent) EXPECT_EQ(body.find(s), std::string::npos) << c.name << "\n" << body;
  }
}

// Of 13 known titles, 12 appear in the text along with the page's own title. Only 8 links are
// made, the own title is never linked, and relatedTopics lists the same 8.
TEST(OfflineWikilinks, OwnTitleSkippedAtMostEightAndListedAsRelatedTopics) {
  std::vector<std::string> list;
  std::string html = "<p>";
  for (int i = 0; i < 12; ++i) {
    list.push_back("主题" + std::to_string(i) + "号");
    html += "讲到主题" + std::to_string(i) + "号。";
  }
  html += "</p>";
  list.push_back("本页标题");
  html += "<p>本页标题也出现在正文里。</p>";
  const TitleIndex known = titles(list);
  const Json page = compile("本页标题", html, &known);
  const std::string body = page["body_html"];
  std::size_t links = 0;
  // Counts non-overlapping "[[" by stepping past each match.
  for (std::size_t pos = 0; (pos = body.find("[[", pos)) != std::string::npos; pos += 2) ++links;
  EXPECT_EQ(links, 8u) << body;
  EXPECT_EQ(body.find("[[本页标题]]"), std::string::npos);
  ASSERT_EQ(page["relatedTopics"].size(), 8u);
  // The first related topic is the first title in the list, with slug-0.
  EXPECT_EQ(page["relatedTopics"][0], Json({{"slug", "slug-0"}, {"title", "主题0号"}}));
}

// Tests PageTitleMemory(3, 2): per the checks below, 3 titles are kept per account and 2 accounts
// in total. Tickets order the writes, so a stale ticket cannot overwrite newer titles.
TEST(OfflineWikilinks, TitleMemoryIsPerAccountBoundedAndLatestWins) {
  PageTitleMemory memory(3, 2);
  // t2 is taken after t1, so t2 is the newer ticket.
  const auto t1 = memory.ticket();
  const auto t2 = memory.ticket();
  memory.remember("a", t2, {{"新标题", "x"}});
  memory.remember("a", t1, {{"旧标题", "y"}});  // arrived earlier, answered later: ignored
  ASSERT_NE(memory.recall("a"), nullptr);
  EXPECT_EQ(memory.recall("a")->pages().front().title, "新标题");
  EXPECT_EQ(memory.recall("b"), nullptr);

  // Four titles are given, but only the last three are kept, so the first kept title is 二号标题.
  memory.remember("b", memory.ticket(), {{"一号标题", ""}, {"二号标题", ""}, {"三号标题", ""}, {"四号标题", ""}});
  ASSERT_EQ(memory.recall("b")->size(), 3u);  // the last three
  EXPECT_EQ(memory.recall("b")->pages().front().title, "二号标题");

  // Account a was last used before b was written, so a third account evicts a.
  memory.remember("c", memory.ticket(), {{"丙的标题", ""}});  // a third account: the least recently used goes
  EXPECT_EQ(memory.recall("a"), nullptr);
  EXPECT_NE(memory.recall("b"), nullptr);
  EXPECT_NE(memory.recall("c"), nullptr);

  // Titles that would match everywhere are not kept.
  const TitleIndex index({{"a", ""}, {"ab", ""}, {"abc", ""}, {"中", ""}, {"中文", ""}, {"123", ""}});
  std::set<std::string> kept;
  for (const auto& p : index.pages()) kept.insert(p.title);
  EXPECT_EQ(kept, (std::set<std::string>{"abc", "中文"}));
}

// --- relation analysis --------------------------------------------------------------

// The client's acceptance rules for a relation reply.
std::vector<std::string> relationProblems(const Json& j) {
  // The five relation types a reply may use.
  static const std::set<std::string> types{"related", "builds_on", "contrasts", "depends_on", "implements"};
  // A missing or non-array relations field is one problem, and the function returns at once.
  if (!j.is_object() || !j.contains("relations") || !j["relations"].is_array()) return {"relations"};
  std::vector<std::string> p;
  for (const auto& r : j["relations"]) {
    if (!r.is_object() || !r.contains("slug") || !r["slug"].is_string()) p.push_back("slug");
    if (!r.contains("relationType") || !r["relationType"].is_string() || !types.count(r["relationType"])) p.push_back("type");
    // confidence must be a number between 0 and 1 inclusive.
    if (!r.contains("confidence") || !r["confidence"].is_number() || r["confidence"] < 0 || r["confidence"] > 1) {
      p.push_back("confidence");
    }
    if (r.contains("reason") && !r["reason"].is_string()) p.push_back("reason");
  }
  return p;
}

// Each case lists the expected slugs, best first. Every proposal must pass the client rules, hold
// confidence between 0.30 and 0.85, and give a reason.
TEST(OfflineRelations, SharedWordsGiveSchemaValidProposals) {
  const std::vector<RelationCandidate> candidates{
      {"sqlite-wal", "SQLite WAL 模式", {"concept", "analysis"}, "WAL 模式让 SQLite 的读写并发,检查点合并日志。"},
      {"rust-ownership", "Rust 所有权", {"concept", "tutorial"}, "所有权规则:每个值只有一个所有者。借用不转移所有权。"},
      {"tomato", "阳台种番茄", {"note", "tutorial"}, "番茄需要充足日照和排水良好的土壤。"},
      {"raft", "Raft consensus", {"concept"}, "Raft elects a leader and replicates the log."}};
  struct Case {
    const char* name;
    RelationInput in;
    std::vector<std::string> slugs;  // expected, best first
  } cases[] = {
      {"chinese and latin words", {"SQLite 检查点调优", {"concept"}, {"SQLite", "检查点"}, "", {"SQLite 的 WAL 检查点频率影响写入延迟"}, candidates},
       {"sqlite-wal"}},
      {"glued word 所有权", {"Rust 借用检查器", {"concept"}, {"Rust"}, "", {"借用检查器保证引用不会比所有者活得更久,所有权不变。"}, candidates},
       {"rust-ownership"}},
      {"english", {"Leader election in Raft", {"concept"}, {"Raft"}, "", {"A leader is elected with randomized timeouts."}, candidates},
       {"raft"}},
      {"nothing shared", {"量子纠缠", {"concept"}, {"量子"}, "", {"两个粒子的状态关联"}, candidates}, {}},
      {"no candidates", {"任意", {}, {}, "", {}, {}}, {}},
  };
  for (const auto& c : cases) {
    // offlineRelations returns JSON text, parsed here before the rule checks.
    const Json reply = Json::parse(offlineRelations(c.in));
    EXPECT_TRUE(relationProblems(reply).empty()) << c.name << " " << reply.dump();
    std::vector<std::string> slugs;
    for (const auto& r : reply["relations"]) {
      slugs.push_back(r["slug"]);
      EXPECT_GE(r["confidence"].get<double>(), 0.30) << c.name;
      EXPECT_LE(r["confidence"].get<double>(), 0.85) << c.name;
      EXPECT_FALSE(r["reason"].get<std::string>().empty()) << c.name;
    }
    // Comparing the whole vector checks both which slugs appear and their order.
    EXPECT_EQ(slugs, c.slugs) << c.name << " " << reply.dump();
  }
}

}  // namespace
}  // namespace tessaron::service::testing
