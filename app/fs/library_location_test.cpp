/*
 * Tests path normalization, location resolution and library relocation. Resolution tests run on an
 * in-memory key-value store. Relocation tests build a small library on disk under a unique
 * temporary folder, use a fixture signed in as "u1" so a settings record can be written, and drive
 * migrateLibraryTo with manifest hooks that mimic the store. FaultyFileSystem injects a write
 * failure part-way through a copy to check the rollback.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/clock.h"
#include "app/core/command_error.h"
#include "app/fs/disk_file_system.h"
#include "app/fs/forwarding_file_system.h"
#include "app/fs/key_value_store.h"
#include "app/fs/library_location.h"
#include "app/fs/library_migration.h"

namespace tessaron::fs {
namespace {

namespace stdfs = std::filesystem;

TEST(NormalizeToLibraryPath, Cases) {
  const std::pair<std::string, std::string> cases[] = {
      {"/Users/a/Docs/", "/Users/a/Docs/library"},
      {"/x/library//", "/x/library"},
      {"/x/library", "/x/library"},
      {"/x/mylibrary", "/x/mylibrary/library"},  // only a whole "/library" segment counts
      {"/", "/library"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalizeToLibraryPath(in), out) << in;
}

TEST(LibraryLocation, ResolvesByAccountAndSetting) {
  MemoryKeyValueStore kv;
  LibraryLocation loc(kv, "/data", true);
  // Before initCachedLibraryPath runs, the cache holds the uninitialized marker.
  EXPECT_EQ(loc.getCachedLibraryPath(), "/__tessaron_lib_uninitialized__");
  EXPECT_EQ(loc.getActiveLibraryPath(), "/__tessaron_no_account__/library");
  // Without an account the active path is the no-account marker, while resolveDefaultLibraryPath
  // still names the app-data folder.
  EXPECT_EQ(loc.resolveDefaultLibraryPath(), "/data/library");
  EXPECT_EQ(loc.getLegacyLibraryPath(), "/data/library");
  EXPECT_EQ(loc.getAccountLibraryPath("u2"), "/data/accounts/u2/library");

  loc.setLibraryPathSetting("/ignored");  // no account: nothing is stored
  EXPECT_EQ(loc.getActiveLibraryPath(), "/__tessaron_no_account__/library");

  loc.setCurrentAccountId("u1");
  EXPECT_EQ(loc.getActiveLibraryPath(), "/data/accounts/u1/library");
  // The record carries another setting, used below to check that setLibraryPathSetting merges into
  // the record rather than replacing it.
  kv.set("tessaron.settings.u1", R"({"theme":"dark","libraryPath":""})");
  EXPECT_EQ(loc.getActiveLibraryPath(), "/data/accounts/u1/library") << "an empty custom path means the default";
  loc.setLibraryPathSetting("/custom/library");
  EXPECT_EQ(loc.getActiveLibraryPath(), "/custom/library");
  EXPECT_NE(kv.get("tessaron.settings.u1")->find("\"theme\":\"dark\""), std::string::npos) << "other settings kept";
  loc.initCachedLibraryPath();
  EXPECT_EQ(loc.getCachedLibraryPath(), "/custom/library");
}

TEST(LibraryLocation, InMemoryFormsWithoutHost) {
  MemoryKeyValueStore kv;
  LibraryLocation loc(kv, "/data", false);
  // With hostPresent false every form is rooted at the in-memory prefix, even though an app-data
  // folder is given.
  EXPECT_EQ(loc.getActiveLibraryPath(), "/__tessaron_in_memory__/no-account/library");
  EXPECT_EQ(loc.getLegacyLibraryPath(), "/__tessaron_in_memory__/library");
  loc.setCurrentAccountId("u1");
  EXPECT_EQ(loc.getActiveLibraryPath(), "/__tessaron_in_memory__/accounts/u1/library");
}

// --- relocation -----------------------------------------------------------------

class TempDir {
 public:
  TempDir() {
    static int counter = 0;
    // The process id and a counter keep the folders of concurrent runs and of several fixtures in
    // one run apart.
    path_ = (stdfs::temp_directory_path() / ("tessaron-mig-" + std::to_string(::getpid()) + "-" + std::to_string(counter++))).string();
    stdfs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps cleanup from throwing inside a destructor.
    stdfs::remove_all(path_, ec);
  }
  const std::string& str() const { return path_; }

 private:
  std::string path_;
};

// Disk access that fails the Nth write below `prefix`, to cut a copy half-way.
class FaultyFileSystem final : public ForwardingFileSystem {
 public:
  FaultyFileSystem(std::string prefix, int failOnWrite)
      : ForwardingFileSystem(disk_), prefix_(std::move(prefix)), failOn_(failOnWrite) {}
  void writeText(const std::string& p, const std::string& t) override {
    maybeFail(p);
    disk_.writeText(p, t);
  }
  void writeBytes(const std::string& p, const std::vector<std::uint8_t>& b) override {
    maybeFail(p);
    disk_.writeBytes(p, b);
  }

 private:
  void maybeFail(const std::string& p) {
    // Only writes under the target prefix count, and the writability probe is excluded, so the
    // failure lands inside the copy itself.
    if (p.rfind(prefix_, 0) == 0 && p.find(".tessaron-write-test") == std::string::npos && ++writes_ == failOn_)
      throw core::CommandError("Error", "disk full");
  }
  DiskFileSystem disk_;
  std::string prefix_;
  int failOn_;
  int writes_ = 0;
};

struct Library {
  std::string root;
  int pages = 0;
  int trash = 0;
};

// A small library on disk: manifest, groups, pages, trash and one media file.
Library makeLibrary(FileSystem& files, const std::string& root, int pages, int trash, int manifestPageCount) {
  // manifestPageCount may differ from pages to build a library that fails verification; notes.txt
  // checks that non-JSON top-level files are left behind.
  files.writeText(root + "/manifest.json",
                  R"({"schemaVersion":2,"libraryId":"L","pageCount":)" + std::to_string(manifestPageCount) + "}");
  files.writeText(root + "/groups.json", "[]");
  for (int i = 0; i < pages; ++i) files.writeText(root + "/pages/p" + std::to_string(i) + ".json", "{\"id\":\"p\"}");
  for (int i = 0; i < trash; ++i) files.writeText(root + "/trash/t" + std::to_string(i) + ".json", "{}");
  files.writeBytes(root + "/media/abc.png", {1, 2, 3, 4});
  files.writeText(root + "/notes.txt", "not copied");
  return {root, pages, trash};
}

// Stands in for the store: reads a valid manifest, else counts pages like a rebuild.
ManifestHooks fakeManifests(FileSystem& files) {
  return ManifestHooks{
      [&files](const std::string& lib) {
        auto text = files.readText(lib + "/manifest.json");
        if (text) {
          auto m = Json::parse(*text, nullptr, false);
          // A stored manifest with schemaVersion 2 is returned as is, so its pageCount, not the
          // folder, is what verification compares.
          if (m.is_object() && m.value("schemaVersion", 0) == 2) return m;
        }
        // Otherwise a manifest is rebuilt from the number of page files and written, which is how
        // an empty target gets its manifest.
        Json m{{"schemaVersion", 2}, {"pageCount", files.listFiles(lib + "/pages").size()}};
        files.writeText(lib + "/manifest.json", m.dump());
        return m;
      },
      [&files](const Json& m, const std::string& lib) { files.writeText(lib + "/manifest.json", m.dump(2)); }};
}

struct MigrationFixture {
  TempDir dir;
  MemoryKeyValueStore kv;
  LibraryLocation location{kv, dir.str() + "/appdata", true};
  core::ManualClock clock{1700000000000};
  // Signing in makes the active path appdata/accounts/u1/library and gives setLibraryPathSetting a
  // record to write into.
  MigrationFixture() { location.setCurrentAccountId("u1"); }
};

TEST(MigrateLibraryTo, CopiesVerifiesSwitchesAndRemovesOld) {
  MigrationFixture f;
  DiskFileSystem files;
  const auto old = f.location.getActiveLibraryPath();
  makeLibrary(files, old, 3, 2, 3);

  // The trailing slash of the picked folder is dropped before "/library" is appended.
  auto r = migrateLibraryTo(files, f.location, f.clock, fakeManifests(files), f.dir.str() + "/picked/", old);
  EXPECT_EQ(r.newPath, f.dir.str() + "/picked/library");
  EXPECT_EQ(r.fileCount, 2u + 3u + 2u + 1u);  // manifest+groups, pages, trash, media
  EXPECT_EQ(f.location.getActiveLibraryPath(), r.newPath);
  EXPECT_EQ(f.location.getCachedLibraryPath(), r.newPath);
  EXPECT_FALSE(files.exists(old));
  EXPECT_FALSE(files.exists(r.newPath + "/notes.txt")) << "non-JSON top-level files are not carried";
  EXPECT_EQ(files.readBytes(r.newPath + "/media/abc.png"), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  auto manifest = Json::parse(*files.readText(r.newPath + "/manifest.json"));
  // updatedAt comes from the manual clock, and libraryId survives because the manifest is loaded
  // from the copied file.
  EXPECT_EQ(manifest["updatedAt"], "2023-11-14T22:13:20.000Z");
  EXPECT_EQ(manifest["libraryId"], "L");
}

TEST(MigrateLibraryTo, CopyFailureHalfWayLeavesNothingAndKeepsSetting) {
  MigrationFixture f;
  DiskFileSystem disk;
  const auto old = f.location.getActiveLibraryPath();
  makeLibrary(disk, old, 5, 1, 5);
  // The two top-level JSON files are copied first, so the fourth counted write is the second page
  // and the copy stops part-way.
  FaultyFileSystem files(f.dir.str() + "/picked", 4);
  try {
    migrateLibraryTo(files, f.location, f.clock, fakeManifests(files), f.dir.str() + "/picked", old);
    FAIL() << "expected failure";
  } catch (const core::CommandError& e) {
    EXPECT_STREQ(e.what(), "迁移拷贝失败： disk full。已清理半成品，原库未动。");
  }
  EXPECT_FALSE(disk.exists(f.dir.str() + "/picked/library"));
  EXPECT_EQ(f.location.getActiveLibraryPath(), old);
  EXPECT_EQ(disk.listFiles(old + "/pages").size(), 5u) << "the old library is untouched";
}

TEST(MigrateLibraryTo, VerificationMismatchRollsBack) {
  MigrationFixture f;
  DiskFileSystem files;
  const auto old = f.location.getActiveLibraryPath();
  makeLibrary(files, old, 2, 1, 7);  // manifest says 7 pages, folder holds 2
  try {
    // Source and copy both hold 2 pages and 1 trash file, so only the manifest's pageCount of 7
    // against 2 source pages triggers the rollback.
    migrateLibraryTo(files, f.location, f.clock, fakeManifests(files), f.dir.str() + "/picked", old);
    FAIL() << "expected failure";
  } catch (const core::CommandError& e) {
    EXPECT_STREQ(e.what(), "迁移校验失败：源 pages 2/trash 1,目标 pages 2/trash 1,目标 manifest.pageCount 7。已回滚。");
  }
  EXPECT_FALSE(files.exists(f.dir.str() + "/picked/library"));
  EXPECT_EQ(f.location.getActiveLibraryPath(), old);
}

TEST(MigrateLibraryTo, RefusalsBeforeAnythingIsCopied) {
  MigrationFixture f;
  DiskFileSystem files;
  const auto old = f.location.getActiveLibraryPath();
  makeLibrary(files, old, 1, 0, 1);
  files.writeText(f.dir.str() + "/full/library/keep.txt", "mine");

  // parentDir(old) normalizes back to old itself, old/sub normalizes to a folder inside old, and
  // full/library already holds a file.
  struct Case {
    std::string picked;
    std::string messagePrefix;
  } cases[] = {
      {parentDir(old), "目标目录不能是当前档案库或其子目录："},
      {old + "/sub", "目标目录不能是当前档案库或其子目录："},
      {f.dir.str() + "/full", "目标目录已有文件，请选择空目录："},
  };
  for (const auto& c : cases) {
    try {
      migrateLibraryTo(files, f.location, f.clock, fakeManifests(files), c.picked, old);
      ADD_FAILURE() << "expected refusal for " << c.picked;
    } catch (const core::CommandError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.messagePrefix, 0), 0u) << e.what();
    }
  }
  // Refusals come before the writability probe, so no folder is created and the user's file and
  // the old library stay as they were.
  EXPECT_EQ(files.readText(f.dir.str() + "/full/library/keep.txt"), "mine");
  EXPECT_EQ(files.listFiles(old + "/pages").size(), 1u);
  EXPECT_FALSE(files.exists(old + "/sub"));
}

TEST(MigrateLibraryTo, UnwritableTargetAndEmptyOldPath) {
  MigrationFixture f;
  DiskFileSystem files;
  // The blocker is a regular file, so the target blocker/library cannot be created.
  files.writeText(f.dir.str() + "/blocker", "x");
  try {
    // ensureDir succeeds on nothing here: the target's parent is a regular file.
    migrateLibraryTo(files, f.location, f.clock, fakeManifests(files), f.dir.str() + "/blocker", "");
    FAIL();
  } catch (const core::CommandError& e) {
    EXPECT_EQ(std::string(e.what()), "目标目录不可写： " + f.dir.str() + "/blocker/library");
  }
  // An empty oldPath means nothing to copy: the hooks build a fresh manifest and the target
  // becomes active.
  auto r = migrateLibraryTo(files, f.location, f.clock, fakeManifests(files), f.dir.str() + "/fresh", "");
  EXPECT_EQ(r.fileCount, 0u);
  EXPECT_EQ(r.newPath, f.dir.str() + "/fresh/library");
  EXPECT_TRUE(files.exists(r.newPath + "/manifest.json"));
  EXPECT_EQ(f.location.getActiveLibraryPath(), r.newPath);
}

}  // namespace
}  // namespace tessaron::fs
