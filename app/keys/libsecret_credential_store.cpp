#include "app/keys/libsecret_credential_store.h"

#include <mutex>

#ifdef TESSARON_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace tessaron::keys {

#ifdef TESSARON_HAVE_LIBSECRET

namespace {

// One lock for the process: libsecret's shared connection is not meant for concurrent
// synchronous calls, and overlapping writes of one item should land in call order.
std::mutex& storeLock() {
  static std::mutex lock;
  return lock;
}

// Matching ignores the schema name so that items written by other tools with the same
// two attributes (for example secret-tool) are found too.
const SecretSchema* schema() {
  static const SecretSchema s = {"app.tessaron.rizedov.Secret",
                                 SECRET_SCHEMA_DONT_MATCH_NAME,
                                 {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

std::string takeMessage(GError* error, const char* fallback) {
  std::string message = error != nullptr && error->message != nullptr ? error->message : fallback;
  if (error != nullptr) g_error_free(error);
  return message;
}

// Opening the entry: the address must be usable and a Secret Service must answer.
// Connecting here (rather than failing inside the action) lets callers tell an absent
// or unreachable store apart from a failing operation.
void openEntry(const std::string& service, const std::string& account) {
  if (service.empty() || account.empty())
    throw CredentialError(CredentialError::Stage::Entry, "service and account must not be empty");
  GError* error = nullptr;
  SecretService* connection = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  if (connection == nullptr)
    throw CredentialError(CredentialError::Stage::Entry, takeMessage(error, "no Secret Service is available"));
  g_object_unref(connection);
}

}  // namespace

void LibsecretCredentialStore::set(const std::string& service, const std::string& account, std::string_view secret) {
  std::lock_guard lock(storeLock());
  openEntry(service, account);
  // libsecret copies the bytes into its own non-pageable memory and wipes it on free.
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  const std::string label = service + " " + account;
  GError* error = nullptr;
  const gboolean ok = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                                        nullptr, &error, "service", service.c_str(), "account",
                                                        account.c_str(), nullptr);
  secret_value_unref(value);
  if (!ok) throw CredentialError(CredentialError::Stage::Action, takeMessage(error, "the item was not stored"));
}

std::optional<std::string> LibsecretCredentialStore::get(const std::string& service, const std::string& account) {
  std::lock_guard lock(storeLock());
  openEntry(service, account);
  GError* error = nullptr;
  SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", service.c_str(),
                                                          "account", account.c_str(), nullptr);
  if (error != nullptr) throw CredentialError(CredentialError::Stage::Action, takeMessage(error, "lookup failed"));
  if (value == nullptr) return std::nullopt;
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::string out(bytes, length);
  secret_value_unref(value);
  return out;
}

void LibsecretCredentialStore::remove(const std::string& service, const std::string& account) {
  std::lock_guard lock(storeLock());
  openEntry(service, account);
  GError* error = nullptr;
  // FALSE without an error means there was nothing to remove, which is success.
  secret_password_clear_sync(schema(), nullptr, &error, "service", service.c_str(), "account", account.c_str(),
                             nullptr);
  if (error != nullptr) throw CredentialError(CredentialError::Stage::Action, takeMessage(error, "delete failed"));
}

#else  // built without libsecret

namespace {
[[noreturn]] void unavailable() {
  throw CredentialError(CredentialError::Stage::Entry, "this build has no Secret Service support (libsecret)");
}
}  // namespace

void LibsecretCredentialStore::set(const std::string&, const std::string&, std::string_view) { unavailable(); }
std::optional<std::string> LibsecretCredentialStore::get(const std::string&, const std::string&) { unavailable(); }
void LibsecretCredentialStore::remove(const std::string&, const std::string&) { unavailable(); }

#endif

}  // namespace tessaron::keys
