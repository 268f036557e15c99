#pragma once
// The search commands ("search.<operation>"). One index per core lives for the whole run
// of the front end that built it and follows the library by itself (search_service.h).
#include "app/core/command_table.h"

namespace tessaron::store {

// Registers:
//   search.search {query, limit? = 50} → results, after the index caught up with every
//     page change so far (a first use builds it from the active library).
//   search.searchLibrary {query, limit? = 200} → the sidebar's sections (library_search.h).
//   search.refreshSearchIndex {pages?} → null. `pages` is a PageSummary list; without it
//     the active library's live pages are used. Refreshes run one after another.
void registerSearchCommands(core::CommandTable& table);

}  // namespace tessaron::store
