#pragma once
// A page file as the listings keep it between calls: the record without its heavy body,
// the previews, the body text for the search index and the fields looked up most.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/json.h"

namespace tessaron::store {

struct CachedPage {
  // Built in place and never copied or moved: the views below point into the page's
  // own members.
  CachedPage() = default;
  CachedPage(const CachedPage&) = delete;
  CachedPage& operator=(const CachedPage&) = delete;

  std::string fileName;  // "<id>.json" as listed
  bool parsed = false;   // false: not parsable JSON object (listings skip it)
  // The record without `content` and without `outgoingRelations` (when parsed). The
  // relations are kept apart as compact JSON text: in node form they took about two
  // thirds of a cached library's memory, and most listings never read them.
  Json fields;
  std::string packedRelations;    // the stored `outgoingRelations` value; "" when absent
  std::size_t relationsPlace = 0;  // its index among the record's members

  // The stored outgoingRelations: an array, empty when absent or not an array. Parsed
  // at each call; the result is the caller's.
  Json outgoingRelations() const;
  // Calls `visit` with the index, target id and status of each stored relation (text as
  // PageRelationView reads it: "" when absent or not text), reading the packed text
  // without building nodes; the views last for the call. Lint does this for every page.
  void visitRelations(const std::function<void(std::size_t index, std::string_view targetId, std::string_view status)>& visit) const;
  // False only when no relation can mention `needle` (an id, say): a cheap filter before
  // parsing the relations of many pages.
  bool relationsMayMention(std::string_view needle) const;
  // The record without `content`, relations in their place (parsed at each call).
  Json lightRecord() const;

  // Text fields of the record, viewed in `fields` (no second copy); "" when absent or
  // not text. `id` and `slug` are looked up most, the others are read for every page of
  // a library at each ingest.
  std::string_view id;
  std::string_view slug;
  std::string_view updatedAt;  // the listings' sort key
  std::string_view title;
  std::string_view createdAt;
  std::string_view groupId;
  std::string_view sourceUrl;
  bool safeId = false;         // `id` may name a file (isSafePageId)
  // std::hash of `id` and `slug`: lookups over thousands of pages compare these first and
  // touch the texts only on a match.
  std::size_t idHash = 0;
  std::size_t slugHash = 0;
  bool deleted = false;        // carries a non-null `deletedAt`
  std::string plainPreview;  // first 200 UTF-16 units of content.text (trash listing)
  // The preview of a PageSummary (legacy-aware); most pages share it with plainPreview.
  const std::string& summaryPreview() const { return ownSummaryPreview ? *ownSummaryPreview : plainPreview; }
  std::optional<std::string> ownSummaryPreview;  // set only where it differs (merged pages)
  std::string text;            // content.text, "" when absent or not text
  std::vector<std::string> tags;  // the text elements of `tags`
  // title, slug and tags lower-cased (text::toLowerIcu) for matching "[[links]]"; the
  // views show the field itself when lower-casing changes nothing (most slugs).
  std::string_view titleLower;
  std::string_view slugLower;
  std::string ownTitleLower;
  std::string ownSlugLower;
  const std::vector<std::string>& tagsLower() const { return ownTagsLower ? *ownTagsLower : tags; }
  std::optional<std::vector<std::string>> ownTagsLower;  // set only where lower-casing changes a tag
  // readPageById would rewrite this record (old schema or legacy text); such pages are
  // read through it so the rewrite happens.
  bool needsRewrite = false;
};

// Parses the text of a page file (nullopt: unreadable) into the cached form. The result
// is exactly what parsing the whole file as JSON gives: the same files are accepted, and
// `lightRecord()` equals the parsed record with `content` removed. Most files are parsed with a
// fast validating parser; whatever it rejects or cannot reproduce exactly (byte order
// mark, integers beyond 64 bits, "-0", legacy text needing the body) is parsed again by
// the general parser, which decides.
std::shared_ptr<const CachedPage> parseCachedPage(const std::string& fileName, const std::optional<std::string>& text);

// The same, always with the general parser (the reference for tests).
std::shared_ptr<const CachedPage> parseCachedPageSlowly(const std::string& fileName, const std::optional<std::string>& text);

}  // namespace tessaron::store
