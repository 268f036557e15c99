#include "host/bridge.h"

#include <QMetaObject>

#include <mutex>

#include "app/api/dispatch.h"
#include "app/api/runtime.h"
#include "app/core/event_bus.h"

namespace tessaron::host {

// Event listeners and command replies arrive on the core's threads; they may still be
// running while the bridge goes away, so they reach it only through this guarded pointer.
struct Bridge::Relay {
  std::mutex mutex;
  Bridge* target = nullptr;

  // Runs `emitIt` on the bridge's thread if the bridge still exists.
  template <typename F>
  void post(F emitIt) {
    std::lock_guard lock(mutex);
    if (target == nullptr) return;
    Bridge* bridge = target;
    QMetaObject::invokeMethod(bridge, [bridge, emitIt] { emitIt(bridge); }, Qt::QueuedConnection);
  }
};

Bridge::Bridge(api::Runtime& runtime, QObject* parent)
    : QObject(parent), runtime_(runtime), relay_(std::make_shared<Relay>()) {
  relay_->target = this;
  subscription_ = runtime_.context().events.subscribe([relay = relay_](const std::string& name, const Json& payload) {
    const auto qname = QString::fromStdString(name);
    const auto qpayload = QString::fromStdString(api::dumpSafe(payload));
    relay->post([qname, qpayload](Bridge* b) { emit b->eventPublished(qname, qpayload); });
  });
}

Bridge::~Bridge() {
  {
    std::lock_guard lock(relay_->mutex);
    relay_->target = nullptr;
  }
  runtime_.context().events.unsubscribe(subscription_);
}

void Bridge::invoke(double id, const QString& command, const QString& argsJson) {
  runtime_.dispatchAsync(command.toStdString(), argsJson.toStdString(), [relay = relay_, id](api::Reply reply) {
    const auto text = QString::fromStdString(api::replyText(reply));
    relay->post([id, text](Bridge* b) { emit b->replied(id, text); });
  });
}

}  // namespace tessaron::host
