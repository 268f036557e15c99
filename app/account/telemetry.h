#pragma once
// Anonymous usage counts: the catalogue of events the application may send, and
// `track`, which sends one. Only event names with counts, flags and option values go
// out — never titles, page text, tags or search words — and nothing at all when the
// signed-in account's settings turn it off (the default is on).
#include <string>
#include <vector>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::account {

struct TelemetryEntry {
  const char* name;
  const char* label;  // shown in the settings card
  const char* props;  // the description of the fields, shown in the settings card
};

const std::vector<TelemetryEntry>& telemetryCatalog();
bool isTelemetryEvent(const std::string& name);

// Sends {event, props, platform, appVersion} to /api/telemetry without waiting and
// without the sign-in token. Never throws; unknown event names are dropped.
void track(core::Context& ctx, const std::string& event, const Json& props = Json::object());

}  // namespace tessaron::account
