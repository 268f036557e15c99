#pragma once
#include "app/core/command_table.h"

namespace tessaron::shell {

// host.* commands of the running application and the desktop system:
//   host.version → "1.8.2"        host.appDataDir → absolute path
//   host.openUrl {url}            host.openPath {path}        host.restart
//   host.open_legal_window {label, url, title}
// The last four need the desktop host (core::Platform); elsewhere they fail with
// "not available without the desktop host".
void registerPlatformCommands(core::CommandTable& table);

}  // namespace tessaron::shell
