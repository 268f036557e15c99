#pragma once
// The Secret Service (GNOME Keyring, KWallet's bridge, ...) through libsecret. Items carry
// the attributes "service" and "account", so `secret-tool lookup service S account A`
// finds them, and live in the default collection.
//
// Constructing never fails: when no Secret Service is reachable (no session bus, no
// daemon), each call fails with CredentialError stage Entry and the service's message.
// Calls are serialised by one process-wide lock.
#include "app/keys/credential_store.h"

namespace tessaron::keys {

class LibsecretCredentialStore final : public CredentialStore {
 public:
  void set(const std::string& service, const std::string& account, std::string_view secret) override;
  std::optional<std::string> get(const std::string& service, const std::string& account) override;
  void remove(const std::string& service, const std::string& account) override;
};

}  // namespace tessaron::keys
