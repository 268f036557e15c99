#pragma once
// The object the interface talks to over the web channel. The page-side script turns it
// into window.tessaronBridge = {invoke(command, argsJson) → Promise<replyJson>, onEvent}.
//
// invoke() returns at once: the command runs on the core's worker pool and its reply
// comes back as replied(id, json) with json = {"result": ...} or {"error": {...}}.
// Events of the core are forwarded as eventPublished(name, payloadJson).
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

namespace tessaron::api {
class Runtime;
}

namespace tessaron::host {

class Bridge final : public QObject {
  Q_OBJECT
 public:
  explicit Bridge(api::Runtime& runtime, QObject* parent = nullptr);
  ~Bridge() override;

  Q_INVOKABLE void invoke(double id, const QString& command, const QString& argsJson);

 signals:
  void replied(double id, const QString& replyJson);
  void eventPublished(const QString& name, const QString& payloadJson);

 private:
  struct Relay;
  api::Runtime& runtime_;
  std::shared_ptr<Relay> relay_;
  std::uint64_t subscription_ = 0;
};

}  // namespace tessaron::host
