// Page files are read in bulk by a fast parser that hands anything unusual to the general
// one. Property: for any bytes, both paths give the same cached page.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/store/cached_page.h"
#include "app/store/relation_views.h"

namespace {

// Aborting with the field's name lets the crash report say which field the two parsers disagreed
// on, and lets the fuzzer keep the input.
void mustEqual(bool same, const char* field) {
  if (same) return;
  std::fprintf(stderr, "fast and general parse differ in %s\n", field);
  std::abort();
}

}  // namespace

// Both parsers get the same file name and bytes, so any field that comes from the name matches
// too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaron::store;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto fast = parseCachedPage("p.json", text);
  const auto slow = parseCachedPageSlowly("p.json", text);
  mustEqual(fast->parsed == slow->parsed, "parsed");
  // When the general parser rejects the input, only agreement on rejecting it is required; the
  // other fields are not compared.
  if (!slow->parsed) return 0;
  mustEqual(fast->fields == slow->fields, "fields");
  mustEqual(fast->relationsPlace == slow->relationsPlace && fast->outgoingRelations() == slow->outgoingRelations(), "relations");
  mustEqual(fast->lightRecord() == slow->lightRecord(), "light record");
  std::vector<std::pair<std::string, std::string>> visited, expected;
  // visitRelations passes an index, a target and a status for each relation. The collected pairs
  // must equal the slow page's outgoing relations, read through PageRelationView, in the same
  // order.
  fast->visitRelations([&](std::size_t, std::string_view target, std::string_view status) { visited.emplace_back(target, status); });
  for (const auto& relation : slow->outgoingRelations())
    expected.emplace_back(PageRelationView(relation).targetId(), PageRelationView(relation).status());
  mustEqual(visited == expected, "visited relations");
  mustEqual(fast->id == slow->id && fast->slug == slow->slug, "id/slug");
  mustEqual(fast->idHash == slow->idHash && fast->slugHash == slow->slugHash, "hashes");
  mustEqual(fast->safeId == slow->safeId && fast->deleted == slow->deleted, "flags");
  mustEqual(fast->summaryPreview() == slow->summaryPreview() && fast->plainPreview == slow->plainPreview, "previews");
  mustEqual(fast->text == slow->text && fast->updatedAt == slow->updatedAt, "text/updatedAt");
  mustEqual(fast->needsRewrite == slow->needsRewrite, "needsRewrite");
  mustEqual(fast->titleLower == slow->titleLower && fast->slugLower == slow->slugLower && fast->tagsLower() == slow->tagsLower(),
            "lower-cased fields");
  return 0;
}
