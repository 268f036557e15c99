/*
 * Keeps secrets in a std::map keyed by (service, account), guarded by one mutex that every public
 * call takes, setFaultHook included. Each call first runs the fault hook when one is set, so a
 * throwing hook ends the call before any lookup or change. Overwritten, removed and remaining
 * values are zeroed over their whole capacity.
 */
#include "app/keys/memory_credential_store.h"

#include <sodium.h>

#include <iostream>

namespace tessaron::keys {

MemoryCredentialStore::MemoryCredentialStore() {
  std::cerr << "\n*** WARNING: secrets are kept in an IN-MEMORY credential store meant for tests only.\n"
               "*** They are not protected by the system and are lost when the program exits.\n\n";
}

MemoryCredentialStore::MemoryCredentialStore(ForTests) {}

MemoryCredentialStore::~MemoryCredentialStore() {
  for (auto& [address, secret] : items_) sodium_memzero(secret.data(), secret.capacity());
}

void MemoryCredentialStore::setFaultHook(std::function<void(const std::string&)> hook) {
  std::lock_guard lock(mutex_);
  fault_ = std::move(hook);
}

void MemoryCredentialStore::set(const std::string& service, const std::string& account, std::string_view secret) {
  std::lock_guard lock(mutex_);
  if (fault_) fault_("set");
  // For a new pair, operator[] creates an empty slot. An existing slot's old contents are zeroed
  // before the new secret is assigned into the same string.
  auto& slot = items_[{service, account}];
  sodium_memzero(slot.data(), slot.capacity());
  slot.assign(secret);
}

std::optional<std::string> MemoryCredentialStore::get(const std::string& service, const std::string& account) {
  std::lock_guard lock(mutex_);
  if (fault_) fault_("get");
  auto it = items_.find({service, account});
  if (it == items_.end()) return std::nullopt;
  // Returns a copy of the stored string; zeroing that copy is up to the caller.
  return it->second;
}

void MemoryCredentialStore::remove(const std::string& service, const std::string& account) {
  std::lock_guard lock(mutex_);
  if (fault_) fault_("remove");
  auto it = items_.find({service, account});
  if (it == items_.end()) return;
  sodium_memzero(it->second.data(), it->second.capacity());
  items_.erase(it);
}

}  // namespace tessaron::keys
