#pragma once
// The system credential store through QtKeychain: the login keychain on macOS, the
// Credential Manager on Windows, the Secret Service on Linux. Each item is a generic
// password with service = the service name and account = the key.
//
// Safe to call from any thread. The keychain job itself runs on the GUI thread (its
// back ends deliver results through that thread's event loop); a worker thread waits
// for it, the GUI thread keeps running. Calls are serialised.
#include <mutex>

#include "app/keys/credential_store.h"

namespace tessaron::host {

class QtKeychainCredentialStore final : public keys::CredentialStore {
 public:
  void set(const std::string& service, const std::string& account, std::string_view secret) override;
  std::optional<std::string> get(const std::string& service, const std::string& account) override;
  void remove(const std::string& service, const std::string& account) override;

 private:
  std::mutex mutex_;
};

}  // namespace tessaron::host
