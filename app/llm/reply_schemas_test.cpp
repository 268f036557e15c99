// The three reply schemas: failing-field paths, defaults and removed keys.
#include <gtest/gtest.h>

#include "app/llm/reply_schemas.h"

namespace tessaron::llm {
namespace {

// Keeps the issue paths in the order they were reported, so each expectation checks both which
// fields failed and the order of the checks.
std::vector<std::string> paths(const Validation& v) {
  std::vector<std::string> out;
  for (const auto& issue : v.issues) out.push_back(issue.path);
  return out;
}

// The smallest reply that passes. The cases patch their changes over it.
const char* kMinimalPage = R"({"title":"T","pageTypes":["concept","tutorial"],"body_html":"<p>x</p>"})";

TEST(CompiledPageSchema, DefaultsFilledAndUnknownKeysRemoved) {
  Json reply = Json::parse(kMinimalPage);
  // Both the unknown top-level key and the topic's "x" key should be absent from the cleaned
  // value.
  reply["confidence"] = 0.9;
  reply["relatedTopics"] = Json::array({Json{{"slug", "a-b"}, {"title", "AB"}, {"relationship", "see-also"}, {"x", 1}}});
  const Validation v = validateCompiledPage(reply);
  ASSERT_TRUE(v.ok()) << schemaFailureMessage(v.issues);
  // The expected text follows the order in which the validator writes keys. The comparison
  // therefore relies on Json keeping keys in insertion order.
  EXPECT_EQ(v.value.dump(),
            R"({"title":"T","pageTypes":["concept","tutorial"],"tags":[],"relatedTopics":[{"slug":"a-b","title":"AB",)"
            R"("relationship":"see-also"}],"summary":"","body_html":"<p>x</p>"})");
  // One type and four tags pass: the prompt asks for more than the schema demands.
  reply["pageTypes"] = Json::array({"note"});
  reply["tags"] = Json::array({"a", "b", "c", "d"});
  EXPECT_TRUE(validateCompiledPage(reply).ok());
  // Absent and null read alike for fields that may be left out.
  reply["summary"] = nullptr;
  reply["tags"] = nullptr;
  const Validation withNulls = validateCompiledPage(reply);
  ASSERT_TRUE(withNulls.ok());
  EXPECT_EQ(withNulls.value["summary"], "");
  EXPECT_EQ(withNulls.value["tags"], Json::array());
}

TEST(CompiledPageSchema, OperationsKeepTheirOtherKeys) {
  Json reply = Json::parse(kMinimalPage);
  // The second operation's null payload is removed, while the first operation keeps its unknown
  // "extra" key.
  reply["operations"] = Json::parse(R"([{"type":"link","payload":{"to":1},"extra":true},{"type":"x","payload":null}])");
  const Validation v = validateCompiledPage(reply);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v.value["operations"].dump(), R"([{"type":"link","payload":{"to":1},"extra":true},{"type":"x"}])");
}

TEST(CompiledPageSchema, FailingFieldPaths) {
  struct Case {
    const char* name;
    std::string patch;  // merged over the minimal page
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"capitalised type", R"({"pageTypes":["Concept"]})", {"pageTypes.0"}},
      {"four types", R"({"pageTypes":["concept","entity","news","note"]})", {"pageTypes"}},
      {"no types", R"({"pageTypes":[]})", {"pageTypes"}},
      {"types as text", R"({"pageTypes":"concept"})", {"pageTypes"}},
      {"invented and Chinese types", R"({"pageTypes":["concept","概念","howto"]})", {"pageTypes.1", "pageTypes.2"}},
      {"related topic as plain string", R"({"relatedTopics":["Rust"]})", {"relatedTopics.0"}},
      {"related topic without slug", R"({"relatedTopics":[{"title":"x"}]})", {"relatedTopics.0.slug"}},
      {"empty title", R"({"title":""})", {"title"}},
      {"title not text", R"({"title":12})", {"title"}},
      {"tag not text", R"({"tags":["a",3]})", {"tags.1"}},
      {"summary not text", R"({"summary":["a"]})", {"summary"}},
      {"body missing", R"({"body_html":null})", {"body_html"}},
      {"operation without type", R"({"operations":[{"payload":{}}]})", {"operations.0.type"}},
      {"several problems at once", R"({"title":null,"pageTypes":["Concept","News","x","y"]})",
       {"title", "pageTypes", "pageTypes.0", "pageTypes.1", "pageTypes.2", "pageTypes.3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json reply = Json::parse(kMinimalPage);
    // update() replaces top-level keys, so a pageTypes patch replaces the whole array rather than
    // merging into it.
    reply.update(Json::parse(c.patch));
    const Validation v = validateCompiledPage(reply);
    EXPECT_FALSE(v.ok());
    EXPECT_EQ(paths(v), c.paths) << schemaFailureMessage(v.issues);
    // Any failure must leave no partial value behind.
    EXPECT_TRUE(v.value.is_null());
  }
  // An array reply fails at the root, and nothing below the root is checked.
  EXPECT_EQ(paths(validateCompiledPage(Json::array())), std::vector<std::string>{"(root)"});
}

TEST(CompiledPageSchema, MessageNamesFieldAndProblem) {
  Json reply = Json::parse(kMinimalPage);
  // The ';' inside the value is blanked by quoted(), so the message keeps a single entry.
  reply["pageTypes"] = Json::array({"Concept; drop table"});
  const std::string message = schemaFailureMessage(validateCompiledPage(reply).issues);
  // rfind with position 0 tests whether the message starts with the prefix plus the failing path.
  EXPECT_EQ(message.rfind("LLM response failed schema validation: pageTypes.0: ", 0), 0u) << message;
  // A quoted value never brings its own entry separator.
  EXPECT_EQ(message.find(';'), std::string::npos) << message;
}

TEST(IngestDecisionSchema, Cases) {
  EXPECT_TRUE(validateIngestDecision(Json::parse(R"({"action":"create","reason":"r"})")).ok());
  EXPECT_TRUE(validateIngestDecision(Json::parse(R"({"action":"merge","targetPageId":null,"reason":"r"})")).ok());
  // The unknown key "x" is dropped, and the present targetPageId is kept.
  const Validation kept = validateIngestDecision(Json::parse(R"({"action":"append","targetPageId":"p1","reason":"r","x":1})"));
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(kept.value.dump(), R"({"action":"append","targetPageId":"p1","reason":"r"})");
  EXPECT_EQ(paths(validateIngestDecision(Json::parse(R"({"action":"delete","reason":"r"})"))), std::vector<std::string>{"action"});
  // A numeric targetPageId and a missing reason give two issues, in the order the fields are
  // checked.
  EXPECT_EQ(paths(validateIngestDecision(Json::parse(R"({"action":"merge","targetPageId":5})"))),
            (std::vector<std::string>{"targetPageId", "reason"}));
}

TEST(RelationAnalysisSchema, OneBadElementFailsTheReply) {
  const Validation good = validateRelationAnalysis(Json::parse(
      R"({"relations":[{"slug":"a","relationType":"builds_on","confidence":1,"reason":"r","x":2},{"slug":"b","relationType":"related","confidence":0}]})"));
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good.value.dump(),
            R"({"relations":[{"slug":"a","relationType":"builds_on","confidence":1,"reason":"r"},{"slug":"b","relationType":"related","confidence":0}]})");
  struct Case {
    const char* reply;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {R"({"relations":[{"slug":"a","relationType":"related","confidence":1.01}]})", {"relations.0.confidence"}},
      {R"({"relations":[{"slug":"a","relationType":"extends","confidence":0.5}]})", {"relations.0.relationType"}},
      {R"({"relations":[{"slug":"a","relationType":"related","confidence":"0.5"}]})", {"relations.0.confidence"}},
      {R"({"relations":[{"slug":"a","relationType":"related","confidence":0.7},{"relationType":"related","confidence":0.7}]})",
       {"relations.1.slug"}},
      {R"({"relations":{}})", {"relations"}},
      {R"({})", {"relations"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(paths(validateRelationAnalysis(Json::parse(c.reply))), c.paths);
  }
}

TEST(SchemaMessage, ManyProblemsAreCounted) {
  Json reply = Json::parse(kMinimalPage);
  reply["tags"] = Json::array();
  // Twenty-five tags that are not strings give twenty-five issues, tags.0 through tags.24.
  for (int i = 0; i < 25; ++i) reply["tags"].push_back(i);
  const std::string message = schemaFailureMessage(validateCompiledPage(reply).issues);
  // Entries up to tags.19 appear, tags.20 does not, and the remaining five are counted.
  EXPECT_NE(message.find("tags.19: "), std::string::npos);
  EXPECT_EQ(message.find("tags.20: "), std::string::npos);
  EXPECT_NE(message.find("; (+5 more)"), std::string::npos) << message;
}

}  // namespace
}  // namespace tessaron::llm
