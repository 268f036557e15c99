#pragma once
// A credential store that lives only in this process. For tests: secrets kept here are
// lost at exit and sit in ordinary memory. Constructing one without the ForTests tag
// prints a loud warning, so that an accidental use in a real run cannot go unnoticed.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "app/keys/credential_store.h"

namespace tessaron::keys {

class MemoryCredentialStore final : public CredentialStore {
 public:
  struct ForTests {};
  MemoryCredentialStore();  // warns on stderr
  explicit MemoryCredentialStore(ForTests);
  ~MemoryCredentialStore() override;

  void set(const std::string& service, const std::string& account, std::string_view secret) override;
  std::optional<std::string> get(const std::string& service, const std::string& account) override;
  void remove(const std::string& service, const std::string& account) override;

  // Fault injection: when set, every call first asks the hook, which may throw.
  // The argument is "set", "get" or "remove".
  void setFaultHook(std::function<void(const std::string& operation)> hook);

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> items_;
  std::function<void(const std::string&)> fault_;
};

}  // namespace tessaron::keys
