#pragma once
// The services a command handler may use. Front ends build one Context at start-up
// and hand it to the command table; tests build one over in-memory seams.
#include <string>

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

struct Context {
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
};

}  // namespace tessaron::core
