/*
 * Publishes page-change events on the context's event bus as a JSON payload of reason and optional
 * pageId. It also turns that payload back into typed arguments for a listener, dropping other
 * event names and non-object payloads.
 */
#include "app/store/page_events.h"

#include "app/core/event_bus.h"
#include "app/core/events.h"

namespace tessaron::store {

void emitPagesChanged(core::Context& ctx, const std::string& reason, const std::optional<std::string>& pageId) {
  Json payload{{"reason", reason}};
  if (pageId) payload["pageId"] = *pageId;
  ctx.events.publish(core::kPagesChanged, payload);
}

std::function<void()> onPagesChanged(core::Context& ctx,
                                     std::function<void(const std::string&, const std::optional<std::string>&)> listener) {
  core::EventBus& bus = ctx.events;
  const std::uint64_t token = bus.subscribe([listener = std::move(listener)](const std::string& name, const Json& payload) {
    if (name != core::kPagesChanged || !payload.is_object()) return;
    std::optional<std::string> pageId;
    // A pageId that is present but not a string reaches the listener as nullopt.
    if (payload.contains("pageId") && payload["pageId"].is_string()) pageId = payload["pageId"].get<std::string>();
    listener(payload.value("reason", std::string()), pageId);
  });
  // The returned function holds the bus by reference, so it must not be called after the context's
  // bus is gone.
  return [&bus, token] { bus.unsubscribe(token); };
}

}  // namespace tessaron::store
