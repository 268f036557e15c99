#pragma once
// The structural health check: orphans, dangling relations, stale pages and likely
// duplicate slugs, scored without the model.
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/context.h"
#include "app/core/json.h"
#include "app/store/duplicate_slugs.h"

namespace tessaron::store {

inline constexpr int kStaleDays = 90;
inline constexpr int kOrphanMinDays = 14;

// → LintReport
Json runLint(core::Context& ctx);

}  // namespace tessaron::store
