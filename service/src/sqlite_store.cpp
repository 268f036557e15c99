/*
 * Implements the service's Store on one SQLite file. Stmt prepares, binds and steps statements,
 * and Transaction brackets multi-step writes. Every public method except the private nextSeq takes
 * mutex_ first, so calls run one at a time on the single connection. Change-sets and bases share
 * sync_objects and are told apart by kind. Each library row holds its last sequence, the highest
 * sequence removed by compaction and a last-touched time. In this file, sync objects are deleted
 * only by appendBase's compaction.
 */
#include "sqlite_store.hpp"

#include <sqlite3.h>

#include <stdexcept>

#include "crypto_util.hpp"

namespace tessaron::service {
namespace {

// Thin RAII wrapper over a prepared statement; binds by position from 1.
class Stmt {
 public:
  // A failed prepare throws with SQLite's message. Otherwise the destructor finalizes the
  // statement, so a later throw inside a method does not leave it open.
  Stmt(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
    }
  }
  ~Stmt() { sqlite3_finalize(stmt_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so temporaries passed in may die before step.
    // The explicit length keeps embedded NUL bytes.
    sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& bind(int i, std::int64_t v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  // true while a row is available.
  bool step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(std::string("sqlite step: ") + sqlite3_errmsg(db_));
  }
  // Runs to completion; returns false on a uniqueness violation.
  bool run() {
    const int rc = sqlite3_step(stmt_);
    // A row result counts as success too; the row is not read.
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
    // Any constraint failure maps to false, not only uniqueness; for example, a NOT NULL violation
    // also returns false. Every other error throws.
    if (rc == SQLITE_CONSTRAINT) return false;
    throw std::runtime_error(std::string("sqlite step: ") + sqlite3_errmsg(db_));
  }
  std::string text(int col) const {
    const auto* p = sqlite3_column_text(stmt_, col);
    const int n = sqlite3_column_bytes(stmt_, col);
    // The length is read after the text pointer so the two agree, and a NULL column gives an empty
    // string.
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
  }
  std::int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
  bool isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Commits on commit(); rolls back if left early by an exception.
class Transaction {
 public:
  // IMMEDIATE takes the write lock at BEGIN, so a writer on another connection makes this wait up
  // to the busy timeout here rather than at commit.
  explicit Transaction(sqlite3* db) : db_(db) { sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); }
  ~Transaction() {
    // Any exit without commit(), whether by an early return or an exception, undoes every write
    // made since BEGIN.
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit() {
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("sqlite commit: ") + sqlite3_errmsg(db_));
    }
    done_ = true;
  }

 private:
  sqlite3* db_;
  bool done_ = false;
};

// The schema is applied on every open, and IF NOT EXISTS leaves existing tables as they are. The
// wrap-key columns are NOT NULL, so change-sets store empty strings there.
constexpr const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS accounts(
  id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, nickname TEXT NOT NULL,
  password_hash TEXT NOT NULL, is_admin INTEGER NOT NULL, created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS tokens(
  hash TEXT PRIMARY KEY, account_id TEXT NOT NULL, session_id TEXT NOT NULL,
  kind INTEGER NOT NULL, expires_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS tokens_session ON tokens(session_id);
CREATE INDEX IF NOT EXISTS tokens_account ON tokens(account_id);
CREATE TABLE IF NOT EXISTS libraries(
  account_id TEXT NOT NULL, library_id TEXT NOT NULL, last_seq INTEGER NOT NULL,
  pruned_through INTEGER NOT NULL, touched_at INTEGER NOT NULL,
  PRIMARY KEY(account_id, library_id));
CREATE TABLE IF NOT EXISTS sync_objects(
  id TEXT PRIMARY KEY, account_id TEXT NOT NULL, library_id TEXT NOT NULL,
  kind INTEGER NOT NULL, seq INTEGER NOT NULL, nonce TEXT NOT NULL, ciphertext TEXT NOT NULL,
  size_bytes INTEGER NOT NULL, created_at INTEGER NOT NULL,
  wmk TEXT NOT NULL, wmk_nonce TEXT NOT NULL, wmk_pwd TEXT NOT NULL, wmk_pwd_nonce TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS sync_objects_seq ON sync_objects(account_id, library_id, kind, seq);
CREATE TABLE IF NOT EXISTS media(
  account_id TEXT NOT NULL, library_id TEXT NOT NULL, hash TEXT NOT NULL,
  nonce TEXT NOT NULL, ciphertext TEXT NOT NULL, PRIMARY KEY(account_id, library_id, hash));
CREATE TABLE IF NOT EXISTS salts(account_id TEXT PRIMARY KEY, salt TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS snapshots(
  id TEXT PRIMARY KEY, account_id TEXT NOT NULL, library_id TEXT NOT NULL,
  created_at INTEGER NOT NULL, size_bytes INTEGER NOT NULL, blob TEXT NOT NULL, nonce TEXT NOT NULL,
  wmk TEXT NOT NULL, wmk_nonce TEXT NOT NULL, wmk_pwd TEXT NOT NULL, wmk_pwd_nonce TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS telemetry_counts(
  event TEXT NOT NULL, day TEXT NOT NULL, count INTEGER NOT NULL, PRIMARY KEY(event, day));
)SQL";

// These are the values stored in sync_objects.kind.
constexpr std::int64_t kChangeset = 0;
constexpr std::int64_t kBase = 1;

// The column order must match the SELECT lists in accountByEmail and accountById.
Account readAccount(const Stmt& s) {
  Account a;
  a.id = s.text(0);
  a.email = s.text(1);
  a.nickname = s.text(2);
  a.passwordHash = s.text(3);
  a.isAdmin = s.integer(4) != 0;
  a.createdAt = s.integer(5);
  return a;
}

// Expects the eleven-column order used by changeset() and base(): id, library, seq, nonce,
// ciphertext, size and created, then the four wrap fields.
StoredBlob readBlob(const Stmt& s) {
  StoredBlob b;
  b.id = s.text(0);
  b.libraryId = s.text(1);
  b.seq = s.integer(2);
  b.nonce = s.text(3);
  b.ciphertext = s.text(4);
  b.sizeBytes = s.integer(5);
  b.createdAt = s.integer(6);
  b.wraps = {s.text(7), s.text(8), s.text(9), s.text(10)};
  return b;
}

}  // namespace

SqliteStore::SqliteStore(const std::filesystem::path& file) {
  // FULLMUTEX has SQLite serialise the connection as well as mutex_. When open fails, SQLite may
  // still return a handle carrying the error text, which is read and then closed; a null handle is
  // reported as out of memory.
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("cannot open database " + file.string() + ": " + msg);
  }
  // A lock held elsewhere is waited on for up to 5 seconds before the call fails as busy.
  sqlite3_busy_timeout(db_, 5000);
  // WAL lets readers continue while a write is in progress, and synchronous=NORMAL syncs less per
  // commit in that mode.
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=NORMAL");
  exec("PRAGMA foreign_keys=ON");
  // The whole schema runs last, as one multi-statement exec.
  exec(kSchema);
}

SqliteStore::~SqliteStore() { sqlite3_close(db_); }

void SqliteStore::exec(const char* sql) {
  char* err = nullptr;
  // The error text SQLite allocates is copied and freed before the throw.
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown";
    sqlite3_free(err);
    throw std::runtime_error("sqlite: " + msg);
  }
}

bool SqliteStore::createAccount(const Account& a) {
  std::lock_guard lock(mutex_);
  Stmt s(db_, "INSERT INTO accounts VALUES(?,?,?,?,?,?)");
  s.bind(1, a.id).bind(2, a.email).bind(3, a.nickname).bind(4, a.passwordHash);
  s.bind(5, std::int64_t{a.isAdmin ? 1 : 0}).bind(6, a.createdAt);
  // Returns false when the id or email already exists, since both are unique.
  return s.run();
}

std::optional<Account> SqliteStore::accountByEmail(const std::string& email) {
  std::lock_guard lock(mutex_);
  Stmt s(db_, "SELECT id,email,nickname,password_hash,is_admin,created_at FROM accounts WHERE email=?");
  s.bind(1, email);
  if (!s.step()) return std::nullopt;
  return readAccount(s);
}

std::optional<Account> SqliteStore::accountById(const std::string& id) {
  std::lock_guard lock(mutex_);
  Stmt s(db_, "SELECT id,email,nickname,password_hash,is_admin,created_at FROM accounts WHERE id=?");
  s.bind(1, id);
  if (!s.step()) return std::nullopt;
  return readAccount(s);
}

void SqliteStore::putToken(const std::string& hash, const TokenRecord& r) {
  std::lock_guard lock(mutex_);
  // A second put with the same hash overwrites the record instead of failing.
  Stmt s(db_, "INSERT OR REPLACE INTO tokens VALUES(?,?,?,?,?)");
  s.bind(1, hash).bind(2, r.accountId).bind(3, r.sessionId);
  // Access tokens are stored as kind 0 and refresh tokens as 1. token() maps 0 back to Access and
  // any other value to Refresh.
  s.bind(4, std::int64_t{r.kind == TokenKind::Access ? 0 : 1}).bind(5, r.expiresAt);
  s.run();
}

std::optional<TokenRecord> SqliteStore::token(const std::string& hash) {
  std::lock_guard lock(mutex_);
  Stmt s(db_, "SELECT account_id,session_id,kind,expires_at FROM tokens WHERE hash=?");
  s.bind(1, hash);
  if (!s.step()) return std::nullopt;
  TokenRecord r;
  r.accountId = s.text(0);
  r.sessionId = s.text(1);
  r.kind = s.integer(2) == 0 ? TokenKind::Access : TokenKind::Refresh;
  r.expiresAt = s.integer(3);
  return r;
}

void SqliteStore::revokeSession(const std::string& sessionId) {
  std::lock_guard lock(mutex_);
  // Deletes every token of the session, access and refresh alike.
  Stmt(db_, "DELETE FROM tokens WHERE session_id=?").bind(1, sessionId).run();
}

void SqliteStore::expireAccessTokens(const std::string& accountId, std::int64_t now) {
  std::lock_guard lock(mutex_);
  // Only access tokens (kind 0) change: their expiry becomes now, while refresh tokens keep
  // theirs.
  Stmt(db_, "UPDATE tokens SET expires_at=? WHERE account_id=? AND kind=0").bind(1, now).bind(2, accountId).run();
}

void SqliteStore::purgeExpiredTokens(std::int64_t now) {
  std::lock_guard lock(mutex_);
  // The <= comparison removes a token expiring exactly now, such as one set by expireAccessTokens
  // with the same time.
  Stmt(db_, "DELETE FROM tokens WHERE expires_at<=?").bind(1, now).run();
}

// Takes no lock of its own: callers hold mutex_ and an open Transaction, so the increment and its
// read-back stay together. A new library starts at 1, with pruned_through and touched_at 0, and
// each later call adds one, so three calls give 1, 2 and 3.
std::int64_t SqliteStore::nextSeq(const std::string& accountId, const std::string& libraryId) {
  Stmt up(db_,
          "INSERT INTO libraries VALUES(?,?,1,0,0) ON CONFLICT(account_id,library_id) "
          "DO UPDATE SET last_seq=last_seq+1");
  up.bind(1, accountId).bind(2, libraryId).run();
  Stmt q(db_, "SELECT last_seq FROM libraries WHERE account_id=? AND library_id=?");
  q.bind(1, accountId).bind(2, libraryId);
  // The upsert just ensured the row exists, so this step yields it.
  q.step();
  return q.integer(0);
}

ChangesetMeta SqliteStore::appendChangeset(const std::string& accountId, const StoredBlob& b) {
  std::lock_guard lock(mutex_);
  Transaction tx(db_);
  // The id is a fresh random UUID, and the sequence comes from the per-library counter that bases
  // also use.
  ChangesetMeta meta{randomUuid(), nextSeq(accountId, b.libraryId), b.sizeBytes, b.createdAt};
  // Change-sets carry no wrapped keys, so the four wrap columns get empty strings.
  Stmt s(db_, "INSERT INTO sync_objects VALUES(?,?,?,?,?,?,?,?,?,'','','','')");
  s.bind(1, meta.id).bind(2, accountId).bind(3, b.libraryId).bind(4, kChangeset).bind(5, meta.seq);
  s.bind(6, b.nonce).bind(7, b.ciphertext).bind(8, b.sizeBytes).bind(9, b.createdAt).run();
  Stmt(db_, "UPDATE libraries SET touched_at=? WHERE account_id=? AND library_id=?")
      .bind(1, b.createdAt).bind(2, accountId).bind(3, b.libraryId).run();
  tx.commit();
  return meta;
}

ChangesetMeta SqliteStore::appendBase(const std::string& accountId, const StoredBlob& b) {
  std::lock_guard lock(mutex_);
  Transaction tx(db_);
  ChangesetMeta meta{randomUuid(), nextSeq(accountId, b.libraryId), b.sizeBytes, b.createdAt};
  Stmt s(db_, "INSERT INTO sync_objects VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)");
  s.bind(1, meta.id).bind(2, accountId).bind(3, b.libraryId).bind(4, kBase).bind(5, meta.seq);
  s.bind(6, b.nonce).bind(7, b.ciphertext).bind(8, b.sizeBytes).bind(9, b.createdAt);
  s.bind(10, b.wraps.wrappedMK).bind(11, b.wraps.wrappedMKNonce).bind(12, b.wraps.wrappedMKPwd);
  s.bind(13, b.wraps.wrappedMKPwdNonce).run();

  // Compaction: the new base holds everything before it, so older change-sets go.
  // The highest deleted sequence is remembered to answer resyncRequired honestly.
  Stmt maxPruned(db_,
                 "SELECT COALESCE(MAX(seq),0) FROM sync_objects WHERE account_id=? AND library_id=? "
                 "AND kind=0 AND seq<?");
  // For example, change-sets 3, 4 and 5 followed by a new base with seq 6 give pruned 5, and all
  // three change-sets are deleted. With no change-set below 6, COALESCE yields 0.
  maxPruned.bind(1, accountId).bind(2, b.libraryId).bind(3, meta.seq);
  maxPruned.step();
  const std::int64_t pruned = maxPruned.integer(0);
  Stmt(db_, "DELETE FROM sync_objects WHERE account_id=? AND library_id=? AND kind=0 AND seq<?")
      .bind(1, accountId).bind(2, b.libraryId).bind(3, meta.seq).run();
  // Keep the previous base as well: a reader that fetched the state just before this
  // push can still download the base it was told about.
  Stmt(db_,
       "DELETE FROM sync_objects WHERE account_id=? AND library_id=? AND kind=1 AND seq < "
       "(SELECT seq FROM sync_objects WHERE account_id=?1 AND library_id=?2 AND kind=1 "
       "ORDER BY seq DESC LIMIT 1 OFFSET 1)")
      .bind(1, accountId).bind(2, b.libraryId).run();
  // The statement before this one binds only two values because its subquery reuses parameters 1
  // and 2 by number. OFFSET 1 finds the second-newest base; with only the new base present the
  // subquery is NULL and no base is deleted. MAX keeps pruned_through from ever going down, so a
  // base that prunes nothing leaves the earlier value.
  Stmt(db_,
       "UPDATE libraries SET pruned_through=MAX(pruned_through,?), touched_at=? "
       "WHERE account_id=? AND library_id=?")
      .bind(1, pruned).bind(2, b.createdAt).bind(3, accountId).bind(4, b.libraryId).run();
  // The insert, both deletions and the update commit together; a throw before this point leaves
  // the library unchanged.
  tx.commit();
  return meta;
}

ChangesetPage SqliteStore::changesetsAfter(const std::string& accountId, const std::string& libraryId,
                                           std::int64_t afterSeq, std::size_t limit) {
  std::lock_guard lock(mutex_);
  ChangesetPage page;
  Stmt p(db_, "SELECT pruned_through FROM libraries WHERE account_id=? AND library_id=?");
  p.bind(1, accountId).bind(2, libraryId);
  // For a library the account never wrote to, prunedThrough stays at the page's default.
  if (p.step()) page.prunedThrough = p.integer(0);
  Stmt s(db_,
         "SELECT id,seq,size_bytes,created_at FROM sync_objects WHERE account_id=? AND library_id=? "
         "AND kind=0 AND seq>? ORDER BY seq LIMIT ?");
  // Only change-sets (kind 0) are listed, in sequence order.
  s.bind(1, accountId).bind(2, libraryId).bind(3, afterSeq).bind(4, static_cast<std::int64_t>(limit));
  while (s.step()) page.items.push_back({s.text(0), s.integer(1), s.integer(2), s.integer(3)});
  return page;
}

// The query is restricted to kind 0, so a base id asked for here is not found; base() does the
// same for kind 1.
std::optional<StoredBlob> SqliteStore::changeset(const std::string& accountId, const std::string& id) {
  std::lock_guard lock(mutex_);
  Stmt s(db_,
         "SELECT id,library_id,seq,nonce,ciphertext,size_bytes,created_at,wmk,wmk_nonce,wmk_pwd,"
         "wmk_pwd_nonce FROM sync_objects WHERE id=? AND account_id=? AND kind=0");
  s.bind(1, id).bind(2, accountId);
  if (!s.step()) return std::nullopt;
  return readBlob(s);
}

std::optional<StoredBlob> SqliteStore::base(const std::string& accountId, const std::string& id) {
  std::lock_guard lock(mutex_);
  Stmt s(db_,
         "SELECT id,library_id,seq,nonce,ciphertext,size_bytes,created_at,wmk,wmk_nonce,wmk_pwd,"
         "wmk_pwd_nonce FROM sync_objects WHERE id=? AND account_id=? AND kind=1");
  s.bind(1, id).bind(2, accountId);
  if (!s.step()) return std::nullopt;
  return readBlob(s);
}

SyncState SqliteStore::syncState(const std::string& accountId, const std::string& libraryId) {
  std::lock_guard lock(mutex_);
  SyncState st;
  if (libraryId.empty()) {
    // Prefer the library holding the newest base: it is what a new machine restores.
    Stmt s(db_,
           "SELECT library_id FROM sync_objects WHERE account_id=? AND kind=1 ORDER BY created_at DESC, "
           "seq DESC LIMIT 1");
    s.bind(1, accountId);
    if (s.step()) {
      st.libraryId = s.text(0);
    } else {
      // With no base anywhere, the most recently touched library is used. An account with no
      // library at all gets the state back with an empty libraryId.
      Stmt l(db_, "SELECT library_id FROM libraries WHERE account_id=? ORDER BY touched_at DESC LIMIT 1");
      l.bind(1, accountId);
      if (!l.step()) return st;
      st.libraryId = l.text(0);
    }
  } else {
    st.libraryId = libraryId;
  }
  Stmt seq(db_, "SELECT last_seq FROM libraries WHERE account_id=? AND library_id=?");
  seq.bind(1, accountId).bind(2, st.libraryId);
  // latestSeq covers bases as well as change-sets, since both draw from last_seq.
  if (seq.step()) st.latestSeq = seq.integer(0);
  Stmt b(db_,
         "SELECT id,seq,size_bytes,created_at FROM sync_objects WHERE account_id=? AND library_id=? "
         "AND kind=1 ORDER BY seq DESC LIMIT 1");
  b.bind(1, accountId).bind(2, st.libraryId);
  // The base reported is the one with the highest sequence, which compaction never deletes.
  if (b.step()) st.base = ChangesetMeta{b.text(0), b.integer(1), b.integer(2), b.integer(3)};
  return st;
}

bool SqliteStore::putMedia(const std::string& accountId, const std::string& libraryId, const MediaObject& m) {
  std::lock_guard lock(mutex_);
  // Media are content-addressed: the first upload of a hash wins, a repeat is a no-op.
  Stmt s(db_, "INSERT OR IGNORE INTO media VALUES(?,?,?,?,?)");
  s.bind(1, accountId).bind(2, libraryId).bind(3, m.hash).bind(4, m.nonce).bind(5, m.ciphertext).run();
  // sqlite3_changes is 0 when INSERT OR IGNORE skipped an existing row. Holding mutex_ keeps any
  // other write on this connection from landing in between.
  return sqlite3_changes(db_) > 0;
}

std::vector<std::string> SqliteStore::mediaHashes(const std::string& accountId, const std::string& libraryId) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  // Sorting by hash keeps the list in the same order between calls.
  Stmt s(db_, "SELECT hash FROM media WHERE account_id=? AND library_id=? ORDER BY hash");
  s.bind(1, accountId).bind(2, libraryId);
  while (s.step()) out.push_back(s.text(0));
  return out;
}

std::optional<MediaObject> SqliteStore::media(const std::string& accountId, const std::string& libraryId,
                                              const std::string& hash) {
  std::lock_guard lock(mutex_);
  Stmt s(db_,
         "SELECT hash,nonce,ciphertext FROM media WHERE account_id=? AND (?='' OR library_id=?) AND hash=? "
         "LIMIT 1");
  // The library id is bound twice. An empty id matches any library of the account; otherwise only
  // that library matches. LIMIT 1 picks one row when the hash exists in several libraries.
  s.bind(1, accountId).bind(2, libraryId).bind(3, libraryId).bind(4, hash);
  if (!s.step()) return std::nullopt;
  return MediaObject{s.text(0), s.text(1), s.text(2)};
}

std::string SqliteStore::backupSalt(const std::string& accountId) {
  std::lock_guard lock(mutex_);
  Stmt s(db_, "SELECT salt FROM salts WHERE account_id=?");
  s.bind(1, accountId);
  // An account with no salt gets an empty string.
  return s.step() ? s.text(0) : std::string();
}

SaltResult SqliteStore::registerSalt(const std::string& accountId, const std::string& salt) {
  std::lock_guard lock(mutex_);
  // The read and the insert share one IMMEDIATE transaction, so two first registrations cannot
  // both find the account without a salt.
  Transaction tx(db_);
  Stmt s(db_, "SELECT salt FROM salts WHERE account_id=?");
  s.bind(1, accountId);
  // Returning here skips commit(), and the Transaction destructor rolls back what was only a read.
  if (s.step()) return s.text(0) == salt ? SaltResult::AlreadySame : SaltResult::Conflict;
  Stmt(db_, "INSERT INTO salts VALUES(?,?)").bind(1, accountId).bind(2, salt).run();
  tx.commit();
  return SaltResult::Stored;
}

void SqliteStore::putSnapshot(const std::string& accountId, const SnapshotRecord& r) {
  std::lock_guard lock(mutex_);
  // A second put with the same id overwrites the whole snapshot.
  Stmt s(db_, "INSERT OR REPLACE INTO snapshots VALUES(?,?,?,?,?,?,?,?,?,?,?)");
  s.bind(1, r.id).bind(2, accountId).bind(3, r.libraryId).bind(4, r.createdAt).bind(5, r.sizeBytes);
  s.bind(6, r.encryptedBlob).bind(7, r.nonce).bind(8, r.wraps.wrappedMK).bind(9, r.wraps.wrappedMKNonce);
  s.bind(10, r.wraps.wrappedMKPwd).bind(11, r.wraps.wrappedMKPwdNonce).run();
}

// Fills only id, library, time and size; blob, nonce and wrap fields stay empty, and snapshot()
// reads those for a single id.
std::vector<SnapshotRecord> SqliteStore::snapshots(const std::string& accountId) {
  std::lock_guard lock(mutex_);
  std::vector<SnapshotRecord> out;
  Stmt s(db_,
         "SELECT id,library_id,created_at,size_bytes FROM snapshots WHERE account_id=? "
         "ORDER BY created_at DESC");
  s.bind(1, accountId);
  while (s.step()) {
    SnapshotRecord r;
    r.id = s.text(0);
    r.libraryId = s.text(1);
    r.createdAt = s.integer(2);
    r.sizeBytes = s.integer(3);
    out.push_back(std::move(r));
  }
  return out;
}

std::optional<SnapshotRecord> SqliteStore::snapshot(const std::string& accountId, const std::string& id) {
  std::lock_guard lock(mutex_);
  Stmt s(db_,
         "SELECT id,library_id,created_at,size_bytes,blob,nonce,wmk,wmk_nonce,wmk_pwd,wmk_pwd_nonce "
         "FROM snapshots WHERE id=? AND account_id=?");
  s.bind(1, id).bind(2, accountId);
  if (!s.step()) return std::nullopt;
  SnapshotRecord r;
  r.id = s.text(0);
  r.libraryId = s.text(1);
  r.createdAt = s.integer(2);
  r.sizeBytes = s.integer(3);
  r.encryptedBlob = s.text(4);
  r.nonce = s.text(5);
  r.wraps = {s.text(6), s.text(7), s.text(8), s.text(9)};
  return r;
}

void SqliteStore::countEvent(const std::string& event, const std::string& day) {
  std::lock_guard lock(mutex_);
  // The first event of a day inserts a count of 1, and each repeat adds one to it.
  Stmt(db_,
       "INSERT INTO telemetry_counts VALUES(?,?,1) ON CONFLICT(event,day) DO UPDATE SET count=count+1")
      .bind(1, event).bind(2, day).run();
}

std::int64_t SqliteStore::eventCount(const std::string& event) {
  std::lock_guard lock(mutex_);
  // Sums the counts over all days; an event never counted gives 0 through COALESCE.
  Stmt s(db_, "SELECT COALESCE(SUM(count),0) FROM telemetry_counts WHERE event=?");
  s.bind(1, event);
  s.step();
  return s.integer(0);
}

}  // namespace tessaron::service
