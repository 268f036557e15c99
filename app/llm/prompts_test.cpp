// The three prompts: the fixed lines the model and the offline provider rely on, and
// golden texts of the messages built from material (tests/fixtures/llm/*.txt; run with
// TESSARON_UPDATE_GOLDEN=1 to rewrite them after a deliberate change, then read the diff).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/llm/compile_prompt.h"
#include "app/llm/decision_prompt.h"
#include "app/llm/relation_prompt.h"

namespace tessaron::llm {
namespace {

// Compares output with a golden file, reading it in binary so line endings count byte for byte.
// When TESSARON_UPDATE_GOLDEN is exactly "1", the file is overwritten and the check is skipped, so
// the test passes while regenerating. ASSERT_TRUE in this void helper ends only the helper, not
// the calling test.
void expectGolden(const std::string& name, const std::string& actual) {
  const std::string path = std::string(TESSARON_FIXTURES_DIR) + "/llm/" + name;
  if (const char* update = std::getenv("TESSARON_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    // The temporary stream writes and closes at the end of this statement; whether the file opened
    // is not checked.
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing golden file " << path;
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(actual, expected.str()) << name;
}

// Checks that the system prompt starts with the schema header and contains each fixed fragment, in
// this order, after the previous one. It also checks that it ends with the output-only
// instruction.
TEST(CompilePrompt, HoldsTheFixedLinesInOrder) {
  const std::string& prompt = wikiSystemPrompt();
  EXPECT_EQ(prompt.rfind("You are a wiki compiler for a personal knowledge base. Given the user's input (a title + HTML "
                         "body), produce a JSON object that strictly matches this schema:\n",
                         0),
            0u);
  const char* ordered[] = {
      "refined title (≤ 60 chars, keep user's if already good)",
      "2-3 values, see strict two-dimension rules below",
      "candidate topics the user might already have pages for",
      "REQUIRED — kebab-case slug",
      "REQUIRED — display title",
      "clean, well-structured HTML document",
      "\n## wikilinks — IMPORTANT\n",
      "一个 page 3-8 个 wikilink 是合理区间",
      "\n## pageTypes — STRICT TWO-DIMENSION RULES\n",
      "pageTypes is an ARRAY of 2-3 values, each from one of TWO dimensions.",
      "\"concept\": abstract principle / methodology / framework / theory",
      "\"entity\": concrete entity: company / product / person / event / regulation",
      "\"comparison\": A vs B comparison / decision analysis / selection",
      "\"overview\": industry overview / annual recap / domain landscape",
      "\"tutorial\": how-to / step-by-step / teaching",
      "\"case-study\": case analysis / post-mortem",
      "\"analysis\": deep analysis / deconstruction / interpretation",
      "\"regulation\": regulation / policy / standard document",
      "\"news\": industry news / financial report / event tracking",
      "\"methodology\": methodology / workflow / decision framework",
      "\"opinion\": viewpoint / commentary / position",
      "\"note\": personal note / excerpt / scratch thought (first-person, scattered)",
      "\"quote\": quotation / famous saying / cited excerpt",
      "this is the most common LLM laziness pattern",
      "First value is treated as the primary type (highlighted in UI).",
      "\n## tags — STRICT rules\n",
      "换成任何文章都能贴上",
      "禁止返回空 [] — 空 tag 让关联召回率为 0",
      "\n## other fields:\n",
      "summary is REQUIRED and is the page's catalog entry",
      "If you don't have specific related pages, return an empty array []",
      "\nbody_html must be valid HTML; escape literal < and > in user-provided text;\n",
      "\ndo NOT include <script>, <style>, inline event handlers, or javascript: URLs.\n",
  };
  std::size_t at = 0;
  for (const char* line : ordered) {
    const auto found = prompt.find(line, at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line;
    // `at` moves to the start of the match, not past it, so the next fragment may begin at the
    // same place. After a miss, `at` stays put, so the later fragments are still checked from the
    // last match.
    if (found != std::string::npos) at = found;
  }
  const std::string last = "Output ONLY the JSON object — no markdown wrapper, no surrounding prose, no ``` fences.";
  EXPECT_EQ(prompt.substr(prompt.size() - last.size()), last);
}

// With every optional field empty, the user message is just the title and body. A tags list alone
// adds a Context section with a "Previous tags" line. The golden file pins the layout when the
// third to sixth fields are all set.
TEST(CompilePrompt, UserMessageAndRetryHint) {
  EXPECT_EQ(compileUserMessage({"标题", "<p>正文</p>", "", "", {}, {}}), "Title: 标题\n\nBody HTML:\n<p>正文</p>");
  expectGolden("compile_user_with_context.txt",
               compileUserMessage({"Rust 所有权", "<p>借用检查</p>", "page-1", "rust-ownership", {"concept", "tutorial"},
                                   {"Rust", "所有权"}}));
  EXPECT_EQ(compileUserMessage({"t", "h", "", "", {}, {"a"}}), "Title: t\n\nBody HTML:\nh\n\nContext:\nPrevious tags: a");
  // The retry hint built from two issue texts is pinned as a golden file.
  expectGolden("compile_retry_hint.txt", compileRetryHint({"pageTypes.0: bad", "title: required"}));
}

// After the schema-failure prefix, the text is split on ';', each piece is trimmed and empty
// pieces are dropped. Only the first four entries are kept, so "e: v" is lost. Text without that
// prefix comes back whole as a single entry, newlines included.
TEST(CompilePrompt, RetryHintEntries) {
  EXPECT_EQ(retryHintEntries("LLM response failed schema validation: a: x; ; b: y;c: z ;d: w; e: v"),
            (std::vector<std::string>{"a: x", "b: y", "c: z", "d: w"}));
  EXPECT_EQ(retryHintEntries("No JSON object found in LLM response\nLLM raw response (first 500 chars):\nabc"),
            std::vector<std::string>{"No JSON object found in LLM response\nLLM raw response (first 500 chars):\nabc"});
}

// The system line is exact. The golden user message covers 300-character texts for both the body
// and one page's preview, next to a short one. With no pages, "(无)" stands between the list
// heading and the rules heading.
TEST(DecisionPrompt, GoldenMessages) {
  EXPECT_EQ(decisionSystemPrompt(), "你是知识库管理员,负责判断文档应该合并还是创建新页面。回复必须是有效 JSON。");
  std::string longContent;
  for (int i = 0; i < 300; ++i) longContent += "长";
  expectGolden("decision_user.txt",
               decisionUserMessage("新文档", "<p>" + longContent + "</p>" + longContent,
                                   {{"id-1", "第一页", "di-yi-ye", longContent}, {"id-2", "Second", "second", "short"}}));
  const std::string empty = decisionUserMessage("t", "c", {});
  EXPECT_NE(empty.find("## 已有页面列表\n(无)\n\n## 决策规则"), std::string::npos);
}

// The golden file covers a full subject and two candidates, one with a 230-character preview and
// one with no page types. The bare message checks the "(无)" placeholders for a missing source URL,
// key points and candidates, the 0.55 and 0.30 confidence bands, the 0-3 advice and the closing
// line.
TEST(RelationPrompt, GoldenMessages) {
  EXPECT_EQ(relationSystemPrompt(),
            "你是知识图谱分析助手。回复必须是有效 JSON,格式 {relations:[{slug, relationType, confidence, reason}]}。");
  std::string preview;
  for (int i = 0; i < 230; ++i) preview += "预";
  expectGolden("relation_user.txt",
               relationUserMessage({"新页面", {"concept", "analysis"}, {"Rust", "所有权"}, "https://example.org/a", {"要点一"}},
                                   {{"a-page", "A 页", {"entity", "news"}, preview}, {"b-page", "B 页", {}, "短"}}));
  const std::string bare = relationUserMessage({"t", {}, {}, "", {}}, {});
  // Streaming `bare` prints the whole message when the search fails.
  EXPECT_NE(bare.find("Source URL: (无)\n\nKey Points:\n(无)\n\n## 候选已有页面\n(无)\n\n## 输出格式"), std::string::npos) << bare;
  EXPECT_NE(bare.find("**>= 0.55 → 直接生效**"), std::string::npos);
  EXPECT_NE(bare.find("**[0.30, 0.55) → 标记 pending**"), std::string::npos);
  EXPECT_NE(bare.find("**< 0.30 → 丢弃**"), std::string::npos);
  EXPECT_NE(bare.find("宁可挑 0-3 个高质量关联,也不要凑 8 个低质量"), std::string::npos);
  const std::string tail = "只输出 confidence >= 0.30 的关系。每个 relation 必须给出 reason。";
  EXPECT_EQ(bare.substr(bare.size() - tail.size()), tail);
}

}  // namespace
}  // namespace tessaron::llm
