#pragma once
// Assembles the core for a front end: seams, stores, the command table and the worker
// pool. The CLI, the browser-mode server and the desktop host each own one Runtime.
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "app/core/command_table.h"
#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::api {

struct RuntimeOptions {
  // Application data folder; empty selects the platform's per-user data folder.
  std::string dataDir;
  // A library folder to act on as the custom library path, without sign-in.
  std::optional<std::string> library;
  // Keep everything in memory (the file layer's fallback store); nothing touches disk.
  bool memory = false;
  unsigned workerThreads = 4;
  fs::Dialogs* dialogs = nullptr;
  keys::CredentialStore* credentials = nullptr;
  // Lets a front end add its own commands (the desktop host's) before the table is frozen.
  std::function<void(core::CommandTable&)> extraCommands;
};

class Runtime {
 public:
  // Throws CommandError when the data folder or its key-value store cannot be opened.
  explicit Runtime(const RuntimeOptions& options);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  core::Context& context();
  const core::CommandTable& commands() const;
  const std::string& dataDir() const;

  // Runs a command on the calling thread.
  Json invoke(const std::string& name, const Json& args);
  // Runs a command on the worker pool; the future carries the result or the exception.
  std::future<Json> submit(const std::string& name, Json args);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// The per-user application data folder: $XDG_DATA_HOME (or ~/.local/share) / identifier.
std::string defaultDataDir();
inline constexpr const char* kAppIdentifier = "app.tessaron.rizedov";

}  // namespace tessaron::api
