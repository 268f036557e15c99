/*
 * Checks the search_records conversions: summaries to stamps, records to indexed documents,
 * results to JSON, and a cached page lending its body instead of copying it.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "app/store/search/search_records.h"

namespace tessaron::store {
namespace {

TEST(SearchRecords, SummariesBecomeStampsWithTheJoinedFingerprint) {
  const Json summaries = Json::parse(R"([
    {"id": "a", "updatedAt": "2026-01-01T00:00:00.000Z", "version": 3},
    {"id": "b", "updatedAt": "2026-01-02T00:00:00.000Z"},
    {"id": 7, "updatedAt": "x", "version": 1},
    "not an object",
    {"id": "c", "updatedAt": null, "version": "2"}
  ])");
  const std::vector<PageStamp> stamps = stampsFromSummaries(summaries);
  // Three of the five entries survive, because the numeric id 7 and the bare string are skipped.
  ASSERT_EQ(stamps.size(), 3u);
  EXPECT_EQ(stamps[0].id, "a");
  EXPECT_EQ(stamps[0].fingerprint, "2026-01-01T00:00:00.000Z:3");
  EXPECT_EQ(stamps[1].fingerprint, "2026-01-02T00:00:00.000Z:undefined");
  // The JSON null updatedAt dumps as "null", while the text version "2" is joined without quotes.
  EXPECT_EQ(stamps[2].fingerprint, "null:2");
  // An object is not an array, so no stamps come out.
  EXPECT_TRUE(stampsFromSummaries(Json::object()).empty());
}

TEST(SearchRecords, RecordFieldsAndResultJson) {
  const Json record = Json::parse(R"({"id": "p", "slug": "s", "title": "T", "tags": ["x", 3, "y"],
                                      "content": {"delta": {"ops": []}, "text": "body"}, "extra": 1})");
  const auto doc = indexedDocumentFromRecord(record);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->id, "p");
  // The non-text tag 3 is dropped, and the rest keep their order.
  EXPECT_EQ(doc->tags, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(doc->text, "body");
  EXPECT_FALSE(indexedDocumentFromRecord(Json::array()));
  // A content value that is not an object still yields a document, with empty text.
  EXPECT_EQ(indexedDocumentFromRecord(Json::parse(R"({"id": "q", "content": "bad"})"))->text, "");

  SearchResult hit{"p", "s", "T", {"title", "body"}, std::string("…body"), {{1, 5}}};
  EXPECT_EQ(searchResultToJson(hit).dump(),
            R"({"pageId":"p","slug":"s","title":"T","fields":["title","body"],"snippet":"…body","snippetRanges":[[1,5]]})");
  SearchResult titleOnly{"p", "s", "T", {"title"}, std::nullopt, {}};
  // Without a snippet, neither the snippet key nor the snippetRanges key is written.
  EXPECT_EQ(searchResultToJson(titleOnly).dump(), R"({"pageId":"p","slug":"s","title":"T","fields":["title"]})");
}

TEST(SearchRecords, CachedPageLendsItsBodyInsteadOfCopyingIt) {
  const auto page = parseCachedPage("p.json", std::string(R"({"id": "p", "slug": "s", "title": "T", "tags": ["x"],
                                                                "content": {"text": "body text"}, "updatedAt": "u"})"));
  const IndexedDocument copied = indexedDocumentFromCached(*page);
  const IndexedDocument lent = indexedDocumentSharingText(page);
  EXPECT_EQ(lent.text, "");
  ASSERT_TRUE(lent.sharedText);
  // The lent text is the cached page's own string, not a copy of it.
  EXPECT_EQ(lent.sharedText.get(), &page->text);
  EXPECT_EQ(*lent.sharedText, copied.text);
  EXPECT_EQ(std::tie(lent.id, lent.slug, lent.title, lent.tags, lent.updatedAt),
            std::tie(copied.id, copied.slug, copied.title, copied.tags, copied.updatedAt));
}

}  // namespace
}  // namespace tessaron::store
