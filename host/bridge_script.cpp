/*
 * Builds the page script as one immediately invoked function: a TESSARON_CONFIG variable holding
 * the service URL as compact JSON, then the web channel client and the bridge script, both read
 * from built-in resources.
 */
#include "host/bridge_script.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace tessaron::host {

namespace {
QString resource(const QString& path) {
  QFile f(path);
  // A missing resource throws rather than yielding an empty and silently broken script.
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("missing built-in resource " + path.toStdString());
  return QString::fromUtf8(f.readAll());
}
}  // namespace

QString bridgeScriptSource(const QString& serviceUrl) {
  const auto config = QJsonDocument(QJsonObject{{QStringLiteral("serviceUrl"), serviceUrl}}).toJson(QJsonDocument::Compact);
  return QStringLiteral("(function () {\nvar TESSARON_CONFIG = ") + QString::fromUtf8(config) + QStringLiteral(";\n") +
         resource(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + QStringLiteral("\n") +
         resource(QStringLiteral(":/tessaron/bridge.js")) + QStringLiteral("\n})();\n");
}

}  // namespace tessaron::host
