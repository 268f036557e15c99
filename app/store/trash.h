#pragma once
// The recycle bin (trash/): soft delete, restore, purge, empty, listing and expiry.
// Erasing a page leaves a "page" tombstone for change-set sync.
#include <optional>
#include <string>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::store {

inline constexpr int kTrashRetentionDays = 30;

// Moves the page (a record, as read) to trash with deletedAt = now.
void softDeletePage(core::Context& ctx, const Json& page);
// Moves the trashed page back (llmResponse, when given, supplies title, pageTypes, tags
// and related); the slug is kept as it is. Returns the restored record.
Json restorePage(core::Context& ctx, const Json& page, const std::optional<Json>& llmResponse = std::nullopt);
void purgePage(core::Context& ctx, const std::string& id);
void emptyTrash(core::Context& ctx);
// Trash items, most recently deleted first.
Json listTrash(core::Context& ctx);
// Erases pages deleted more than `days` ago; returns how many.
int cleanupExpiredTrash(core::Context& ctx, int days = kTrashRetentionDays);

// Writes the record to trash with deletedAt = now and removes its live file; no
// counters, no event (merges use it).
Json archivePageToTrash(core::Context& ctx, const std::string& library, const Json& record);

}  // namespace tessaron::store
