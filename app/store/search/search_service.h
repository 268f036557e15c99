#pragma once
// The search index of one core and what keeps it following the active library.
//
// The index keeps itself current: every page-change event records what changed (one
// page, or possibly anything), and the next query first applies exactly that, re-reading
// only pages whose fingerprint moved. So a search right after a save, merge, deletion,
// restore, sync or import sees the change without a refresh by the caller and without
// rebuilding the index.
//
// Thread-safe: queries may run on several workers at once; refreshes are serialised.
#include <cstddef>
#include <string_view>
#include <vector>

#include "app/core/context.h"
#include "app/core/json.h"
#include "app/store/search/search_index.h"

namespace tessaron::store {

// Brings the index up to date with a PageSummary list (the caller's view of the library).
void refreshSearchIndex(core::Context& ctx, const Json& summaries);
// Brings the index up to date with the active library's live pages.
void refreshSearchIndexFromLibrary(core::Context& ctx);

// The index with every recorded change applied (a first use builds it from the active
// library). The reference stays valid for the context's lifetime.
const SearchIndex& currentSearchIndex(core::Context& ctx);

// What the last catch-up before a query did; for tests and diagnostics.
struct SearchCatchUp {
  enum class Kind { None, Pages, Library } kind = Kind::None;
  std::size_t reread = 0;   // pages read from disk
  std::size_t removed = 0;  // pages dropped from the index
};
SearchCatchUp lastSearchCatchUp(core::Context& ctx);

}  // namespace tessaron::store
