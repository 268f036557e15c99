#pragma once
// The services a command handler may use. Front ends build one Context at start-up
// and hand it to the command table; tests build one over in-memory seams.
#include <memory>
#include <string>

#include "app/core/service_slots.h"
#include "app/core/shape.h"

namespace tessaron::fs {
class FileSystem;
class KeyValueStore;
class LibraryLocation;
class LibraryLocks;
class Dialogs;
}  // namespace tessaron::fs
namespace tessaron::keys {
class CredentialStore;
}

namespace tessaron::core {
class Clock;
class Random;
class EventBus;
class JobManager;
class Platform;
class ServiceClient;

struct Context {
  // The file layer for the core's own work on library files (trusted paths only).
  fs::FileSystem& files;
  fs::KeyValueStore& kv;
  fs::LibraryLocation& location;
  fs::LibraryLocks& locks;
  Clock& clock;
  Random& random;
  EventBus& events;
  JobManager& jobs;
  // Null when the front end has no native dialogs (then pickers yield null).
  fs::Dialogs* dialogs = nullptr;
  // Null until a credential store is wired in.
  keys::CredentialStore* credentials = nullptr;
  // True when files go to a real disk (the host case); false for the in-memory fallback.
  bool hostPresent = true;
  // The file layer for paths that come from a caller: limited to the file-access scope.
  // Null means `files` (contexts built by tests, which have no scope).
  fs::FileSystem* callerFiles = nullptr;
  // Refuses (by throwing) a path argument outside the file-access scope; empty allows all.
  PathCheck checkPath = {};
  // Null in browser mode and tests.
  Platform* platform = nullptr;
  // The service (accounts, model calls, sync); null until a front end wires one in.
  ServiceClient* service = nullptr;
  // State owned by this core: library caches, search index, strategies.
  std::shared_ptr<ServiceSlots> state = std::make_shared<ServiceSlots>();
};

// The file layer for caller-supplied paths.
inline fs::FileSystem& callerFiles(Context& ctx) { return ctx.callerFiles ? *ctx.callerFiles : ctx.files; }

}  // namespace tessaron::core
