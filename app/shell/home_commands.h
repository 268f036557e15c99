#pragma once
#include "app/core/command_table.h"

namespace tessaron::shell {

// shell.listHomePages {pageType?} → {total, matched, pages}: the home screen's cards, the
// first 12 of store.listRecentPages, each PageSummary with `updatedLabel` (how long ago
// it was updated, relative_time.h).
void registerHomeCommands(core::CommandTable& table);

}  // namespace tessaron::shell
