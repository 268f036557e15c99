/*
 * Assembles and owns one instance of the core for a front end. The constructor fills Parts in
 * dependency order: the key-value store, then the file layer over it, the library location, the
 * path scope and the scoped caller file view, dialogs, the pool and job manager, the Context that
 * references them, the optional service client, startup hooks, and last the command table. invoke
 * runs a command on the caller's thread, while submit, dispatchAsync and dispatchOnPool queue it
 * on the pool. The destructor stops the pool before any other part is destroyed, because queued
 * tasks reach into the Context and the table through `this`.
 */
#include "app/api/runtime.h"

#include <cstdlib>
#include <filesystem>

#include "app/account/curl_http_client.h"
#include "app/account/service_requester.h"
#include "app/api/build_command_table.h"
#include "app/core/clock.h"
#include "app/core/command_error.h"
#include "app/core/event_bus.h"
#include "app/core/jobs.h"
#include "app/core/random.h"
#include "app/core/version.h"
#include "app/core/worker_pool.h"
#include "app/fs/disk_file_system.h"
#include "app/fs/fallback_file_system.h"
#include "app/fs/file_scope.h"
#include "app/fs/granting_dialogs.h"
#include "app/fs/key_value_store.h"
#include "app/fs/library_location.h"
#include "app/fs/library_locks.h"
#include "app/fs/scoped_file_system.h"
#include "app/media/image_ref_migration.h"
#include "app/llm/model_relation_analyzer.h"
#include "app/shell/startup.h"

namespace tessaron::api {

using namespace core;

namespace {
// In memory mode the store lives in memory and no folder is created. Otherwise the data folder is
// created first, and if that fails, fail reports the folder and the system message.
std::unique_ptr<fs::KeyValueStore> openKeyValueStore(const RuntimeOptions& options, const std::string& dataDir) {
  if (options.memory) return std::make_unique<fs::MemoryKeyValueStore>();
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  if (ec) fail("cannot create the application data folder " + dataDir + ": " + ec.message());
  return std::make_unique<fs::SqliteKeyValueStore>(dataDir + "/local-storage.sqlite3");
}
}  // namespace

// Members are destroyed in reverse order of declaration, so the table and the service client go
// before the context, and the context before the stores it references. The Context holds
// references into this struct, which stays at one address behind Runtime's unique_ptr.
struct Runtime::Parts {
  std::string dataDir;
  SecureRandom random;
  SystemClock clock;
  std::unique_ptr<fs::KeyValueStore> kv;
  std::unique_ptr<fs::FileSystem> files;
  std::unique_ptr<fs::LibraryLocation> location;
  std::unique_ptr<fs::FileScope> scope;
  std::unique_ptr<fs::ScopedFileSystem> callerFiles;
  std::unique_ptr<fs::GrantingDialogs> dialogs;
  fs::LibraryLocks locks;
  EventBus events;
  std::unique_ptr<WorkerPool> pool;
  std::unique_ptr<JobManager> jobs;
  std::unique_ptr<Context> context;
  // After the context: the service client's background worker uses the context and so
  // must stop first.
  std::unique_ptr<account::HttpClient> ownHttp;
  std::unique_ptr<account::ServiceRequester> service;
  CommandTable commands;
};

Runtime::Runtime(const RuntimeOptions& options) : parts_(std::make_unique<Parts>()) {
  auto& p = *parts_;
  // An empty dataDir falls back to defaultDataDir, even in memory mode, where the path is only
  // used as a name.
  p.dataDir = options.dataDir.empty() ? defaultDataDir() : options.dataDir;
  p.kv = openKeyValueStore(options, p.dataDir);
  if (options.memory) {
    // In memory mode files go into the key-value store, so nothing reaches the disk.
    p.files = std::make_unique<fs::FallbackFileSystem>(*p.kv);
  } else {
    p.files = std::make_unique<fs::DiskFileSystem>();
  }
  p.location = std::make_unique<fs::LibraryLocation>(*p.kv, p.dataDir, !options.memory);
  if (options.library) p.location->setLibraryOverride(*options.library);
  p.location->initCachedLibraryPath();

  // Every path a caller names is checked against this scope, in every front end.
  auto roots = fs::defaultScopeRoots(p.dataDir);
  // The in-memory root is added as read-write so the in-memory library paths pass the scope check.
  if (options.memory) roots.readWrite.emplace_back(fs::kInMemoryRoot);
  // The scope asks the location for the active library path through this lambda rather than
  // copying it, so a later change of library is seen without rebuilding the scope.
  p.scope = std::make_unique<fs::FileScope>(std::move(roots), [location = p.location.get()] {
    return location->getActiveLibraryPath();
  });
  p.callerFiles = std::make_unique<fs::ScopedFileSystem>(*p.files, *p.scope);
  // Without dialogs from the front end, the context gets a null dialogs pointer.
  if (options.dialogs) p.dialogs = std::make_unique<fs::GrantingDialogs>(*options.dialogs, *p.scope);

  p.pool = std::make_unique<WorkerPool>(options.workerThreads);
  p.jobs = std::make_unique<JobManager>(p.events, *p.pool);
  p.context = std::make_unique<Context>(Context{*p.files, *p.kv, *p.location, p.locks, p.clock, p.random, p.events,
                                                *p.jobs, p.dialogs.get(), options.credentials, !options.memory});
  p.context->callerFiles = p.callerFiles.get();
  // Commands call checkPath with a caller-named path before they touch it, and scope->require
  // decides whether that access is allowed.
  p.context->checkPath = [scope = p.scope.get()](const std::string& path, PathAccess access) { scope->require(path, access); };
  p.context->platform = options.platform;
  // A service client exists only when a base URL is set. The libcurl client is created only when
  // no HTTP seam is given, and it is kept in ownHttp so it lives as long as the client that uses
  // it.
  if (!options.serviceUrl.empty()) {
    account::HttpClient* http = options.http;
    if (http == nullptr) http = (p.ownHttp = std::make_unique<account::CurlHttpClient>()).get();
    p.service = std::make_unique<account::ServiceRequester>(*p.context, *http, options.serviceUrl);
    p.context->service = p.service.get();
  }
  shell::installSessionExpiryHandler(*p.context);
  shell::startupSeams(*p.context).migrateImageRefs = media::migrateImageRefsOnStartup;
  // The orphan recall of the page view asks the model through the ingest's analysis.
  llm::installModelRelationAnalyzer(*p.context);
  // The table is built after the context and its hooks are in place, and the result checking
  // follows the options.
  p.commands = buildCommandTable();
  p.commands.setCheckResults(options.checkResults);
}

Runtime::~Runtime() {
  // Drain the pool before the services its tasks use go away.
  if (parts_) parts_->pool.reset();
}

Context& Runtime::context() { return *parts_->context; }
const CommandTable& Runtime::commands() const { return parts_->commands; }
const std::string& Runtime::dataDir() const { return parts_->dataDir; }
fs::FileScope& Runtime::scope() { return *parts_->scope; }

Json Runtime::invoke(const std::string& name, const Json& args) {
  return parts_->commands.invoke(*parts_->context, name, args);
}

std::future<Json> Runtime::submit(const std::string& name, Json args) {
  // The promise is shared because the task is copied into the pool's queue. Any exception from
  // invoke goes into the future instead of escaping on a worker thread.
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

void Runtime::dispatchAsync(std::string command, std::string argsJson, std::function<void(Reply)> done) {
  parts_->pool->submit([this, command = std::move(command), argsJson = std::move(argsJson), done = std::move(done)] {
    // dispatchText turns every failure into a Reply, so `done` is always called, always on a
    // worker thread.
    done(dispatchText(parts_->commands, *parts_->context, command, argsJson));
  });
}

Reply Runtime::dispatchOnPool(std::string command, Json args) {
  auto promise = std::make_shared<std::promise<Reply>>();
  auto future = promise->get_future();
  // The caller blocks on future.get() until a worker has run the command.
  parts_->pool->submit([this, promise, command = std::move(command), args = std::move(args)] {
    promise->set_value(dispatch(parts_->commands, *parts_->context, command, args));
  });
  return future.get();
}

std::string defaultServiceUrl() { return kDefaultServiceUrl; }

std::string defaultDataDir() {
  // An empty variable counts as unset. The order is XDG_DATA_HOME, then HOME/.local/share, then
  // /tmp, each followed by the app identifier.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/" + kAppIdentifier;
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.local/share/" + kAppIdentifier;
  return std::string("/tmp/") + kAppIdentifier;
}

}  // namespace tessaron::api
