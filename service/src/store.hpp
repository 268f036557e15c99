#pragma once
// Storage contract of the service. Every call that touches account data takes the
// account id and must never return another account's object: isolation is enforced
// here, not by the HTTP layer, so a second implementation keeps the same guarantee.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaron::service {

struct Account {
  std::string id;
  std::string email;     // stored lower-cased
  std::string nickname;  // empty when not given
  std::string passwordHash;
  bool isAdmin = false;
  std::int64_t createdAt = 0;  // unix seconds
};

enum class TokenKind { Access, Refresh };

struct TokenRecord {
  std::string accountId;
  std::string sessionId;  // access and refresh tokens of one sign-in share it
  TokenKind kind = TokenKind::Access;
  std::int64_t expiresAt = 0;
};

// The four key-wrap fields that travel with a base or a snapshot; empty = absent.
struct WrapFields {
  std::string wrappedMK;
  std::string wrappedMKNonce;
  std::string wrappedMKPwd;
  std::string wrappedMKPwdNonce;
};

struct StoredBlob {
  std::string id;
  std::string libraryId;
  std::int64_t seq = 0;
  std::string nonce;
  std::string ciphertext;  // opaque text as sent by the client
  std::int64_t sizeBytes = 0;
  std::int64_t createdAt = 0;
  WrapFields wraps;  // bases only
};

struct ChangesetMeta {
  std::string id;
  std::int64_t seq = 0;
  std::int64_t sizeBytes = 0;
  std::int64_t createdAt = 0;
};

struct ChangesetPage {
  std::vector<ChangesetMeta> items;
  // Highest sequence number whose change-set was deleted by compaction; a reader
  // asking for anything at or below it can no longer get a complete range.
  std::int64_t prunedThrough = 0;
};

struct SyncState {
  std::string libraryId;  // empty when the account has no library yet
  std::optional<ChangesetMeta> base;
  std::int64_t latestSeq = 0;
};

struct MediaObject {
  std::string hash;
  std::string nonce;
  std::string ciphertext;
};

struct SnapshotRecord {
  std::string id;
  std::string libraryId;
  std::int64_t createdAt = 0;
  std::int64_t sizeBytes = 0;
  std::string encryptedBlob;
  std::string nonce;
  WrapFields wraps;
};

enum class SaltResult { Stored, AlreadySame, Conflict };

class Store {
 public:
  virtual ~Store() = default;

  // Accounts and tokens.
  virtual bool createAccount(const Account& account) = 0;  // false: e-mail taken
  virtual std::optional<Account> accountByEmail(const std::string& email) = 0;
  virtual std::optional<Account> accountById(const std::string& id) = 0;
  virtual void putToken(const std::string& tokenHash, const TokenRecord& record) = 0;
  virtual std::optional<TokenRecord> token(const std::string& tokenHash) = 0;
  virtual void revokeSession(const std::string& sessionId) = 0;
  virtual void expireAccessTokens(const std::string& accountId, std::int64_t now) = 0;
  virtual void purgeExpiredTokens(std::int64_t now) = 0;

  // Change-sets and bases share one growing sequence per account and library.
  virtual ChangesetMeta appendChangeset(const std::string& accountId, const StoredBlob& blob) = 0;
  // Stores a base and compacts: change-sets older than it and bases older than the
  // previous one are deleted.
  virtual ChangesetMeta appendBase(const std::string& accountId, const StoredBlob& blob) = 0;
  virtual ChangesetPage changesetsAfter(const std::string& accountId, const std::string& libraryId,
                                        std::int64_t afterSeq, std::size_t limit) = 0;
  virtual std::optional<StoredBlob> changeset(const std::string& accountId, const std::string& id) = 0;
  virtual std::optional<StoredBlob> base(const std::string& accountId, const std::string& id) = 0;
  // Without a library id: the library of the account's most recent base or change-set.
  virtual SyncState syncState(const std::string& accountId, const std::string& libraryId) = 0;

  virtual bool putMedia(const std::string& accountId, const std::string& libraryId,
                        const MediaObject& media) = 0;  // false: already stored
  virtual std::vector<std::string> mediaHashes(const std::string& accountId,
                                               const std::string& libraryId) = 0;
  virtual std::optional<MediaObject> media(const std::string& accountId, const std::string& libraryId,
                                           const std::string& hash) = 0;

  virtual std::string backupSalt(const std::string& accountId) = 0;  // empty: none
  virtual SaltResult registerSalt(const std::string& accountId, const std::string& salt) = 0;

  virtual void putSnapshot(const std::string& accountId, const SnapshotRecord& snapshot) = 0;
  virtual std::vector<SnapshotRecord> snapshots(const std::string& accountId) = 0;  // no blobs
  virtual std::optional<SnapshotRecord> snapshot(const std::string& accountId, const std::string& id) = 0;

  // Anonymous usage counts: event name and day only.
  virtual void countEvent(const std::string& event, const std::string& day) = 0;
  virtual std::int64_t eventCount(const std::string& event) = 0;
};

}  // namespace tessaron::service
