#pragma once
// The operating system's credential store, as a seam: one generic password item per
// (service, account). Back ends: libsecret (CLI and browser mode on Linux), the desktop
// host's own binding, and an in-memory store for tests.
//
// Contract for every back end:
// - get() answers nullopt when no item exists; that is not a failure.
// - remove() of an item that does not exist succeeds (some stores cannot even tell).
// - Any other failure throws CredentialError. Its stage tells whether the entry could
//   not even be opened (store unreachable, invalid address) or the action itself failed
//   (locked, denied, I/O); what() is the store's own description.
// - Calls may come from several threads at once; each back end serialises its own
//   access. Calls may block (a system prompt), so never make them on a UI thread.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessaron::keys {

class CredentialError : public std::runtime_error {
 public:
  enum class Stage { Entry, Action };
  CredentialError(Stage stage, const std::string& message) : std::runtime_error(message), stage_(stage) {}
  Stage stage() const noexcept { return stage_; }

 private:
  Stage stage_;
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // Creates or replaces the item. `secret` is opaque text, stored byte for byte.
  virtual void set(const std::string& service, const std::string& account, std::string_view secret) = 0;
  virtual std::optional<std::string> get(const std::string& service, const std::string& account) = 0;
  // Succeeds when the item is gone afterwards, including when there was none.
  virtual void remove(const std::string& service, const std::string& account) = 0;
};

}  // namespace tessaron::keys
