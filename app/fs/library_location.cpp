/*
 * Resolves which folder holds the active library from three inputs guarded by one mutex: a
 * command-line override, the signed-in account id, and that account's JSON settings record in the
 * key-value store. getActiveLibraryPath prefers a non-empty custom path (the override, else the
 * record's libraryPath) and otherwise falls back to a default whose form depends on whether a host
 * file system is present. initCachedLibraryPath stores that answer for getCachedLibraryPath, which
 * returns the uninitialized marker until the first call.
 */
#include "app/fs/library_location.h"

#include "app/core/json.h"
#include "app/fs/file_system.h"

namespace tessaron::fs {

namespace {
const std::string kSettingsPrefix = "tessaron.settings.";
}  // namespace

LibraryLocation::LibraryLocation(KeyValueStore& kv, std::string appDataDir, bool hostPresent)
    : kv_(kv), appDataDir_(std::move(appDataDir)), hostPresent_(hostPresent) {}

void LibraryLocation::setCurrentAccountId(std::optional<std::string> accountId) {
  std::lock_guard lock(mutex_);
  accountId_ = std::move(accountId);
}

std::optional<std::string> LibraryLocation::currentAccountId() const {
  std::lock_guard lock(mutex_);
  return accountId_;
}

void LibraryLocation::setLibraryOverride(std::optional<std::string> path) {
  std::lock_guard lock(mutex_);
  override_ = std::move(path);
}

std::optional<std::string> LibraryLocation::libraryPathSetting() const {
  std::optional<std::string> account;
  {
    std::lock_guard lock(mutex_);
    // The override wins even with no account signed in, and it is returned before the store is
    // read.
    if (override_) return override_;
    account = accountId_;
  }
  // The store is read only after the lock is released; with no account there is no record to read.
  if (!account) return std::nullopt;
  try {
    auto raw = kv_.get(kSettingsPrefix + *account);
    if (!raw) return std::nullopt;
    // Parses without exceptions, so malformed text yields a non-object and falls through to "no
    // custom path".
    auto record = Json::parse(*raw, nullptr, false);
    if (record.is_object() && record.contains("libraryPath") && record["libraryPath"].is_string())
      return record["libraryPath"].get<std::string>();
  } catch (...) {
    // An unreadable settings record counts as "no custom path".
  }
  return std::nullopt;
}

void LibraryLocation::setLibraryPathSetting(const std::optional<std::string>& path) {
  std::optional<std::string> account;
  {
    std::lock_guard lock(mutex_);
    if (override_) {
      // A command-line library stays in force; a reset clears it back to the default.
      override_ = path;
      return;
    }
    account = accountId_;
  }
  if (!account) return;
  // Starts from the existing record so other settings such as a theme survive; a record that is
  // not a JSON object is replaced by a fresh one.
  Json record = Json::object();
  if (auto raw = kv_.get(kSettingsPrefix + *account)) {
    auto parsed = Json::parse(*raw, nullptr, false);
    if (parsed.is_object()) record = std::move(parsed);
  }
  // A null path is stored as JSON null, which libraryPathSetting reads as no custom path because
  // it is not a string.
  record["libraryPath"] = path ? Json(*path) : Json(nullptr);
  kv_.set(kSettingsPrefix + *account, record.dump());
}

std::string LibraryLocation::resolveDefaultLibraryPath() const {
  const auto account = currentAccountId();
  // Unlike getDefaultLibraryPath, this ignores hostPresent_ and, without an account, names the
  // app-data library folder rather than the no-account marker.
  if (account) return joinPath(joinPath(joinPath(appDataDir_, "accounts"), *account), "library");
  return joinPath(appDataDir_, "library");
}

std::string LibraryLocation::getDefaultLibraryPath() const {
  const auto account = currentAccountId();
  if (!hostPresent_)
    return account ? kInMemoryRoot + "/accounts/" + *account + "/library" : kInMemoryRoot + "/no-account/library";
  if (account) return resolveDefaultLibraryPath();
  return kNoAccountLibrary;
}

std::string LibraryLocation::getAccountLibraryPath(const std::string& userId) const {
  if (!hostPresent_) return kInMemoryRoot + "/accounts/" + userId + "/library";
  return joinPath(joinPath(joinPath(appDataDir_, "accounts"), userId), "library");
}

std::string LibraryLocation::getLegacyLibraryPath() const {
  if (!hostPresent_) return kInMemoryRoot + "/library";
  return joinPath(appDataDir_, "library");
}

std::string LibraryLocation::getActiveLibraryPath() const {
  auto custom = libraryPathSetting();
  // An empty libraryPath counts as unset, so a stored "" selects the default.
  if (custom && !custom->empty()) return *custom;
  return getDefaultLibraryPath();
}

void LibraryLocation::initCachedLibraryPath() {
  auto path = getActiveLibraryPath();
  std::lock_guard lock(mutex_);
  cached_ = std::move(path);
}

std::string LibraryLocation::getCachedLibraryPath() const {
  std::lock_guard lock(mutex_);
  return cached_;
}

std::string normalizeToLibraryPath(const std::string& path) {
  std::string p = path;
  while (!p.empty() && p.back() == '/') p.pop_back();
  static const std::string suffix = "/library";
  // The suffix includes the slash, so "/x/mylibrary" becomes "/x/mylibrary/library", while
  // "/x/library//" is trimmed to "/x/library" and kept; "/" trims to "" and becomes "/library".
  if (p.size() >= suffix.size() && p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0) return p;
  return p + suffix;
}

}  // namespace tessaron::fs
