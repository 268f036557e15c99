/*
 * Builds a throwaway store environment for tests: a temporary root folder holding appdata and the
 * library, an in-memory key-value store, a manual clock starting at kStartMs, a seeded random
 * source and a one-worker job pool, all wired into one Context. Every pages-changed payload
 * published on the bus is collected into events. The destructor deletes the whole root folder.
 */
#pragma once
// Test fixture for the library store: a real disk library in a fresh temporary folder,
// an in-memory key-value store, a manual clock and repeatable ids. Used only by tests.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/core/context.h"
#include "app/core/event_bus.h"
#include "app/core/events.h"
#include "app/core/jobs.h"
#include "app/core/random.h"
#include "app/core/worker_pool.h"
#include "app/fs/disk_file_system.h"
#include "app/fs/key_value_store.h"
#include "app/fs/library_location.h"
#include "app/fs/library_locks.h"
#include "app/store/library_files.h"
#include "app/store/page_cache.h"

namespace tessaron::store::testing {

// 2026-03-01T00:00:00.000Z
inline constexpr std::int64_t kStartMs = 1772323200000;
// 24 × 60 × 60 × 1000 = 86,400,000 milliseconds in one day.
inline constexpr std::int64_t kDayMs = 86400000;

class StoreFixture {
 public:
  // Members are built in declaration order, not the order written here. Because kv_ and root_ are
  // declared before location_, and ctx_ is declared last, each reference handed over points at an
  // object that is already built.
  StoreFixture()
      : root_(makeTempDir()),
        location_(kv_, root_ + "/appdata", true),
        clock_(kStartMs),
        random_(7),
        pool_(1),
        jobs_(events_, pool_),
        ctx_{files_, kv_, location_, locks_, clock_, random_, events_, jobs_} {
    library_ = root_ + "/library";
    // library_ is set in the body because it needs root_. The override makes the store resolve the
    // library to this folder under the temporary root.
    location_.setLibraryOverride(library_);
    events_.subscribe([this](const std::string& name, const Json& payload) {
      if (name == core::kPagesChanged) events.push_back(payload);
    });
  }
  ~StoreFixture() {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    std::filesystem::remove_all(root_, ec);
  }
  StoreFixture(const StoreFixture&) = delete;
  StoreFixture& operator=(const StoreFixture&) = delete;

  core::Context& ctx() { return ctx_; }
  core::ManualClock& clock() { return clock_; }
  fs::DiskFileSystem& files() { return files_; }
  const std::string& library() const { return library_; }
  std::string pagesDir() const { return library_ + "/pages"; }
  std::string trashDir() const { return library_ + "/trash"; }

  // Writes raw text as a file of the library (bypassing the store).
  void writeRaw(const std::string& relative, const std::string& text) {
    files_.writeText(library_ + "/" + relative, text);
  }
  std::optional<Json> readJson(const std::string& relative) {
    auto text = files_.readText(library_ + "/" + relative);
    if (!text) return std::nullopt;
    return Json::parse(*text);
  }
  bool exists(const std::string& relative) { return files_.exists(library_ + "/" + relative); }

  std::vector<Json> events;

 private:
  static std::string makeTempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tessaron-store-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder; on failure the
    // unmodified template path is returned.
    char* made = ::mkdtemp(tmpl.data());
    return made ? std::string(made) : tmpl;
  }

  std::string root_;
  std::string library_;
  fs::MemoryKeyValueStore kv_;
  fs::DiskFileSystem files_;
  fs::LibraryLocation location_;
  fs::LibraryLocks locks_;
  core::ManualClock clock_;
  core::SeededRandom random_;
  core::EventBus events_;
  core::WorkerPool pool_;
  core::JobManager jobs_;
  core::Context ctx_;
};

}  // namespace tessaron::store::testing
