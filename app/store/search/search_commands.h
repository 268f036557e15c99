#pragma once
// The search commands ("search.<operation>"). One index per command table lives for the
// whole run of the front end that built the table.
#include <optional>
#include <string>
#include <vector>

#include "app/core/command_table.h"
#include "app/core/json.h"
#include "app/store/search/search_records.h"

namespace tessaron::store {

// Registers:
//   search.search {query, limit? = 50} → results. When the index does not yet follow the
//     active library (a fresh process, or the library was switched), it is first
//     refreshed from `listAllPages`, so a one-shot invocation finds pages too.
//   search.refreshSearchIndex {pages?} → null. `pages` is a PageSummary list; without
//     it the active library's `listAllPages` is used. Refreshes run one after another.
void registerSearchCommands(core::CommandTable& table);

}  // namespace tessaron::store
