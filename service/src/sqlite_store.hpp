/*
 * Declares the Store implementation that keeps every account, token, sequence, media, salt,
 * snapshot and event record behind one raw sqlite3 handle. The handle is owned by the object for
 * its whole life. Copying is deleted, so two objects never share one handle, and because copy
 * operations are user-declared, no implicit move exists either.
 */
#pragma once
// SQLite implementation of Store: one database file in WAL mode. A single
// connection serialised by a mutex keeps every multi-statement change atomic
// (sequence numbering, compaction) without cross-connection retry logic.

#include <filesystem>
#include <memory>
#include <mutex>

#include "store.hpp"

// Forward declaration only: includers see an opaque pointer and never need the SQLite header.
struct sqlite3;

namespace tessaron::service {

class SqliteStore final : public Store {
 public:
  // Opens or creates the database file and its schema; throws std::runtime_error.
  explicit SqliteStore(const std::filesystem::path& file);
  ~SqliteStore() override;
  // Deleting copy construction also stops the compiler from generating a move constructor, so a
  // SqliteStore stays where it was built.
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  bool createAccount(const Account& account) override;
  std::optional<Account> accountByEmail(const std::string& email) override;
  std::optional<Account> accountById(const std::string& id) override;
  void putToken(const std::string& tokenHash, const TokenRecord& record) override;
  std::optional<TokenRecord> token(const std::string& tokenHash) override;
  void revokeSession(const std::string& sessionId) override;
  void expireAccessTokens(const std::string& accountId, std::int64_t now) override;
  void purgeExpiredTokens(std::int64_t now) override;

  ChangesetMeta appendChangeset(const std::string& accountId, const StoredBlob& blob) override;
  ChangesetMeta appendBase(const std::string& accountId, const StoredBlob& blob) override;
  ChangesetPage changesetsAfter(const std::string& accountId, const std::string& libraryId,
                                std::int64_t afterSeq, std::size_t limit) override;
  std::optional<StoredBlob> changeset(const std::string& accountId, const std::string& id) override;
  std::optional<StoredBlob> base(const std::string& accountId, const std::string& id) override;
  SyncState syncState(const std::string& accountId, const std::string& libraryId) override;

  bool putMedia(const std::string& accountId, const std::string& libraryId,
                const MediaObject& media) override;
  std::vector<std::string> mediaHashes(const std::string& accountId, const std::string& libraryId) override;
  std::optional<MediaObject> media(const std::string& accountId, const std::string& libraryId,
                                   const std::string& hash) override;

  std::string backupSalt(const std::string& accountId) override;
  SaltResult registerSalt(const std::string& accountId, const std::string& salt) override;

  void putSnapshot(const std::string& accountId, const SnapshotRecord& snapshot) override;
  std::vector<SnapshotRecord> snapshots(const std::string& accountId) override;
  std::optional<SnapshotRecord> snapshot(const std::string& accountId, const std::string& id) override;

  void countEvent(const std::string& event, const std::string& day) override;
  std::int64_t eventCount(const std::string& event) override;

 private:
  // Per the Store contract, change-sets and bases share one growing sequence per account and
  // library; this helper takes exactly that pair of ids.
  std::int64_t nextSeq(const std::string& accountId, const std::string& libraryId);
  // Takes a bare SQL string with no bound values, so it only fits fixed statements.
  void exec(const char* sql);

  // Null until the constructor has opened the file.
  sqlite3* db_ = nullptr;
  // std::mutex is itself neither copyable nor movable, which on its own would make the class
  // non-copyable.
  std::mutex mutex_;
};

}  // namespace tessaron::service
