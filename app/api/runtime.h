#pragma once
// Assembles the core for a front end: seams, stores, the file-access scope, the command
// table and the worker pool. The CLI, the browser-mode server and the desktop host each
// own one Runtime.
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "app/api/dispatch.h"
#include "app/core/command_table.h"
#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::fs {
class FileScope;
}
namespace tessaron::account {
class HttpClient;
}

namespace tessaron::api {

// The service base URL of this build.
std::string defaultServiceUrl();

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
  core::Platform* platform = nullptr;
  // Base URL of the service; empty leaves the core without one (offline tools).
  std::string serviceUrl = defaultServiceUrl();
  // The HTTP seam under the service client; null selects libcurl.
  account::HttpClient* http = nullptr;
  // Check every command result against its declaration (on in test builds by default).
  bool checkResults = kCheckResultsByDefault;

#ifdef TESSARON_CHECK_RESULTS
  static constexpr bool kCheckResultsByDefault = true;
#else
  static constexpr bool kCheckResultsByDefault = false;
#endif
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
  fs::FileScope& scope();

  // Runs a command on the calling thread.
  Json invoke(const std::string& name, const Json& args);
  // Runs a command on the worker pool; the future carries the result or the exception.
  std::future<Json> submit(const std::string& name, Json args);
  // The front ends' path: parses the argument text, runs the command on the worker pool
  // and hands the reply to `done` on a worker thread.
  void dispatchAsync(std::string command, std::string argsJson, std::function<void(Reply)> done);
  // The same with parsed arguments, waiting for the reply (for transports whose own
  // threads wait anyway).
  Reply dispatchOnPool(std::string command, Json args);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// The per-user application data folder: $XDG_DATA_HOME (or ~/.local/share) / identifier.
std::string defaultDataDir();

}  // namespace tessaron::api
