/*
 * Keeps listeners in a token-keyed map under one mutex, and tokens count up from 1. publish copies
 * the listeners under the lock, then calls them without it in token order.
 */
#include "app/core/event_bus.h"

#include <vector>

namespace tessaron::core {

std::uint64_t EventBus::subscribe(Listener listener) {
  std::lock_guard lock(mutex_);
  const auto token = next_++;
  listeners_.emplace(token, std::move(listener));
  return token;
}

void EventBus::unsubscribe(std::uint64_t token) {
  std::lock_guard lock(mutex_);
  listeners_.erase(token);
}

void EventBus::publish(const std::string& name, const Json& payload) {
  // Copy first so a listener may unsubscribe (or subscribe) without deadlocking.
  std::vector<Listener> snapshot;
  {
    std::lock_guard lock(mutex_);
    snapshot.reserve(listeners_.size());
    for (const auto& [token, listener] : listeners_) snapshot.push_back(listener);
  }
  // A listener removed during this loop still gets the current event from the snapshot.
  for (const auto& listener : snapshot) listener(name, payload);
}

}  // namespace tessaron::core
