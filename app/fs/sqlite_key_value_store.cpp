/*
 * Stores string keys and values in one SQLite table named kv, which the constructor opens with WAL
 * journaling and a busy timeout. Every operation takes the Impl mutex, prepares a fresh Statement,
 * binds its parameters as text, steps it once or until rows run out, and lets the Statement
 * finalize on scope exit. Failures to open, set up or prepare, and failed steps in set and remove,
 * go through core::fail with a "key-value store:" prefix. In get and keysWithPrefix, any step
 * result other than a row simply means absent or end of results.
 */
#include <sqlite3.h>

#include "app/core/command_error.h"
#include "app/fs/key_value_store.h"

namespace tessaron::fs {

namespace {
// Owns one prepared statement; resets it on scope exit so it can be reused.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      core::fail(std::string("key-value store: ") + sqlite3_errmsg(db));
  }
  // Finalizes the statement, so each Statement is prepared and stepped for one call only.
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }
  void bind(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the std::string may go away before the
    // step; the explicit size keeps embedded NUL bytes.
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

std::string columnText(sqlite3_stmt* stmt, int col) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
  // A SQL NULL gives a null pointer and becomes an empty string; the length comes from
  // sqlite3_column_bytes rather than the terminator.
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, col))) : std::string();
}
}  // namespace

struct SqliteKeyValueStore::Impl {
  sqlite3* db = nullptr;
  std::mutex mutex;
};

SqliteKeyValueStore::SqliteKeyValueStore(const std::string& databasePath) : impl_(std::make_unique<Impl>()) {
  if (sqlite3_open_v2(databasePath.c_str(), &impl_->db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
    // A failed open can still return a handle that carries the error text; a null handle means
    // none could be allocated.
    const std::string why = impl_->db ? sqlite3_errmsg(impl_->db) : "out of memory";
    // The handle must be closed even when the open failed; it is then nulled so the destructor's
    // check skips it.
    sqlite3_close(impl_->db);
    impl_->db = nullptr;
    core::fail("key-value store: cannot open " + databasePath + ": " + why);
  }
  // Another connection's lock is waited on for up to 5000 ms before a statement reports busy.
  sqlite3_busy_timeout(impl_->db, 5000);
  const char* setup =
      "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
      "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID;";
  char* err = nullptr;
  if (sqlite3_exec(impl_->db, setup, nullptr, nullptr, &err) != SQLITE_OK) {
    const std::string why = err ? err : "unknown error";
    sqlite3_free(err);
    sqlite3_close(impl_->db);
    impl_->db = nullptr;
    core::fail("key-value store: cannot initialise " + databasePath + ": " + why);
  }
}

SqliteKeyValueStore::~SqliteKeyValueStore() {
  if (impl_ && impl_->db) sqlite3_close(impl_->db);
}

std::optional<std::string> SqliteKeyValueStore::get(const std::string& key) {
  std::lock_guard lock(impl_->mutex);
  Statement st(impl_->db, "SELECT value FROM kv WHERE key = ?1");
  st.bind(1, key);
  // Any other step result, including an error, answers nullopt rather than throwing.
  if (sqlite3_step(st.get()) == SQLITE_ROW) return columnText(st.get(), 0);
  return std::nullopt;
}

void SqliteKeyValueStore::set(const std::string& key, const std::string& value) {
  std::lock_guard lock(impl_->mutex);
  Statement st(impl_->db, "INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  st.bind(1, key);
  st.bind(2, value);
  if (sqlite3_step(st.get()) != SQLITE_DONE) core::fail(std::string("key-value store: ") + sqlite3_errmsg(impl_->db));
}

void SqliteKeyValueStore::remove(const std::string& key) {
  std::lock_guard lock(impl_->mutex);
  Statement st(impl_->db, "DELETE FROM kv WHERE key = ?1");
  st.bind(1, key);
  if (sqlite3_step(st.get()) != SQLITE_DONE) core::fail(std::string("key-value store: ") + sqlite3_errmsg(impl_->db));
}

std::vector<std::string> SqliteKeyValueStore::keysWithPrefix(const std::string& prefix) {
  std::lock_guard lock(impl_->mutex);
  // substr comparison rather than LIKE, so "%" and "_" in the prefix are literal.
  Statement st(impl_->db, "SELECT key FROM kv WHERE substr(key, 1, length(?1)) = ?1 ORDER BY key");
  st.bind(1, prefix);
  std::vector<std::string> out;
  while (sqlite3_step(st.get()) == SQLITE_ROW) out.push_back(columnText(st.get(), 0));
  return out;
}

}  // namespace tessaron::fs
