#pragma once
// The process-wide page-change event "pages-changed" {reason, pageId?}.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/core/context.h"

namespace tessaron::store {

inline constexpr const char* kPagesChangedEvent = "pages-changed";

// reason: "created", "updated", "merged", "group-changed", "soft-deleted", "restored",
// "purged" or "trash-emptied".
void emitPagesChanged(core::Context& ctx, const std::string& reason, const std::optional<std::string>& pageId = std::nullopt);

// Subscribes to page-change events only; returns the unsubscribe function.
std::function<void()> onPagesChanged(core::Context& ctx,
                                     std::function<void(const std::string& reason, const std::optional<std::string>& pageId)> listener);

}  // namespace tessaron::store
