#pragma once
// host.* commands: what the desktop host offers the interface beyond the core.
//
//   host.version → "1.8.2"                    host.appDataDir → absolute path
//   host.join {paths:[...]} → path            host.dirname {path} → folder part
//   host.exists {path} → bool                 host.mkdir {path, recursive?}
//   host.readDir {path} → [{name, isDirectory}]
//   host.readFile {path} → Base64 text        host.readTextFile {path} → text (UTF-8)
//   host.writeFile {path, base64}             host.writeTextFile {path, text}
//   host.remove {path, recursive?}            host.rename {from, to}
//   host.stat {path} → {size, isFile, isDirectory}
//   host.pick {title, directory, multiple, recursive, filters} → path | [paths] | null
//   host.save {title, defaultPath, filters} → path | null
//   host.message {message, title?, kind?, buttons?} → label of the pressed button
//   host.openUrl {url}    host.openPath {path}    host.restart
//   host.open_legal_window {label, url, title} → null
//
// File operations are limited to the file scope; picked paths join it.
#include <functional>
#include <string>

#include "app/core/command_table.h"

namespace tessaron::host {

class FileScope;
class Opener;

struct HostServices {
  std::string appDataDir;
  FileScope* scope = nullptr;
  Opener* opener = nullptr;
  // Opens or focuses a legal window; throws with the error text on failure.
  std::function<void(const std::string& label, const std::string& url, const std::string& title)> openLegalWindow;
  // Quits and starts the application again.
  std::function<void()> restart;
};

// `services` must outlive the table.
void registerHostCommands(core::CommandTable& table, const HostServices& services);

}  // namespace tessaron::host
