// Compile replies turned into a CompiledPage: the three failure messages and the
// diagnostic record written for each.
#include <gtest/gtest.h>

#include <mutex>

#include "app/core/command_error.h"
#include "app/core/log.h"
#include "app/llm/wiki_reply.h"

namespace tessaron::llm {
namespace {

// Replaces the log sink for its lifetime, keeping each line with its level and not passing it on,
// and restores the previous sink on destruction; the mutex guards the lines against concurrent
// sink calls.
class CapturedLog {
 public:
  CapturedLog() {
    previous_ = core::setLogSink([this](core::LogLevel level, const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back({level, line});
    });
  }
  ~CapturedLog() { core::setLogSink(previous_); }
  std::vector<std::pair<core::LogLevel, std::string>> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<core::LogLevel, std::string>> lines_;
  core::LogSink previous_;
};

// Parses a reply that must fail and returns the WikiLlmError message; a reply that parses records
// a test failure and gives an empty string.
std::string failureOf(const std::string& reply) {
  try {
    parseLlmWikiResponse(reply, "wiki_ingest");
  } catch (const core::CommandError& e) {
    EXPECT_EQ(e.name(), "WikiLlmError");
    return e.what();
  }
  ADD_FAILURE() << "no failure";
  return {};
}

// The think block and the code fence are passed over, and the raw line break inside the body
// string is accepted by the lenient parse. The fields the reply leaves out come back as empty
// arrays and an empty summary.
TEST(ParseLlmWikiResponse, ValidReplyThroughFenceAndRepairs) {
  const Json page = parseLlmWikiResponse(
      "<think>plan</think>```json\n{\"title\":\"T\",\"pageTypes\":[\"entity\",\"news\"],\"body_html\":\"<p>a</p>\n<p>b</p>\"}\n```",
      "wiki_ingest");
  EXPECT_EQ(page["body_html"], "<p>a</p>\n<p>b</p>");
  EXPECT_EQ(page["tags"], Json::array());
  EXPECT_EQ(page["relatedTopics"], Json::array());
  EXPECT_EQ(page["summary"], "");
}

TEST(ParseLlmWikiResponse, NoJsonQuotesTheStartOfTheReply) {
  CapturedLog log;
  const std::string reply = std::string(600, 'x');
  EXPECT_EQ(failureOf(reply), "No JSON object found in LLM response\nLLM raw response (first 500 chars):\n" +
                                  std::string(500, 'x') + "...[truncated]");
  EXPECT_EQ(failureOf("<html><script>alert(1)</script></html>"),
            "No JSON object found in LLM response\nLLM raw response (first 500 chars):\n"
            "<html><script>alert(1)</script></html>");
  // Characters, not bytes: a Chinese reply is cut after 500 of them.
  const std::string chinese = [] {
    std::string s;
    for (int i = 0; i < 501; ++i) s += "字";
    return s;
  }();
  const std::string message = failureOf(chinese);
  EXPECT_EQ(message.substr(message.size() - 14), "...[truncated]");
  // Each "字" is three UTF-8 bytes, so 501 of them cut to 500 give 1500 bytes of quote plus the
  // 14-byte marker after the fixed prefix.
  EXPECT_EQ(message.size(), std::string("No JSON object found in LLM response\nLLM raw response (first 500 chars):\n").size() +
                                500 * 3 + 14);
}

TEST(ParseLlmWikiResponse, ParseFailureQuotesTheExtractedJson) {
  // Extraction takes the fenced text, so the message names source=fence and quotes only that text,
  // without the fence.
  EXPECT_EQ(failureOf("```json\n{\"title\": tru\n```"),
            "Failed to parse JSON from LLM response (source=fence): parse error at line 1, column 14: syntax error "
            "while parsing value - invalid literal; last read: '\"title\": tru'"
            "\nExtracted JSON (first 500 chars):\n{\"title\": tru");
}

TEST(ParseLlmWikiResponse, SchemaFailureListsEveryField) {
  // Both issues appear, joined by "; ", and each is prefixed with its field path and array index.
  EXPECT_EQ(failureOf(R"({"title":"T","pageTypes":["Concept"],"relatedTopics":["x"],"body_html":"b"})"),
            "LLM response failed schema validation: pageTypes.0: \"Concept\" is not an allowed page type (exact lower "
            "case); relatedTopics.0: expected an object, got a string");
}

TEST(ParseLlmWikiResponse, InvalidUtf8NeverBreaksTheMessage) {
  const std::string message = failureOf("\xff\xfe not json \xc3");
  // Serializing the message as a JSON string checks that the malformed bytes were replaced in the
  // quote and not copied into it.
  EXPECT_NO_THROW(Json(message).dump());
}

TEST(ParseLlmWikiResponse, DiagnosticRecordPerFailure) {
  CapturedLog log;
  // One reply has no JSON and one has an empty title; each failure must write exactly one Error
  // line.
  failureOf("nothing");
  failureOf(R"({"title":""})");
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].first, core::LogLevel::Error);
  const std::string& first = lines[0].second;
  // The record itself starts with a line break, so the prefix is followed directly by it.
  EXPECT_EQ(first.rfind("[parseLlmWikiResponse] \n===== ", 0), 0u) << first;
  EXPECT_NE(first.find(" [wiki_ingest] WikiLlmError: No JSON object found in LLM response =====\nnothing\n===== END =====\n"),
            std::string::npos)
      << first;
  EXPECT_NE(lines[1].second.find("WikiLlmError: LLM response failed schema validation: title: must not be empty"),
            std::string::npos);
}

TEST(LlmParseFailureRecord, LongRepliesAreCut) {
  const std::string reply(4001, 'y');
  // The empty label shows as [unknown], and the 4001-character reply keeps 4000 characters and
  // reports the full count.
  EXPECT_EQ(llmParseFailureRecord("2026-01-01T00:00:00.000Z", "", "WikiLlmError", "m", reply),
            "\n===== 2026-01-01T00:00:00.000Z [unknown] WikiLlmError: m =====\n" + std::string(4000, 'y') +
                "\n...[truncated, full 4001 chars]\n===== END =====\n");
}

}  // namespace
}  // namespace tessaron::llm
