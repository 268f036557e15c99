#pragma once
// Relations of a new page to the pages already in the library: the model's relation
// analysis (`analyzeRelationsWithExisting`), the choice of candidates shown to it
// (`prefilterRelationCandidates`) and the proposal step of an ingest (`proposeRelations`),
// which skips the model when the page's own [[links]] already found its neighbours.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "app/content/wikilinks.h"
#include "app/core/context.h"
#include "app/core/json.h"
#include "app/llm/listed_pages.h"
#include "app/llm/relation_prompt.h"
#include "app/llm/wiki_compile.h"

namespace tessaron::llm {

inline constexpr std::size_t kRelationCandidateLimit = 50;
// Up to this many candidates go to the model unfiltered.
inline constexpr std::size_t kUnfilteredCandidateMax = 80;

// [{slug, relationType, confidence, reason?}]; empty on any failure (logged). Reports
// "analyzing-relations".
Json analyzeRelationsWithExisting(core::Context& ctx, const RelationSubject& page,
                                  const std::vector<RelationCandidate>& candidates, const StageCallback& onStage = {});

struct PrefilterSubject {
  std::string sourceUrl;  // empty when none
  std::string groupId;    // empty when none
  std::string createdAt;  // ISO time; empty when unknown
};

// At most `limit` of the candidates, without duplicates: those from the same web host,
// then the same group, then created within 14 days of the new page, then the rest by
// updatedAt, newest first. Returns positions in `candidates`.
std::vector<std::size_t> prefilterRelationCandidates(const PrefilterSubject& page, const std::vector<ListedPage>& candidates,
                                                     std::size_t limit = kRelationCandidateLimit);
// The same over PageSummary objects.
Json prefilterRelationCandidates(const PrefilterSubject& page, const Json& candidates,
                                 std::size_t limit = kRelationCandidateLimit);

// The host of an http(s) address without a leading "www." label, lower-cased; empty when
// the address has none or cannot be read.
std::string sourceHost(const std::string& url);

struct ProposeCallbacks {
  StageCallback onStage;
  // Called with the shortened step list when the model is skipped.
  std::function<void(const std::vector<std::string>& steps)> onStepsChange;
};

// Proposals for a new page record against the candidates (the page itself excluded by
// the caller), given the anchor matches of its text.
Json proposeRelations(core::Context& ctx, const Json& page, const std::vector<ListedPage>& candidates,
                      const std::vector<content::WikilinkMatch>& matches, const ProposeCallbacks& callbacks = {});
// The same over PageSummary objects.
Json proposeRelations(core::Context& ctx, const Json& page, const Json& candidates,
                      const std::vector<content::WikilinkMatch>& matches, const ProposeCallbacks& callbacks = {});

// The candidate list of the prompt from PageSummary objects.
std::vector<RelationCandidate> relationCandidatesFromSummaries(const Json& summaries);

// The first `count` non-empty trimmed lines of a text.
std::vector<std::string> firstLines(const std::string& text, std::size_t count);

}  // namespace tessaron::llm
