#pragma once
// The recycle bin (trash/): soft delete, restore, purge, empty, listing and expiry.
// Erasing a page leaves a "page" tombstone for change-set sync.
#include <optional>
#include <string>

#include "app/api/context.h"
#include "app/api/json.h"

namespace tessaron::store {

inline constexpr int kTrashRetentionDays = 30;

// Moves the page (a record, as read) to trash with deletedAt = now.
void softDeletePage(api::Context& ctx, const Json& page);
// Moves the trashed page back (llmResponse, when given, supplies title, pageTypes, tags
// and related); the slug is kept as it is. Returns the restored record.
Json restorePage(api::Context& ctx, const Json& page, const std::optional<Json>& llmResponse = std::nullopt);
void purgePage(api::Context& ctx, const std::string& id);
void emptyTrash(api::Context& ctx);
// Trash items, most recently deleted first.
Json listTrash(api::Context& ctx);
// Erases pages deleted more than `days` ago; returns how many.
int cleanupExpiredTrash(api::Context& ctx, int days = kTrashRetentionDays);

// Writes the record to trash with deletedAt = now and removes its live file; no
// counters, no event (merges use it).
Json archivePageToTrash(api::Context& ctx, const std::string& library, const Json& record);

}  // namespace tessaron::store
