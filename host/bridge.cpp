#include "host/bridge.h"

#include <QMetaObject>

#include <mutex>

#include "app/core/command_error.h"
#include "app/core/event_bus.h"
#include "app/api/runtime.h"

namespace tessaron::host {

namespace {
// Invalid UTF-8 from a file or a store must not make the reply itself fail.
std::string dumpSafe(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }
}  // namespace

// Event listeners run on whichever thread publishes; they may still be running while
// the bridge goes away, so they reach it only through this guarded pointer.
struct Bridge::Relay {
  std::mutex mutex;
  Bridge* target = nullptr;
};

Bridge::Bridge(api::Runtime& runtime, QObject* parent)
    : QObject(parent), runtime_(runtime), relay_(std::make_shared<Relay>()) {
  relay_->target = this;
  pool_.setMaxThreadCount(4);
  subscription_ = runtime_.context().events.subscribe([relay = relay_](const std::string& name, const Json& payload) {
    const auto qname = QString::fromStdString(name);
    const auto qpayload = QString::fromStdString(dumpSafe(payload));
    std::lock_guard lock(relay->mutex);
    if (relay->target == nullptr) return;
    Bridge* target = relay->target;
    QMetaObject::invokeMethod(
        target, [target, qname, qpayload] { emit target->eventPublished(qname, qpayload); }, Qt::QueuedConnection);
  });
}

Bridge::~Bridge() {
  {
    std::lock_guard lock(relay_->mutex);
    relay_->target = nullptr;
  }
  runtime_.context().events.unsubscribe(subscription_);
  // Replies still queued for this object are dropped with it.
  pool_.waitForDone();
}

std::string Bridge::dispatch(api::Runtime& runtime, const std::string& command, const std::string& argsJson) {
  try {
    Json args = argsJson.empty() ? Json::object() : Json::parse(argsJson, nullptr, false);
    if (args.is_discarded()) throw core::CommandError("BadRequest", "arguments are not valid JSON", 400);
    return dumpSafe(Json{{"result", runtime.invoke(command, args)}});
  } catch (const std::exception& e) {
    return dumpSafe(Json{{"error", core::errorEnvelope(e)}});
  }
}

void Bridge::invoke(double id, const QString& command, const QString& argsJson) {
  pool_.start([this, id, command = command.toStdString(), args = argsJson.toStdString()] {
    const auto reply = QString::fromStdString(dispatch(runtime_, command, args));
    QMetaObject::invokeMethod(this, [this, id, reply] { emit replied(id, reply); }, Qt::QueuedConnection);
  });
}

}  // namespace tessaron::host
