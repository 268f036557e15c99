/*
 * Proposes relations between a page and existing pages through the model. When wikilink matching
 * already found strong hits, the model is skipped. Large candidate lists are first narrowed in
 * priority order: same source host, same group, created within 14 days, then the most recently
 * updated. The chosen summaries become RelationCandidates for the relation prompt, and the reply
 * is parsed and checked against the relation schema. A failing chat call, JSON extraction or
 * schema check is logged and yields an empty array rather than an exception.
 */
#include "app/llm/relation_analysis.h"

#include <algorithm>

#include "app/core/clock.h"
#include "app/core/json_text.h"
#include "app/core/log.h"
#include "app/llm/chat_client.h"
#include "app/llm/llm_json.h"
#include "app/llm/reply_schemas.h"
#include "app/store/page_record_view.h"
#include "app/text/trim.h"

namespace tessaron::llm {

namespace {

// 14 days in milliseconds: 14 × 86,400,000 = 1,209,600,000.
constexpr std::int64_t kNearInTimeMs = 14LL * 24 * 60 * 60 * 1000;

// "YYYY-MM-DDTHH:MM:SS.mmmZ", the form formatIsoUtc writes.
bool isCanonicalIso(std::string_view t) {
  // Checks exactly 24 characters with '-', '-', 'T', ':', ':', '.' and 'Z' at their fixed
  // positions.
  if (t.size() != 24 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' || t[19] != '.' ||
      t[23] != 'Z')
    return false;
  // Every other position must be a digit. Only the shape is checked, not whether the month or hour
  // values are in range.
  for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 22})
    if (t[i] < '0' || t[i] > '9') return false;
  return true;
}

// A non-object, a missing field and a non-string value all give an empty text.
std::string textField(const Json& object, const char* field) {
  if (!object.is_object()) return {};
  auto it = object.find(field);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only ASCII A-Z is shifted by 32; bytes of multi-byte UTF-8 characters are left as they are.
std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

}  // namespace

// Returns up to `count` trimmed, non-empty lines. CR and LF each end a line, so "\r\n" yields an
// empty piece that is dropped, and blank lines do not count toward `count`. Example: "a\r\n\r\n b"
// with count 5 gives {"a", "b"}.
std::vector<std::string> firstLines(const std::string& text, std::size_t count) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The `<=` lets a trailing empty segment be examined. The loop ends through the npos break once
  // no separator is left.
  while (start <= text.size() && lines.size() < count) {
    const auto end = text.find_first_of("\r\n", start);
    std::string line = text::trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (!line.empty()) lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// One candidate per array element, with nothing filtered out. The preview is taken from the
// summary's "preview" field, or is empty.
std::vector<RelationCandidate> relationCandidatesFromSummaries(const Json& summaries) {
  std::vector<RelationCandidate> out;
  if (!summaries.is_array()) return out;
  for (const auto& s : summaries) {
    const store::PageRecordView view(s);
    out.push_back({view.slug(), view.title(), textItems(view.pageTypes()), textField(s, "preview")});
  }
  return out;
}

Json analyzeRelationsWithExisting(core::Context& ctx, const RelationSubject& page,
                                  const std::vector<RelationCandidate>& candidates, const StageCallback& onStage) {
  // The stage is reported before the call, so it is announced even when the call then fails.
  if (onStage) onStage("analyzing-relations");
  std::string reply;
  try {
    // Building the prompt is inside the try as well, so an exception from it is also logged and
    // turned into an empty result.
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
  // Only a reply that passed validation reaches here. Its relations array is moved out of the
  // validated value.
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
  // Only the text after the last '@' is kept, so any user-info part is dropped.
  if (const auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  std::string host = authority;
  // A bracketed IPv6 host keeps its brackets and loses any port after ']'. An unclosed '[' gives
  // "".
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string::npos) return {};
    host = host.substr(0, close + 1);
  } else if (const auto colon = host.find(':'); colon != std::string::npos) {
    host = host.substr(0, colon);
  }
  host = lowerAscii(host);
  while (!host.empty() && host.back() == '.') host.pop_back();
  // A host that ends up empty or contains whitespace or a backslash is rejected as "".
  if (host.empty() || host.find_first_of(" \t\r\n\\") != std::string::npos) return {};
  if (host.rfind("www.", 0) == 0 && host.size() > 4) host = host.substr(4);
  return host;
}

// Returns candidate indices grouped in the order of the rule that picked them. `take` ignores
// indices already taken and anything past `limit`, so each index appears at most once and the
// result never exceeds `limit`. Example: with limit 50, 10 same-host pages and 45 same-group
// pages, 5 of them also same-host, gives 10 + 40 = 50, and the later steps add nothing.
std::vector<std::size_t> prefilterRelationCandidates(const PrefilterSubject& page, const std::vector<ListedPage>& candidates,
                                                     std::size_t limit) {
  std::vector<std::size_t> out;
  std::vector<bool> taken(candidates.size(), false);
  const auto take = [&](std::size_t index) {
    if (out.size() >= limit || taken[index]) return;
    taken[index] = true;
    out.push_back(index);
  };
  // With an empty subject host this step is skipped. Candidates without a URL are skipped without
  // being parsed.
  const std::string host = sourceHost(page.sourceUrl);
  if (!host.empty())
    for (std::size_t i = 0; i < candidates.size(); ++i)
      if (!candidates[i].sourceUrl.empty() && sourceHost(std::string(candidates[i].sourceUrl)) == host) take(i);
  // An empty group id disables the group step, so pages without a group are not matched to each
  // other.
  if (!page.groupId.empty())
    for (std::size_t i = 0; i < candidates.size(); ++i)
      if (candidates[i].groupId == page.groupId) take(i);
  std::int64_t createdMs = 0;
  // Skipped when the list is already full or when the subject's creation time does not parse.
  if (out.size() < limit && core::parseIsoUtc(page.createdAt, createdMs)) {
    // Times in the written form compare as texts, which spares parsing thousands of them;
    // anything else is parsed.
    const std::string earliest = core::formatIsoUtc(createdMs - kNearInTimeMs);
    const std::string latest = core::formatIsoUtc(createdMs + kNearInTimeMs);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const std::string_view created = candidates[i].createdAt;
      if (isCanonicalIso(created)) {
        // The fixed-width, zero-padded form sorts as text in time order, so the bounds compare
        // directly. Both ends are inclusive, matching the `<=` in the parsed path below.
        if (created >= earliest && created <= latest) take(i);
        continue;
      }
      std::int64_t otherMs = 0;
      // Creation times that are neither in the written form nor parseable are skipped.
      if (!core::parseIsoUtc(std::string(created), otherMs)) continue;
      const std::int64_t distance = otherMs > createdMs ? otherMs - createdMs : createdMs - otherMs;
      if (distance <= kNearInTimeMs) take(i);
    }
  }
  if (out.size() < limit) {
    std::vector<std::size_t> rest;
    for (std::size_t i = 0; i < candidates.size(); ++i)
      if (!taken[i]) rest.push_back(i);
    // `wanted` never exceeds rest.size(), so the iterator passed to partial_sort stays in range.
    const std::size_t wanted = std::min(rest.size(), limit - out.size());
    // Only the newest `wanted` are needed, in order.
    std::partial_sort(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(wanted), rest.end(),
                      [&](std::size_t a, std::size_t b) {
                        // updatedAt values are compared directly, larger first. Ties go to the
                        // lower index, which keeps the order deterministic.
                        if (candidates[a].updatedAt != candidates[b].updatedAt)
                          return candidates[a].updatedAt > candidates[b].updatedAt;
                        return a < b;
                      });
    // None of these can be rejected: each index is still untaken, and out.size() + wanted <=
    // limit.
    for (std::size_t i = 0; i < wanted; ++i) take(rest[i]);
  }
  return out;
}

// A non-array gives an empty array. The returned indices are applied directly to `candidates`, so
// the original summary objects come back whole and in prefilter order.
Json prefilterRelationCandidates(const PrefilterSubject& page, const Json& candidates, std::size_t limit) {
  Json out = Json::array();
  if (!candidates.is_array()) return out;
  for (const auto i : prefilterRelationCandidates(page, listedPagesFromSummaries(candidates), limit))
    out.push_back(candidates[i]);
  return out;
}

Json proposeRelations(core::Context& ctx, const Json& page, const std::vector<ListedPage>& candidates,
                      const std::vector<content::WikilinkMatch>& matches, const ProposeCallbacks& callbacks) {
  // Strong wikilink hits skip the model entirely and replace the announced steps with the shorter
  // flow. The count of scores of 80 or more is used only for the log line.
  if (content::hasStrongWikilinkHits(matches)) {
    const auto strong = std::count_if(matches.begin(), matches.end(), [](const auto& m) { return m.score >= 80; });
    core::logInfo("[ingest] wikilink 已捕获 " + std::to_string(strong) + " 个高置信度命中，跳过 LLM-as-retriever");
    if (callbacks.onStepsChange) callbacks.onStepsChange({"sending-parallel", "compiling-parallel", "saving"});
    return Json::array();
  }
  const store::PageRecordView record(page);
  Json chosen = Json::array();
  // Only lists longer than kUnfilteredCandidateMax are prefiltered, with the default limit.
  // Shorter lists are summarised whole.
  if (candidates.size() > kUnfilteredCandidateMax) {
    const Json* created = record.createdAtAsStored();
    // A non-string or missing stored creation time becomes an empty text. A missing group id
    // becomes an empty text, which disables the group step.
    const PrefilterSubject subject{textField(page, "sourceUrl"), record.groupId().value_or(""),
                                   created && created->is_string() ? created->get<std::string>() : ""};
    for (const auto i : prefilterRelationCandidates(subject, candidates)) chosen.push_back(summaryOf(candidates[i]));
  } else {
    for (const auto& c : candidates) chosen.push_back(summaryOf(c));
  }
  RelationSubject subject{record.title(), textItems(record.pageTypes()), textItems(record.tags()),
                          textField(page, "sourceUrl"), firstLines(record.contentText(), 5)};
  // With nothing to relate to, the model could only invent targets.
  if (chosen.empty()) {
    // The stage is still reported, as it would be on the path that calls the model.
    if (callbacks.onStage) callbacks.onStage("analyzing-relations");
    return Json::array();
  }
  return analyzeRelationsWithExisting(ctx, subject, relationCandidatesFromSummaries(chosen), callbacks.onStage);
}

// Converts the summaries to ListedPages and delegates; the delegate turns the chosen ones back
// into summaries with summaryOf.
Json proposeRelations(core::Context& ctx, const Json& page, const Json& candidates,
                      const std::vector<content::WikilinkMatch>& matches, const ProposeCallbacks& callbacks) {
  return proposeRelations(ctx, page, listedPagesFromSummaries(candidates), matches, callbacks);
}

}  // namespace tessaron::llm
