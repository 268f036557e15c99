#pragma once
#include "app/core/command_table.h"

namespace tessaron::fs {

// host.* file, path and dialog commands: the files and folders the interface may use
// beyond the library store, limited to the file-access scope like every other command.
//
//   host.join {paths} → path                  host.dirname {path} → folder part
//   host.exists {path} → bool                 host.mkdir {path, recursive?}
//   host.readDir {path} → [{name, isDirectory}]
//   host.readFile {path} → Base64             host.readTextFile {path} → text (UTF-8)
//   host.writeFile {path, base64}             host.writeTextFile {path, text}
//   host.remove {path, recursive?}            host.rename {from, to}
//   host.stat {path} → {size, isFile, isDirectory}
//   host.pick {title, directory, multiple, recursive, filters} → path | [paths] | null
//   host.save {title, defaultPath, filters} → path | null
//   host.message {message, title?, kind?, buttons?} → label of the pressed button
// What the user picks or saves to joins the scope.
void registerHostFileCommands(core::CommandTable& table);

}  // namespace tessaron::fs
