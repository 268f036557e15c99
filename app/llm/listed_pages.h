#pragma once
// The existing pages as the model pipeline looks at them: a few fields read in place,
// without building or copying a record per page. A library holds thousands of pages and
// every ingest looks at all of them (the decision lists them, the links are matched
// against them, the relation candidates are chosen from them), while only a few dozen
// are ever handed on whole.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/content/page_ref.h"
#include "app/content/wikilinks.h"
#include "app/core/json.h"

namespace tessaron::store {
struct CachedPage;
}

namespace tessaron::llm {

struct ListedPage {
  std::string_view id;
  std::string_view slug;
  std::string_view title;
  std::string_view preview;
  std::string_view groupId;    // "" when none
  std::string_view sourceUrl;  // "" when none
  std::string_view createdAt;  // "" when not a text
  std::string_view updatedAt;
  // The tags when read from the page cache (else from `record`).
  const std::vector<std::string>* tags = nullptr;
  // Lower-case forms for link matching, when read from the page cache (else computed
  // when needed).
  std::string_view titleLower;
  std::string_view slugLower;
  const std::vector<std::string>* tagsLower = nullptr;
  // The record or summary the fields were read from; for building a PageSummary.
  const Json* record = nullptr;
  bool recordIsSummary = false;
};

// Views into `summaries` (PageSummary objects), which must outlive them.
std::vector<ListedPage> listedPagesFromSummaries(const Json& summaries);
// Views into cache entries (store::listPageEntries), which must outlive them.
std::vector<ListedPage> listedPagesFromCache(const std::vector<std::shared_ptr<const store::CachedPage>>& entries);

// The PageSummary of a listed page.
Json summaryOf(const ListedPage& page);
// The fields link matching needs.
std::vector<content::PageRef> pageRefsOf(const std::vector<ListedPage>& pages);
// content::matchAnchorsToPages over the listed pages, with the lower-case forms the page
// cache keeps where there are some.
std::vector<content::WikilinkMatch> matchAnchorsToListed(const std::vector<std::string>& anchors,
                                                         const std::vector<ListedPage>& pages, std::string_view excludeId);
// The pages the matches name, for content::mergeWikilinkRelations.
std::vector<content::PageRef> pageRefsOfMatched(const std::vector<ListedPage>& pages,
                                                const std::vector<content::WikilinkMatch>& matches);

}  // namespace tessaron::llm
