#pragma once
// Double-bracket page links: finding "[[anchor]]" texts, matching them to pages,
// turning matches into relation proposals, and the links stored in a document.
// Pure; never throw; safe to call concurrently.
#include <string>
#include <string_view>
#include <vector>

#include "app/core/json.h"
#include "app/content/page_ref.h"

namespace tessaron::content {

// Every "[[" + 1–60 characters without "[" or "]" + "]]"; inner text trimmed; empty ones
// skipped; duplicates removed keeping the first.
std::vector<std::string> extractWikilinkAnchors(std::string_view text);

struct WikilinkMatch {
  std::string anchor;  // as written
  std::string id;      // target page
  std::string slug;
  std::string title;
  int score = 0;       // 100 title, 95 slug, 90 tag equal; 80 title contains; 70 contains title; 60 tag contains
};

// Scores each lower-cased anchor against every page except `excludeId`; the first page
// with the highest score wins. Anchors without a score yield nothing.
std::vector<WikilinkMatch> matchAnchorsToPages(const std::vector<std::string>& anchors,
                                               const std::vector<PageRef>& pages, std::string_view excludeId);

// A page as anchors are scored against it, its fields already lower-cased with
// text::toLowerIcu. Callers that match against every page of a library at each ingest
// keep these forms with the pages instead of lower-casing them anew.
struct LinkTarget {
  std::string_view id;
  std::string_view slug;
  std::string_view title;
  std::string_view titleLower;
  std::string_view slugLower;
  const std::vector<std::string>* tagsLower = nullptr;  // null: no tags
};

// matchAnchorsToPages over targets given with their lower-case forms.
std::vector<WikilinkMatch> matchAnchorsToTargets(const std::vector<std::string>& anchors,
                                                 const std::vector<LinkTarget>& targets, std::string_view excludeId);

// Relation proposals {slug, relationType:"related", confidence:0.92,
// reason:"wikilink: [[" + anchor + "]]"} as a JSON array.
Json wikilinkRelations(const std::vector<WikilinkMatch>& matches);

// The model's proposals (a JSON array, kept first and unchanged), then the wikilink
// proposals whose target page is not already the target of a model proposal.
Json mergeWikilinkRelations(const Json& modelProposals, const std::vector<WikilinkMatch>& matches,
                            const std::vector<PageRef>& pages);

// True when at least 2 matches score 80 or more.
bool hasStrongWikilinkHits(const std::vector<WikilinkMatch>& matches);

struct DocumentLink {
  std::string target;  // the text after "wikilink://"
  std::string text;    // the run's text without trailing newlines, or the target for an embed
};

// Each distinct wikilink:// target of the document once (first occurrence).
std::vector<DocumentLink> collectDeltaWikilinks(const Json& doc);

struct WikilinkDiff {
  std::vector<std::string> add;     // targets not yet the targetSlug of any outgoing relation
  std::vector<std::string> remove;  // ids of "manual" relations whose targetSlug is no longer linked
};

// `outgoingRelations` is the page's outgoingRelations array (objects with `id`,
// `targetSlug`, `source`); malformed entries are ignored.
WikilinkDiff diffManualWikilinks(const std::vector<DocumentLink>& links, const Json& outgoingRelations);

}  // namespace tessaron::content
