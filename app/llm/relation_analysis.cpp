#include "app/llm/relation_analysis.h"

#include <algorithm>
#include <set>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/llm/chat_client.h"
#include "app/llm/llm_json.h"
#include "app/llm/reply_schemas.h"
#include "app/store/page_record_view.h"
#include "app/text/trim.h"

namespace tessaron::llm {

namespace {

constexpr std::int64_t kNearInTimeMs = 14LL * 24 * 60 * 60 * 1000;

std::vector<std::string> textList(const Json& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const auto& item : list)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

std::string textField(const Json& object, const char* field) {
  if (!object.is_object()) return {};
  auto it = object.find(field);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

}  // namespace

std::vector<std::string> firstLines(const std::string& text, std::size_t count) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size() && lines.size() < count) {
    const auto end = text.find_first_of("\r\n", start);
    std::string line = text::trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (!line.empty()) lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::vector<RelationCandidate> relationCandidatesFromSummaries(const Json& summaries) {
  std::vector<RelationCandidate> out;
  if (!summaries.is_array()) return out;
  for (const auto& s : summaries) {
    const store::PageRecordView view(s);
    out.push_back({view.slug(), view.title(), textList(view.pageTypes()), textField(s, "preview")});
  }
  return out;
}

Json analyzeRelationsWithExisting(core::Context& ctx, const RelationSubject& page,
                                  const std::vector<RelationCandidate>& candidates, const StageCallback& onStage) {
  if (onStage) onStage("analyzing-relations");
  std::string reply;
  try {
    reply = chatCompletion(ctx, {{"system", relationSystemPrompt()}, {"user", relationUserMessage(page, candidates)}},
                           ChatOptions{0.2, 8000, "wiki_ingest"});
  } catch (const std::exception& e) {
    core::logWarning(std::string("[llm-wiki] analyzeRelationsWithExisting 失败：") + e.what());
    return Json::array();
  }
  Json parsed;
  try {
    parsed = parseLlmJson(reply);
  } catch (const std::exception& e) {
    core::logWarning(std::string("[llm-wiki] analyzeRelations JSON 提取失败：") + e.what());
    return Json::array();
  }
  Validation checked = validateRelationAnalysis(parsed);
  if (!checked.ok()) {
    core::logWarning("[llm-wiki] analyzeRelations 响应解析失败：" + schemaFailureMessage(checked.issues));
    return Json::array();
  }
  return std::move(checked.value["relations"]);
}

std::string sourceHost(const std::string& url) {
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos || schemeEnd == 0) return {};
  const std::string scheme = lowerAscii(url.substr(0, schemeEnd));
  if (scheme != "http" && scheme != "https") return {};
  const auto authorityStart = schemeEnd + 3;
  const auto authorityEnd = url.find_first_of("/?#", authorityStart);
  std::string authority = url.substr(authorityStart, authorityEnd == std::string::npos ? std::string::npos
                                                                                         : authorityEnd - authorityStart);
  if (const auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  std::string host = authority;
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string::npos) return {};
    host = host.substr(0, close + 1);
  } else if (const auto colon = host.find(':'); colon != std::string::npos) {
    host = host.substr(0, colon);
  }
  host = lowerAscii(host);
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (host.empty() || host.find_first_of(" \t\r\n\\") != std::string::npos) return {};
  if (host.rfind("www.", 0) == 0 && host.size() > 4) host = host.substr(4);
  return host;
}

Json prefilterRelationCandidates(const PrefilterSubject& page, const Json& candidates, std::size_t limit) {
  Json out = Json::array();
  if (!candidates.is_array()) return out;
  std::set<std::size_t> taken;
  const auto take = [&](std::size_t index) {
    if (out.size() >= limit || !taken.insert(index).second) return;
    out.push_back(candidates[index]);
  };
  const std::string host = sourceHost(page.sourceUrl);
  if (!host.empty())
    for (std::size_t i = 0; i < candidates.size(); ++i)
      if (sourceHost(textField(candidates[i], "sourceUrl")) == host) take(i);
  if (!page.groupId.empty())
    for (std::size_t i = 0; i < candidates.size(); ++i)
      if (textField(candidates[i], "groupId") == page.groupId) take(i);
  std::int64_t createdMs = 0;
  if (core::parseIsoUtc(page.createdAt, createdMs)) {
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      std::int64_t otherMs = 0;
      if (!core::parseIsoUtc(textField(candidates[i], "createdAt"), otherMs)) continue;
      const std::int64_t distance = otherMs > createdMs ? otherMs - createdMs : createdMs - otherMs;
      if (distance <= kNearInTimeMs) take(i);
    }
  }
  if (out.size() < limit) {
    std::vector<std::size_t> rest;
    for (std::size_t i = 0; i < candidates.size(); ++i)
      if (!taken.count(i)) rest.push_back(i);
    std::stable_sort(rest.begin(), rest.end(), [&](std::size_t a, std::size_t b) {
      return textField(candidates[a], "updatedAt") > textField(candidates[b], "updatedAt");
    });
    for (const auto i : rest) take(i);
  }
  return out;
}

Json proposeRelations(core::Context& ctx, const Json& page, const Json& candidates,
                      const std::vector<content::WikilinkMatch>& matches, const ProposeCallbacks& callbacks) {
  if (content::hasStrongWikilinkHits(matches)) {
    const auto strong = std::count_if(matches.begin(), matches.end(), [](const auto& m) { return m.score >= 80; });
    core::logInfo("[ingest] wikilink 已捕获 " + std::to_string(strong) + " 个高置信度命中，跳过 LLM-as-retriever");
    if (callbacks.onStepsChange) callbacks.onStepsChange({"sending-parallel", "compiling-parallel", "saving"});
    return Json::array();
  }
  const store::PageRecordView record(page);
  Json chosen = candidates.is_array() ? candidates : Json::array();
  if (chosen.size() > kUnfilteredCandidateMax) {
    const Json* created = record.createdAtAsStored();
    chosen = prefilterRelationCandidates(
        {textField(page, "sourceUrl"), record.groupId().value_or(""), created && created->is_string() ? created->get<std::string>() : ""},
        chosen);
  }
  RelationSubject subject{record.title(), textList(record.pageTypes()), textList(record.tags()),
                          textField(page, "sourceUrl"), firstLines(record.contentText(), 5)};
  // With nothing to relate to, the model could only invent targets.
  if (chosen.empty()) {
    if (callbacks.onStage) callbacks.onStage("analyzing-relations");
    return Json::array();
  }
  return analyzeRelationsWithExisting(ctx, subject, relationCandidatesFromSummaries(chosen), callbacks.onStage);
}

}  // namespace tessaron::llm
