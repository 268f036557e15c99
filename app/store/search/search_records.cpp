#include "app/store/search/search_records.h"

#include <string>

namespace tessaron::store {
namespace {

// How a template string shows a JSON value: texts raw, absent values as "undefined".
std::string joinForm(const Json& object, const char* field) {
  const auto it = object.find(field);
  if (it == object.end()) return "undefined";
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

std::string textOf(const Json& object, const char* field) {
  if (!object.is_object()) return {};
  const auto it = object.find(field);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<IndexedDocument> indexedDocumentFromRecord(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  IndexedDocument doc;
  doc.id = textOf(record, "id");
  doc.slug = textOf(record, "slug");
  doc.title = textOf(record, "title");
  const auto tags = record.find("tags");
  if (tags != record.end() && tags->is_array()) {
    for (const Json& tag : *tags) {
      if (tag.is_string()) doc.tags.push_back(tag.get<std::string>());
    }
  }
  const auto content = record.find("content");
  if (content != record.end()) doc.text = textOf(*content, "text");
  return doc;
}

IndexedDocument indexedDocumentFromCached(const CachedPage& page) {
  IndexedDocument doc = indexedDocumentFromRecord(page.light).value_or(IndexedDocument{});
  doc.text = page.text;
  return doc;
}

std::vector<PageStamp> stampsFromSummaries(const Json& summaries) {
  std::vector<PageStamp> out;
  if (!summaries.is_array()) return out;
  out.reserve(summaries.size());
  for (const Json& s : summaries) {
    if (!s.is_object()) continue;
    const auto id = s.find("id");
    if (id == s.end() || !id->is_string()) continue;
    out.push_back(PageStamp{id->get<std::string>(), searchFingerprint(joinForm(s, "updatedAt"), joinForm(s, "version"))});
  }
  return out;
}

Json searchResultToJson(const SearchResult& r) {
  Json out = {{"pageId", r.pageId}, {"slug", r.slug}, {"title", r.title}, {"fields", r.fields}};
  if (r.snippet) {
    out["snippet"] = *r.snippet;
    Json ranges = Json::array();
    for (const auto& [start, end] : r.snippetRanges) ranges.push_back(Json::array({start, end}));
    out["snippetRanges"] = std::move(ranges);
  }
  return out;
}

}  // namespace tessaron::store
