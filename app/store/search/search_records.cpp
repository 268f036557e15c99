/*
 * Converts store page JSON into the search index's types and back. Page records or cached pages
 * become IndexedDocument values, and page summaries or records become PageStamp id/fingerprint
 * pairs. A SearchResult becomes response JSON. Before they are joined, each updatedAt and version
 * value is rendered as text through joinForm.
 */
#include "app/store/search/search_records.h"

#include <string>

#include "app/store/page_record_view.h"
#include "app/store/record_view.h"

namespace tessaron::store {
namespace {

// How a template string shows a JSON value: texts raw, absent values as "undefined".
std::string joinForm(const Json* value) {
  // A null pointer means the field is absent. A JSON null is different: it dumps as "null", so
  // updatedAt null with version "2" stamps as "null:2".
  if (!value) return "undefined";
  if (value->is_string()) return value->get<std::string>();
  return value->dump();
}

}  // namespace

std::optional<IndexedDocument> indexedDocumentFromRecord(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  const PageRecordView page(record);
  IndexedDocument doc;
  doc.id = page.id();
  doc.slug = page.slug();
  doc.title = page.title();
  for (const Json& tag : page.tags()) {
    if (tag.is_string()) doc.tags.push_back(tag.get<std::string>());
  }
  doc.text = page.contentText();
  doc.updatedAt = page.updatedAt();
  return doc;
}

IndexedDocument indexedDocumentFromCached(const CachedPage& page) {
  IndexedDocument doc = indexedDocumentFromRecord(page.fields).value_or(IndexedDocument{});
  // The fields come from the light record, and the cached body text then replaces any content text
  // that record held.
  doc.text = page.text;
  return doc;
}

IndexedDocument indexedDocumentSharingText(const std::shared_ptr<const CachedPage>& page) {
  IndexedDocument doc = indexedDocumentFromRecord(page->fields).value_or(IndexedDocument{});
  doc.text.clear();
  // This is the aliasing shared_ptr constructor: it points at page->text but shares ownership of
  // the whole CachedPage. The body therefore stays alive while any document holds it.
  doc.sharedText = std::shared_ptr<const std::string>(page, &page->text);
  return doc;
}

std::vector<PageStamp> stampsFromSummaries(const Json& summaries) {
  std::vector<PageStamp> out;
  if (!summaries.is_array()) return out;
  out.reserve(summaries.size());
  for (const Json& s : summaries) {
    if (!s.is_object()) continue;
    const PageRecordView summary(s);
    if (!summary.idIsText()) continue;
    out.push_back(PageStamp{summary.id(), searchFingerprint(joinForm(summary.updatedAtAsStored()), joinForm(summary.versionAsStored()))});
  }
  return out;
}

std::optional<PageStamp> stampOfRecord(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  const PageRecordView page(record);
  if (!page.idIsText()) return std::nullopt;
  // These are the fallbacks passed to storedOr. Where it falls back, a record with neither field
  // stamps as ":1".
  const Json updatedAt = storedOr(page.updatedAtAsStored(), "");
  const Json version = storedOr(page.versionAsStored(), 1);
  return PageStamp{page.id(), searchFingerprint(joinForm(&updatedAt), joinForm(&version))};
}

Json searchResultToJson(const SearchResult& r) {
  Json out = {{"pageId", r.pageId}, {"slug", r.slug}, {"title", r.title}, {"fields", r.fields}};
  // The snippet and its ranges are written together, and only when a snippet exists. For example,
  // range {1, 5} becomes [[1,5]].
  if (r.snippet) {
    out["snippet"] = *r.snippet;
    Json ranges = Json::array();
    for (const auto& [start, end] : r.snippetRanges) ranges.push_back(Json::array({start, end}));
    out["snippetRanges"] = std::move(ranges);
  }
  return out;
}

}  // namespace tessaron::store
