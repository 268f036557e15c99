#pragma once
// How much disk the media folder takes, for the settings screen.
#include <cstdint>

#include "app/core/context.h"

namespace tessaron::media {

// The sum of the sizes of the regular files in the active library's media folder (0 when
// it is missing or unreadable). Answered from a cache per library path for two minutes
// unless `force`. Never throws.
std::uint64_t getMediaUsage(core::Context& ctx, bool force = false);
void clearMediaUsageCache(core::Context& ctx);

}  // namespace tessaron::media
