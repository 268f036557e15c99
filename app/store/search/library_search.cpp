/*
 * Builds the sidebar's search sections from one trimmed, lower-cased query. Group names are
 * filtered by plain substring. The index's title and tag matcher then fills the title and tag
 * sections and records every matched page. A single index search finally feeds both the body
 * section, which skips the recorded pages, and the usage counts. Every key of the result is
 * present from the start, so a blank query returns empty sections and zero counts.
 */
#include "app/store/search/library_search.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "app/store/group_views.h"
#include "app/store/search/search_records.h"
#include "app/text/lower_case.h"
#include "app/text/trim.h"
#include "app/text/utf16.h"
#include "app/text/utf8.h"

namespace tessaron::store {
namespace {

Json pageHit(const TitleTagMatch& m) { return Json{{"pageId", m.pageId}, {"slug", m.slug}, {"title", m.title}}; }

// Results that matched only in the title or tags are not body hits.
bool hasBody(const SearchResult& r) { return std::find(r.fields.begin(), r.fields.end(), "body") != r.fields.end(); }

}  // namespace

Json searchLibrarySections(const SearchIndex& index, const Json& groups, std::string_view text,
                           const LibrarySearchLimits& limits) {
  // Malformed bytes become U+FFFD first, so every text handed back is valid JSON text.
  const std::string q = text::toLowerSimple(text::trimWellFormed(text));
  Json out{{"query", q},          {"groups", Json::array()},  {"titleHits", Json::array()}, {"titleCount", 0},
           {"tagHits", Json::array()}, {"tagCount", 0},        {"bodyHits", Json::array()},
           {"usage", Json{{"queryLen", 0}, {"titleHits", 0}, {"tagHits", 0}, {"bodyHits", 0}}}};
  if (q.empty()) return out;

  if (groups.is_array()) {
    for (const Json& g : groups) {
      const GroupRecordView group(g);
      const std::string name = group.name();
      if (text::toLowerSimple(name).find(q) == std::string::npos) continue;
      out["groups"].push_back(Json{{"id", group.id()}, {"name", name}});
    }
  }

  std::unordered_set<std::string> listed;
  std::size_t titleCount = 0;
  std::size_t tagCount = 0;
  // Each match goes to exactly one section, title taking precedence over tag. Counting continues
  // past limits.listed, so the counts stay complete while the lists stop growing.
  for (const TitleTagMatch& m : index.matchTitlesAndTags(q)) {
    listed.insert(m.pageId);
    if (m.inTitle) {
      if (titleCount++ < limits.listed) out["titleHits"].push_back(pageHit(m));
    } else if (tagCount++ < limits.listed) {
      out["tagHits"].push_back(pageHit(m));
    }
  }
  out["titleCount"] = titleCount;
  out["tagCount"] = tagCount;

  // One search serves both: the first `body` results are what the section draws from.
  const std::vector<SearchResult> results = index.search(q, std::max(limits.body, limits.usageBody));
  std::size_t usageBodyHits = 0;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const SearchResult& r = results[i];
    if (!hasBody(r)) continue;
    // Usage counts by position among the first usageBody results and includes already-listed
    // pages. With 60 "zeta" pages matched by title, bodyHits is empty but usage reports 50.
    if (i < limits.usageBody) ++usageBodyHits;
    if (i < limits.body && !listed.count(r.pageId)) out["bodyHits"].push_back(searchResultToJson(r));
  }

  // The length is measured in UTF-16 units, so an emoji outside the BMP counts as 2.
  out["usage"] = Json{{"queryLen", text::utf16Length(text::decodeUtf8(q))},
                      {"titleHits", titleCount},
                      {"tagHits", tagCount},
                      {"bodyHits", usageBodyHits}};
  return out;
}

}  // namespace tessaron::store
