#pragma once
// A runtime kept entirely in memory (files, key-value store) with the given credential
// store, for tests of commands. Nothing touches the disk.
#include "app/api/runtime.h"

namespace tessaron::api::testing {

inline RuntimeOptions inMemoryOptions(keys::CredentialStore* credentials = nullptr) {
  RuntimeOptions o;
  o.memory = true;
  o.dataDir = "/nonexistent-tessaron-test-data";
  o.credentials = credentials;
  return o;
}

}  // namespace tessaron::api::testing
