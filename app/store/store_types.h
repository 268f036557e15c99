#pragma once
// The named record types of the library store as the command catalogue describes them.
#include "app/core/command_table.h"

namespace tessaron::store {

// Defines PageRecord, PageSummary, GraphPage, LibraryManifest, PageRelation,
// UnresolvedRelation, MergeRecord, Annotation, GroupRecord, GroupNode, Tombstone,
// TrashItem, RelatedForPage, LintReport and SearchResult.
void defineStoreTypes(core::CommandTable& table);

}  // namespace tessaron::store
