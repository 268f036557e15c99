#pragma once
// The page-change event (core::kPagesChanged) {reason, pageId?}.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/core/context.h"

namespace tessaron::store {

// reason: "created", "updated", "merged", "group-changed", "soft-deleted", "restored",
// "purged" or "trash-emptied".
void emitPagesChanged(core::Context& ctx, const std::string& reason, const std::optional<std::string>& pageId = std::nullopt);

// Subscribes to page-change events only; returns the unsubscribe function.
std::function<void()> onPagesChanged(core::Context& ctx,
                                     std::function<void(const std::string& reason, const std::optional<std::string>& pageId)> listener);

}  // namespace tessaron::store
