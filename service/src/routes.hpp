#pragma once
// Route tables, one file per area of the interface.

#include "http_support.hpp"
#include "service_context.hpp"

namespace tessaron::service {

void registerAuthRoutes(Router& router, ServiceContext& ctx);
void registerSyncRoutes(Router& router, ServiceContext& ctx);
void registerBackupRoutes(Router& router, ServiceContext& ctx);
void registerLlmRoutes(Router& router, ServiceContext& ctx);
void registerIngestRoutes(Router& router, ServiceContext& ctx);
void registerInfoRoutes(Router& router, ServiceContext& ctx);  // config, updates, telemetry, legal
void registerAdminRoutes(Router& router, ServiceContext& ctx);  // test mode only

// Resolves the caller's account from the bearer token or throws ApiError 401.
Account requireAccount(ServiceContext& ctx, const HttpRequest& req);

// ISO 8601 UTC text of unix seconds.
std::string isoTime(std::int64_t unixSeconds);

}  // namespace tessaron::service
