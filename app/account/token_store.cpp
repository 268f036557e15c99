/*
 * Holds the sign-in tokens in one in-memory copy per context, guarded by a mutex, and mirrors them
 * into the credential store. loadTokens reads both entries at start and, when no access token is
 * found, moves tokens out of the legacy key-value entries. setTokens and clearTokens change the
 * copy under the lock first and only then touch the store, so a store failure leaves memory
 * already changed. Readers get copies of the strings taken under the same lock, and every token
 * that is replaced or cleared is zeroed before its memory is released.
 */
#include "app/account/token_store.h"

#include <mutex>

#include <sodium.h>

#include "app/core/log.h"
#include "app/fs/key_value_store.h"
#include "app/keys/credential_store.h"
#include "app/keys/keys_commands.h"

namespace tessaron::account {

namespace {

// One instance per context, taken from ctx.state; the mutex guards both optionals, which stay
// empty until a load or a set fills them.
struct TokenCopy {
  std::mutex mutex;
  std::optional<std::string> access;
  std::optional<std::string> refresh;
};

TokenCopy& copyOf(core::Context& ctx) { return ctx.state->get<TokenCopy>(); }

// Tokens are credentials: their bytes are overwritten before the memory is given back.
void wipe(std::optional<std::string>& token) {
  // Only the characters up to size are zeroed; an absent or empty token has nothing to overwrite.
  if (token && !token->empty()) sodium_memzero(token->data(), token->size());
  token.reset();
}

keys::CredentialStore& storeOf(core::Context& ctx) {
  // Thrown as a CredentialError so the callers' std::exception handlers treat a missing store the
  // same as a failing one.
  if (ctx.credentials == nullptr) throw keys::CredentialError(keys::CredentialError::Stage::Entry, "no credential store is available");
  return *ctx.credentials;
}

std::optional<std::string> kvGet(core::Context& ctx, const char* key) {
  try {
    // A failing read counts as absent, so a broken key-value store turns the legacy move into a
    // no-op rather than an error.
    return ctx.kv.get(key);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void kvRemove(core::Context& ctx, const char* key) {
  try {
    ctx.kv.remove(key);
  } catch (const std::exception&) {
  }
}

// Tokens an earlier version left in the key-value store go into the credential store;
// the local entries are removed either way, so they never outlive this move.
std::optional<std::string> takeLegacy(core::Context& ctx, std::optional<std::string>& refresh) {
  auto access = kvGet(ctx, kLegacyAccessTokenKey);
  auto legacyRefresh = kvGet(ctx, kLegacyRefreshTokenKey);
  // With neither legacy entry there is nothing to move, and the caller's refresh keeps the
  // credential store's value.
  if (!access && !legacyRefresh) return std::nullopt;
  try {
    auto& store = storeOf(ctx);
    if (access) store.set(keys::kCredentialService, kAccessTokenEntry, *access);
    if (legacyRefresh) store.set(keys::kCredentialService, kRefreshTokenEntry, *legacyRefresh);
  } catch (const std::exception& e) {
    core::logWarning(std::string("[auth] moving the earlier sign-in into the credential store failed: ") + e.what());
  }
  // Removal runs even when the store write above failed; the legacy tokens then live on only in
  // the returned values, for this run.
  kvRemove(ctx, kLegacyAccessTokenKey);
  kvRemove(ctx, kLegacyRefreshTokenKey);
  // Only a legacy refresh token that is present replaces the one read from the store; a legacy
  // access token alone leaves refresh unchanged.
  if (legacyRefresh) refresh = std::move(legacyRefresh);
  return access;
}

}  // namespace

void loadTokens(core::Context& ctx) {
  std::optional<std::string> access;
  std::optional<std::string> refresh;
  try {
    auto& store = storeOf(ctx);
    access = store.get(keys::kCredentialService, kAccessTokenEntry);
    refresh = store.get(keys::kCredentialService, kRefreshTokenEntry);
  } catch (const std::exception& e) {
    // Keep what this run already holds: a sign-in made while the store is locked stays
    // usable until the application quits.
    core::logWarning(std::string("[auth] the credential store cannot be read; sign-in is not restored: ") + e.what());
    return;
  }
  // The move runs whenever the store holds no access token, even when it does hold a refresh
  // token.
  if (!access) access = takeLegacy(ctx, refresh);
  auto& copy = copyOf(ctx);
  std::lock_guard lock(copy.mutex);
  // Old values are zeroed and the new ones assigned under one lock, so no reader sees a new access
  // token paired with an old refresh token.
  wipe(copy.access);
  wipe(copy.refresh);
  copy.access = std::move(access);
  copy.refresh = std::move(refresh);
}

std::optional<std::string> getAccessToken(core::Context& ctx) {
  auto& copy = copyOf(ctx);
  std::lock_guard lock(copy.mutex);
  // The caller gets its own copy, which later wipes of the held copy do not zero.
  return copy.access;
}

std::optional<std::string> getRefreshToken(core::Context& ctx) {
  auto& copy = copyOf(ctx);
  std::lock_guard lock(copy.mutex);
  return copy.refresh;
}

// Only the access token counts: a refresh token alone reads as signed out.
bool isSignedIn(core::Context& ctx) { return getAccessToken(ctx).has_value(); }

TokenWrite setTokens(core::Context& ctx, const std::string& accessToken, const std::string& refreshToken) {
  {
    auto& copy = copyOf(ctx);
    std::lock_guard lock(copy.mutex);
    wipe(copy.access);
    wipe(copy.refresh);
    copy.access = accessToken;
    copy.refresh = refreshToken;
  }
  // Memory was updated before this write, so the sign-in works for this run even when the store
  // rejects it.
  TokenWrite result;
  try {
    auto& store = storeOf(ctx);
    store.set(keys::kCredentialService, kAccessTokenEntry, accessToken);
    store.set(keys::kCredentialService, kRefreshTokenEntry, refreshToken);
  } catch (const std::exception& e) {
    // When the access entry is written and the refresh write throws, the store holds only the
    // access entry, and the result still reports not stored.
    result.stored = false;
    result.error = e.what();
    core::logWarning(std::string("[auth] the sign-in could not be saved in the credential store: ") + e.what());
  }
  return result;
}

bool clearTokens(core::Context& ctx) {
  // Taken before the wipe, so it reflects what was held before this call.
  bool held = false;
  {
    auto& copy = copyOf(ctx);
    std::lock_guard lock(copy.mutex);
    held = copy.access.has_value() || copy.refresh.has_value();
    wipe(copy.access);
    wipe(copy.refresh);
  }
  try {
    // The store is cleared even when memory held nothing, so entries left from an earlier run go
    // too; a throw on the first remove skips the second.
    auto& store = storeOf(ctx);
    store.remove(keys::kCredentialService, kAccessTokenEntry);
    store.remove(keys::kCredentialService, kRefreshTokenEntry);
  } catch (const std::exception& e) {
    core::logWarning(std::string("[auth] the sign-in could not be removed from the credential store: ") + e.what());
  }
  // Reports only what memory held; a failed store removal does not change it.
  return held;
}

}  // namespace tessaron::account
