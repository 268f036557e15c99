#include "app/api/runtime.h"

#include <cstdlib>
#include <filesystem>

#include "app/core/clock.h"
#include "app/core/command_error.h"
#include "app/api/build_command_table.h"
#include "app/core/event_bus.h"
#include "app/core/jobs.h"
#include "app/core/random.h"
#include "app/core/worker_pool.h"
#include "app/fs/disk_file_system.h"
#include "app/fs/fallback_file_system.h"
#include "app/fs/key_value_store.h"
#include "app/fs/library_locks.h"
#include "app/fs/library_location.h"

namespace tessaron::api {

using namespace core;

namespace {
std::unique_ptr<fs::KeyValueStore> openKeyValueStore(const RuntimeOptions& options, const std::string& dataDir) {
  if (options.memory) return std::make_unique<fs::MemoryKeyValueStore>();
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  if (ec) fail("cannot create the application data folder " + dataDir + ": " + ec.message());
  return std::make_unique<fs::SqliteKeyValueStore>(dataDir + "/local-storage.sqlite3");
}
}  // namespace

struct Runtime::Parts {
  std::string dataDir;
  SecureRandom random;
  SystemClock clock;
  std::unique_ptr<fs::KeyValueStore> kv;
  std::unique_ptr<fs::FileSystem> files;
  std::unique_ptr<fs::LibraryLocation> location;
  fs::LibraryLocks locks;
  EventBus events;
  std::unique_ptr<WorkerPool> pool;
  std::unique_ptr<JobManager> jobs;
  std::unique_ptr<Context> context;
  CommandTable commands;
};

Runtime::Runtime(const RuntimeOptions& options) : parts_(std::make_unique<Parts>()) {
  auto& p = *parts_;
  p.dataDir = options.dataDir.empty() ? defaultDataDir() : options.dataDir;
  p.kv = openKeyValueStore(options, p.dataDir);
  if (options.memory) {
    p.files = std::make_unique<fs::FallbackFileSystem>(*p.kv);
  } else {
    p.files = std::make_unique<fs::DiskFileSystem>();
  }
  p.location = std::make_unique<fs::LibraryLocation>(*p.kv, p.dataDir, !options.memory);
  if (options.library) p.location->setLibraryOverride(*options.library);
  p.location->initCachedLibraryPath();
  p.pool = std::make_unique<WorkerPool>(options.workerThreads);
  p.jobs = std::make_unique<JobManager>(p.events, *p.pool);
  p.context = std::make_unique<Context>(Context{*p.files, *p.kv, *p.location, p.locks, p.clock, p.random, p.events,
                                                *p.jobs, options.dialogs, options.credentials, !options.memory});
  p.commands = buildCommandTable();
  if (options.extraCommands) options.extraCommands(p.commands);
}

Runtime::~Runtime() {
  // Drain the pool before the services its tasks use go away.
  if (parts_) parts_->pool.reset();
}

Context& Runtime::context() { return *parts_->context; }
const CommandTable& Runtime::commands() const { return parts_->commands; }
const std::string& Runtime::dataDir() const { return parts_->dataDir; }

Json Runtime::invoke(const std::string& name, const Json& args) {
  return parts_->commands.invoke(*parts_->context, name, args);
}

std::future<Json> Runtime::submit(const std::string& name, Json args) {
  auto promise = std::make_shared<std::promise<Json>>();
  auto future = promise->get_future();
  parts_->pool->submit([this, promise, name, args = std::move(args)] {
    try {
      promise->set_value(invoke(name, args));
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  return future;
}

std::string defaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/" + kAppIdentifier;
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.local/share/" + kAppIdentifier;
  return std::string("/tmp/") + kAppIdentifier;
}

}  // namespace tessaron::api
