#include "app/llm/model_relation_analyzer.h"

#include "app/llm/relation_analysis.h"

namespace tessaron::llm {

namespace {

std::vector<std::string> textList(const Json& object, const char* field) {
  std::vector<std::string> out;
  if (!object.is_object() || !object.contains(field) || !object[field].is_array()) return out;
  for (const auto& item : object[field])
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

}  // namespace

Json ModelRelationAnalyzer::analyze(core::Context& ctx, const Json& page, const Json& candidates) {
  Json chosen = candidates.is_array() ? candidates : Json::array();
  if (chosen.size() > kUnfilteredCandidateMax) chosen = prefilterRelationCandidates({}, chosen);
  if (chosen.empty()) return Json::array();
  RelationSubject subject{page.is_object() && page.contains("title") && page["title"].is_string()
                              ? page["title"].get<std::string>()
                              : std::string(),
                          textList(page, "pageTypes"), textList(page, "tags"), std::string(),
                          textList(page, "keyPoints")};
  return analyzeRelationsWithExisting(ctx, subject, relationCandidatesFromSummaries(chosen));
}

void installModelRelationAnalyzer(core::Context& ctx) {
  store::setRelationAnalyzer(ctx, std::make_shared<ModelRelationAnalyzer>());
}

}  // namespace tessaron::llm
