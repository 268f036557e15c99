#pragma once
// The script that gives the interface its window.tessaronBridge: the web channel's own
// client library followed by the host's bridge script, all in one function scope so
// that nothing but the bridge object lands on the page's global object.
#include <QString>

namespace tessaron::host {

QString bridgeScriptSource(const QString& serviceUrl);

}  // namespace tessaron::host
