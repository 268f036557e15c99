#pragma once
// The catalogue of model providers the service offers in the bring-your-own-key mode
// (GET /api/platform/catalog), kept in memory for 5 minutes from the time it was fetched.
// The cache belongs to one core; time comes from the core's clock. Thread-safe.
#include <cstdint>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::llm {

inline constexpr std::int64_t kCatalogCacheMs = 300000;

// {providers: [{slug, name, models: [{slug, name}]}]}, entries that do not have that
// shape dropped. A fresh cached copy when there is one; failures (service errors,
// network) reach the caller and leave the cache as it was.
Json getCatalog(core::Context& ctx);

// The reply reduced to the shape above (used for replies and for tests).
Json normaliseCatalog(const Json& reply);

}  // namespace tessaron::llm
