// Locating and parsing the JSON object inside model replies.
#include <gtest/gtest.h>

#include "app/core/command_error.h"
#include "app/llm/llm_json.h"

namespace tessaron::llm {
namespace {

// Each case gives the reply, the exact text expected and the route that found it. For example, in
// the first case the object inside the reasoning block is stripped and the fenced one wins.
TEST(ExtractLlmJson, Cases) {
  struct Case {
    const char* name;
    std::string reply;
    std::string json;
    std::string source;
  };
  // When the only object sits inside a reasoning block, stripping leaves nothing, so the search
  // falls back to the reply as received and reports "raw".
  const Case cases[] = {
      {"reasoning then fence", "<think>先想想 {\"x\":1}</think>\n```json\n{\"a\":1}\n```", "{\"a\":1}", "fence"},
      {"fence without language", "结果：\n```\n  {\"a\":2}  \n```\n", "{\"a\":2}", "fence"},
      {"first of two fences", "```json\n{\"a\":1}\n```\n```json\n{\"a\":2}\n```", "{\"a\":1}", "fence"},
      {"prose, example, prose, real object",
       "For example {\"title\":\"example\"} would be wrong. Here is mine:\n{\"title\":\"real\",\"x\":{\"y\":1}}\nDone.",
       "{\"title\":\"real\",\"x\":{\"y\":1}}", "thinkstripped"},
      {"braces inside strings", "{\"body_html\":\"<p>a } b { c</p>\"}", "{\"body_html\":\"<p>a } b { c</p>\"}",
       "thinkstripped"},
      {"escaped quote inside string", R"({"a":"say \"}\" now"})", R"({"a":"say \"}\" now"})", "thinkstripped"},
      {"truncated last object keeps the complete one", "{\"a\":1} and then {\"b\":\"cut off",
       "{\"a\":1}", "thinkstripped"},
      {"object only inside a reasoning block", "<think>{\"a\":1}</think> no json here", "{\"a\":1}", "raw"},
      {"two reasoning blocks", "<think>x</think>{\"a\":1}<think>y</think>", "{\"a\":1}", "thinkstripped"},
  };
  for (const auto& c : cases) {
    // Labels a failure with the case name, since every case runs through the same assertions.
    SCOPED_TRACE(c.name);
    const auto extracted = extractLlmJson(c.reply);
    EXPECT_EQ(extracted.text, c.json);
    EXPECT_EQ(extracted.source, c.source);
  }
}

// Only a "<think>" without "</think>" adds the truncation note; empty, prose-only and cut-off
// replies get the bare message.
TEST(ExtractLlmJson, NothingFoundMessages) {
  struct Case {
    std::string reply;
    std::string message;
  };
  const Case errors[] = {
      {"no json at all", "No JSON object found in LLM response"},
      {"", "No JSON object found in LLM response"},
      {"{\"a\": \"never closed", "No JSON object found in LLM response"},
      {"<think>thinking about {\"a\": and then the tokens ran out",
       "No JSON object found in LLM response(响应疑似被 max_tokens 截断:think 块未闭合,未产出 JSON)"},
  };
  for (const auto& e : errors) {
    SCOPED_TRACE(e.reply);
    try {
      extractLlmJson(e.reply);
      // Reached only when nothing was thrown; any other exception type escapes and fails the test.
      ADD_FAILURE() << "no error";
    } catch (const core::CommandError& error) {
      // The error is a `core::CommandError` whose `name()` carries the category.
      EXPECT_EQ(error.name(), "WikiLlmError");
      EXPECT_EQ(std::string(error.what()), e.message);
    }
  }
}

TEST(FindLastJsonObject, LastTopLevelObject) {
  EXPECT_EQ(findLastJsonObject("{\"a\":{\"b\":{}}}"), "{\"a\":{\"b\":{}}}");
  EXPECT_EQ(findLastJsonObject("x {\"a\":1} y {\"b\":2} z"), "{\"b\":2}");
  EXPECT_EQ(findLastJsonObject("no braces"), std::nullopt);
  // Closing braces before any opening one are ignored, and the final "{" never closes.
  EXPECT_EQ(findLastJsonObject("} } {"), std::nullopt);
  // A quote in prose before the object starts a "string" that swallows the brace.
  EXPECT_EQ(findLastJsonObject("\"open {\"a\":1}"), std::nullopt);
}

TEST(ParseJsonLenient, RepairPasses) {
  // Raw line breaks and tabs inside a string: the second pass.
  Json v = parseJsonLenient("{\"body_html\":\"<p>a</p>\n<p>b</p>\tc\"}");
  EXPECT_EQ(v["body_html"], "<p>a</p>\n<p>b</p>\tc");
  // An unescaped quote followed by a letter: the third pass.
  v = parseJsonLenient(R"({"title":"他说"你好"了","x":1})");
  EXPECT_EQ(v["title"], "他说\"你好\"了");
  EXPECT_EQ(v["x"], 1);
  // Both faults in one reply.
  v = parseJsonLenient("{\"a\":\"line\none \"quoted\" word\"}");
  EXPECT_EQ(v["a"], "line\none \"quoted\" word");
  // Valid JSON is left alone (an escaped newline stays one character).
  EXPECT_EQ(parseJsonLenient(R"({"a":"x\ny"})")["a"], "x\ny");
}

TEST(ParseJsonLenient, RefusesWithTheParsersMessage) {
  // Empty, unbalanced, out-of-range number, prose and invalid UTF-8 inputs must all be refused,
  // even after both repair passes.
  const char* bad[] = {"", "{", "{\"a\":}", "[1,2", "{\"a\":1e999}", "not json", "{\"a\":\"\xff\"}"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    try {
      parseJsonLenient(text);
      ADD_FAILURE() << "parsed";
    } catch (const JsonParseError& e) {
      EXPECT_FALSE(std::string(e.what()).empty());
      // The message must not start with the library's "[json.exception" tag.
      EXPECT_NE(std::string(e.what()).rfind("[json.exception", 0), 0u) << "tag left in: " << e.what();
    }
  }
}

TEST(ParseJsonLenient, DeepNestingIsRefusedNotRecursedInto) {
  // Far deeper than `kMaxJsonDepth`, so the refusal must come from the depth check and not from
  // running out of stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  try {
    parseJsonLenient(deep);
    ADD_FAILURE() << "parsed";
  } catch (const JsonParseError& e) {
    EXPECT_EQ(std::string(e.what()), "JSON nested deeper than 128 levels");
  }
  // 100 levels is under the 128 limit and must still parse.
  const std::string allowed = std::string(100, '[') + std::string(100, ']');
  EXPECT_TRUE(parseJsonLenient(allowed).is_array());
}

TEST(ParseLlmJson, ExtractsThenParses) {
  // The raw line break inside the fenced string is repaired after extraction.
  EXPECT_EQ(parseLlmJson("```json\n{\"action\":\"create\",\n\"reason\":\"新\n主题\"}\n```")["reason"], "新\n主题");
  EXPECT_THROW(parseLlmJson("nothing"), core::CommandError);
  // Extraction finds "{oops}", so the error comes from parsing, not from extraction.
  EXPECT_THROW(parseLlmJson("```json\n{oops}\n```"), JsonParseError);
}

}  // namespace
}  // namespace tessaron::llm
