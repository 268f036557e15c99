#pragma once
// A persistent, synchronous text-to-text store shared by every front end (what a web
// page would keep in its local storage). All keys of the system begin with "tessaron."
// (the file-layer fallback uses "__tessaron_fs__:"). Safe to call from several threads.
#include <memory>
#include <mutex>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessaron::fs {

class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;
  virtual std::optional<std::string> get(const std::string& key) = 0;
  // Throws core::CommandError when the store cannot be written.
  virtual void set(const std::string& key, const std::string& value) = 0;
  virtual void remove(const std::string& key) = 0;
  // Keys starting with `prefix`, in byte order.
  virtual std::vector<std::string> keysWithPrefix(const std::string& prefix) = 0;
};

// Lives only as long as the object; for tests and the --memory demo mode.
class MemoryKeyValueStore final : public KeyValueStore {
 public:
  std::optional<std::string> get(const std::string& key) override;
  void set(const std::string& key, const std::string& value) override;
  void remove(const std::string& key) override;
  std::vector<std::string> keysWithPrefix(const std::string& prefix) override;

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> entries_;
};

// One SQLite file (WAL mode) in the application data folder.
class SqliteKeyValueStore final : public KeyValueStore {
 public:
  // Opens or creates the database; throws core::CommandError when it cannot.
  explicit SqliteKeyValueStore(const std::string& databasePath);
  ~SqliteKeyValueStore() override;
  SqliteKeyValueStore(const SqliteKeyValueStore&) = delete;
  SqliteKeyValueStore& operator=(const SqliteKeyValueStore&) = delete;

  std::optional<std::string> get(const std::string& key) override;
  void set(const std::string& key, const std::string& value) override;
  void remove(const std::string& key) override;
  std::vector<std::string> keysWithPrefix(const std::string& prefix) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessaron::fs
