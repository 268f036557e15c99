#pragma once
// The shapes of the three model replies of the wiki engine, checked field by field:
//   CompiledPage      {title, pageTypes, tags, relatedTopics, summary, body_html, operations?}
//   IngestDecision    {action, targetPageId?, reason}
//   RelationAnalysis  {relations: [{slug, relationType, confidence, reason?}]}
// Validation reports every problem with its field path ("pageTypes.0", "(root)") and
// returns the cleaned value: keys not listed removed, defaults filled. A null in a field
// that may be absent counts as absent (models write null for "nothing" as often as they
// leave the key out). Pure; never throws; safe to call concurrently.
#include <string>
#include <vector>

#include "app/core/json.h"

namespace tessaron::llm {

inline constexpr const char* kPageTypeValues[] = {"concept", "entity",     "comparison", "overview", "tutorial",
                                                  "case-study", "analysis", "regulation", "news",     "methodology",
                                                  "opinion", "note",        "quote"};
inline constexpr const char* kRelationTypeValues[] = {"related", "builds_on", "contrasts", "depends_on", "implements"};

struct SchemaIssue {
  std::string path;  // fields joined with ".", or "(root)"
  std::string reason;
};

struct Validation {
  Json value;  // the cleaned value; null when there are issues
  std::vector<SchemaIssue> issues;
  bool ok() const { return issues.empty(); }
};

Validation validateCompiledPage(const Json& reply);
Validation validateIngestDecision(const Json& reply);
Validation validateRelationAnalysis(const Json& reply);

inline constexpr const char* kSchemaFailurePrefix = "LLM response failed schema validation: ";
// kSchemaFailurePrefix + "path: reason" entries joined by "; ".
std::string schemaFailureMessage(const std::vector<SchemaIssue>& issues);

}  // namespace tessaron::llm
