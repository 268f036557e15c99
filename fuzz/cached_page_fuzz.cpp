// Page files are read in bulk by a fast parser that hands anything unusual to the general
// one. Property: for any bytes, both paths give the same cached page.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/store/cached_page.h"

namespace {

void mustEqual(bool same, const char* field) {
  if (same) return;
  std::fprintf(stderr, "fast and general parse differ in %s\n", field);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaron::store;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto fast = parseCachedPage("p.json", text);
  const auto slow = parseCachedPageSlowly("p.json", text);
  mustEqual(fast->parsed == slow->parsed, "parsed");
  if (!slow->parsed) return 0;
  mustEqual(fast->fields == slow->fields, "fields");
  mustEqual(fast->relationsPlace == slow->relationsPlace && fast->outgoingRelations() == slow->outgoingRelations(), "relations");
  mustEqual(fast->lightRecord() == slow->lightRecord(), "light record");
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
