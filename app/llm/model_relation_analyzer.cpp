/*
 * Adapts the model-backed relation analysis to the store's analyzer interface. A page object and
 * its candidate summaries are turned into a RelationSubject and a RelationCandidate list and
 * handed to analyzeRelationsWithExisting. That function logs any model, JSON or schema failure and
 * returns an empty array instead.
 */
#include "app/llm/model_relation_analyzer.h"

#include "app/core/json_text.h"
#include "app/llm/relation_analysis.h"

namespace tessaron::llm {

Json ModelRelationAnalyzer::analyze(core::Context& ctx, const Json& page, const Json& candidates) {
  Json chosen = candidates.is_array() ? candidates : Json::array();
  // The prefilter gets an empty subject, so there is no source URL or group to match on. The
  // narrowing therefore relies on the later steps, ending with the most recently updated pages.
  if (chosen.size() > kUnfilteredCandidateMax) chosen = prefilterRelationCandidates({}, chosen);
  if (chosen.empty()) return Json::array();
  // A missing or non-string title becomes an empty text. The fourth field, the source URL, is
  // always empty here.
  RelationSubject subject{page.is_object() && page.contains("title") && page["title"].is_string()
                              ? page["title"].get<std::string>()
                              : std::string(),
                          textItems(page, "pageTypes"), textItems(page, "tags"), std::string(),
                          textItems(page, "keyPoints")};
  return analyzeRelationsWithExisting(ctx, subject, relationCandidatesFromSummaries(chosen));
}

void installModelRelationAnalyzer(core::Context& ctx) {
  store::setRelationAnalyzer(ctx, std::make_shared<ModelRelationAnalyzer>());
}

}  // namespace tessaron::llm
