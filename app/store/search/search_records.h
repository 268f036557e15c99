#pragma once
// Conversions between the page JSON of the store (records, summaries) and the search
// index's own types.
#include <memory>
#include <optional>
#include <vector>

#include "app/core/json.h"
#include "app/store/cached_page.h"
#include "app/store/search/search_index.h"
#include "app/store/search/search_refresh.h"

namespace tessaron::store {

// {id, slug, title, tags, text = content.text} of a page record; tags that are not texts
// are skipped and missing fields read as empty. nullopt when the record is not an object.
std::optional<IndexedDocument> indexedDocumentFromRecord(const Json& record);
// The same from a cached page file (its light record and body text); equals the result
// for the full record when the page is parsed.
IndexedDocument indexedDocumentFromCached(const CachedPage& page);
// The same with the body left in the cached page (`sharedText` points into it, `text`
// stays empty), for an index that should not copy every body.
IndexedDocument indexedDocumentSharingText(const std::shared_ptr<const CachedPage>& page);

// The {id, fingerprint} of each PageSummary; `updatedAt` and `version` are written as
// the interface's string join writes them (a number as its digits, an absent field as
// "undefined"). Entries without a text `id` are skipped.
std::vector<PageStamp> stampsFromSummaries(const Json& summaries);
// The stamp the PageSummary of a live page record would give (its `updatedAt` "" and
// `version` 1 when absent, as summaries fill them); nullopt without a text `id`.
std::optional<PageStamp> stampOfRecord(const Json& record);

// {pageId, slug, title, fields, snippet?, snippetRanges?}; the snippet fields only with a
// body match, ranges as [start, end] pairs.
Json searchResultToJson(const SearchResult& result);

}  // namespace tessaron::store
