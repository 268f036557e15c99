/*
 * Checks both file layers and the stores under them. DiskFileSystem runs in a fresh temporary
 * folder per test, FallbackFileSystem runs over an in-memory store and over a store that throws on
 * every call, and SqliteKeyValueStore is closed and reopened to show that data persists. One
 * template runs the same missing-path checks against both file systems.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/command_error.h"
#include "app/fs/disk_file_system.h"
#include "app/fs/fallback_file_system.h"
#include "app/fs/key_value_store.h"

namespace tessaron::fs {
namespace {

namespace stdfs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    // The process id keeps parallel test processes apart; the counter keeps folders within one
    // process apart.
    path_ = stdfs::temp_directory_path() / ("tessaron-fs-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    stdfs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps cleanup failures from throwing out of a destructor.
    stdfs::remove_all(path_, ec);
  }
  std::string str() const { return path_.string(); }

 private:
  static inline int counter_ = 0;
  stdfs::path path_;
};

// Behaviour both back ends share for missing paths.
template <typename Fs>
void expectMissingPathsAreNormal(Fs& files, const std::string& root) {
  EXPECT_EQ(files.readText(root + "/nope.json"), std::nullopt);
  EXPECT_TRUE(files.listFiles(root + "/no-folder").empty());
  EXPECT_FALSE(files.exists(root + "/nope.json"));
  EXPECT_NO_THROW(files.remove(root + "/nope.json"));
  EXPECT_NO_THROW(files.removeTree(root + "/no-folder"));
}

TEST(DiskFileSystem, MissingPathsAreNormalAndRoundTripWorks) {
  TempDir dir;
  DiskFileSystem files;
  expectMissingPathsAreNormal(files, dir.str());

  files.writeText(dir.str() + "/a/b/c.json", "{}");
  EXPECT_EQ(files.readText(dir.str() + "/a/b/c.json"), "{}");
  EXPECT_EQ(files.listFiles(dir.str() + "/a/b"), std::vector<std::string>{"c.json"});
  // On disk a subfolder shows up in its parent's listing; the fallback layer differs here.
  EXPECT_EQ(files.listFiles(dir.str() + "/a"), std::vector<std::string>{"b"});  // folders are listed on disk
  auto st = files.stat(dir.str() + "/a/b/c.json");
  ASSERT_TRUE(st);
  // "{}" is two bytes.
  EXPECT_EQ(st->size, 2u);
  EXPECT_TRUE(st->isFile);
  EXPECT_FALSE(files.stat(dir.str() + "/a")->isFile);
  EXPECT_EQ(files.stat(dir.str() + "/zzz"), std::nullopt);

  // Moves a whole folder; the missing parents "x/y" are created before the rename.
  files.move(dir.str() + "/a/b", dir.str() + "/x/y/b");
  EXPECT_EQ(files.readText(dir.str() + "/x/y/b/c.json"), "{}");
  files.removeTree(dir.str() + "/x");
  EXPECT_FALSE(files.exists(dir.str() + "/x"));
}

TEST(DiskFileSystem, WriteReplacesWholeFileAndLeavesNoTemporaries) {
  TempDir dir;
  DiskFileSystem files;
  const auto path = dir.str() + "/page.json";
  files.writeText(path, std::string(10000, 'a'));
  // The 10000-byte content must be gone completely, which checks that the new text replaces the
  // file rather than overwriting its start.
  files.writeText(path, "short");
  EXPECT_EQ(files.readText(path), "short");
  // Only the target is listed, so the "page.json.tmp-<pid>-<n>" file was renamed away, not left
  // behind.
  EXPECT_EQ(files.listFiles(dir.str()), std::vector<std::string>{"page.json"});
}

TEST(DiskFileSystem, WriteIntoUnwritableFolderFailsWithoutTouchingTarget) {
  TempDir dir;
  DiskFileSystem files;
  // A regular file where a folder is needed makes the write fail on any user, root included.
  files.writeText(dir.str() + "/blocker", "x");
  EXPECT_THROW(files.writeText(dir.str() + "/blocker/page.json", "{}"), core::CommandError);
}

TEST(DiskFileSystem, SentinelLibraryWithoutAccountIsNeverWritten) {
  // The folder is at the file-system root and shared by every process on the machine;
  // what counts is that these calls do not create it.
  const bool existedBefore = std::filesystem::exists("/__tessaron_no_account__");
  DiskFileSystem files;
  // Both calls are refused by the "/__tessaron_" path prefix before anything touches the disk.
  EXPECT_THROW(files.writeText("/__tessaron_no_account__/library/manifest.json", "{}"), core::CommandError);
  EXPECT_THROW(files.ensureDir("/__tessaron_no_account__/library/pages"), core::CommandError);
  if (!existedBefore) {
    EXPECT_FALSE(std::filesystem::exists("/__tessaron_no_account__"));
  }
}

TEST(FallbackFileSystem, FollowsTheKeyValueLayout) {
  MemoryKeyValueStore kv;
  FallbackFileSystem files(kv);
  // Nothing is ever written under "/lib", so every path here is missing.
  expectMissingPathsAreNormal(files, "/lib");

  files.writeText("/a/b/c.json", "1");
  files.writeText("/a/b/d.json", "2");
  files.writeText("/a/b/c.json", "3");  // rewrite keeps first-write order
  files.writeText("/a/bc/x.json", "4");
  EXPECT_EQ(kv.get("__tessaron_fs__:/a/b/c.json"), "3");
  EXPECT_EQ(kv.get("__tessaron_fs__:!dir:/a/b"), R"(["c.json","d.json"])");
  EXPECT_EQ(files.listFiles("/a/b"), (std::vector<std::string>{"c.json", "d.json"}));
  // Writing "/a/b/c.json" updates only the "/a/b" index; "/a" gets no entry for "b".
  EXPECT_TRUE(files.listFiles("/a").empty()) << "folders never appear in their parent's index";
  EXPECT_FALSE(files.exists("/a/b")) << "folders never exist";
  EXPECT_EQ(files.stat("/a/b/c.json"), std::nullopt);

  files.removeTree("/a/b");
  EXPECT_TRUE(files.listFiles("/a/b").empty());
  EXPECT_FALSE(files.exists("/a/b/c.json"));
  EXPECT_EQ(files.readText("/a/bc/x.json"), "4") << "a sibling sharing the prefix is untouched";

  files.move("/a/bc/x.json", "/z/x.json");
  EXPECT_EQ(files.readText("/z/x.json"), "4");
  EXPECT_FALSE(files.exists("/a/bc/x.json"));
  // Taking the last name out of "/a/bc" deletes that index key.
  EXPECT_TRUE(files.listFiles("/a/bc").empty());
  files.move("/missing.json", "/z/y.json");  // moving nothing does nothing
  EXPECT_FALSE(files.exists("/z/y.json"));

  files.writeText("/top.json", "t");
  // A top-level file is indexed under the folder "/".
  EXPECT_EQ(files.listFiles("/"), std::vector<std::string>{"top.json"});
}

// A store that refuses every write, as a full browser storage would.
class FullStore final : public KeyValueStore {
 public:
  std::optional<std::string> get(const std::string&) override { throw std::runtime_error("broken"); }
  void set(const std::string&, const std::string&) override { throw std::runtime_error("quota exceeded"); }
  void remove(const std::string&) override { throw std::runtime_error("broken"); }
  std::vector<std::string> keysWithPrefix(const std::string&) override { throw std::runtime_error("broken"); }
};

TEST(FallbackFileSystem, StorageErrorsAreSwallowed) {
  FullStore kv;
  FallbackFileSystem files(kv);
  EXPECT_NO_THROW(files.writeText("/a/b.json", "x"));
  // get throws, and readText turns that into nullopt.
  EXPECT_EQ(files.readText("/a/b.json"), std::nullopt);
  EXPECT_TRUE(files.listFiles("/a").empty());
  EXPECT_FALSE(files.exists("/a/b.json"));
  EXPECT_NO_THROW(files.removeTree("/a"));
  // Byte access fails whatever the store does.
  EXPECT_THROW(files.writeBytes("/a/m.png", {1, 2}), core::CommandError) << "no byte access without the host";
}

TEST(ParentDir, Cases) {
  const std::pair<std::string, std::string> cases[] = {
      {"/a/b/c.json", "/a/b"}, {"/a", "/a"}, {"/", "/"}, {"noslash", "noslash"}, {"/a/b/", "/a/b"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(parentDir(in), out) << in;
}

TEST(SqliteKeyValueStore, PersistsAcrossReopenAndMatchesPrefixesLiterally) {
  TempDir dir;
  const auto db = dir.str() + "/kv.sqlite3";
  {
    SqliteKeyValueStore kv(db);
    kv.set("tessaron.theme", "dark");
    kv.set("tessaron.settings.u1", R"({"libraryPath":null})");
    kv.set("tessaron_settings_x", "not matched by a literal prefix");
    // The second set replaces "dark", and the reopened store must return "light".
    kv.set("tessaron.theme", "light");
    kv.set("tessaron.gone", "x");
    kv.remove("tessaron.gone");
  }
  SqliteKeyValueStore kv(db);
  EXPECT_EQ(kv.get("tessaron.theme"), "light");
  EXPECT_EQ(kv.get("tessaron.gone"), std::nullopt);
  // "tessaron." must not match "tessaron_settings_x", so the prefix is compared character by
  // character; matches come back sorted by key.
  EXPECT_EQ(kv.keysWithPrefix("tessaron."), (std::vector<std::string>{"tessaron.settings.u1", "tessaron.theme"}));
  EXPECT_EQ(kv.keysWithPrefix("tessaron_"), std::vector<std::string>{"tessaron_settings_x"});
}

TEST(SqliteKeyValueStore, UnopenableDatabaseIsAClearError) {
  TempDir dir;
  // A database in a missing folder cannot be created, and the constructor must throw CommandError
  // instead of returning a broken store.
  EXPECT_THROW(SqliteKeyValueStore(dir.str() + "/missing-folder/kv.sqlite3"), core::CommandError);
}

}  // namespace
}  // namespace tessaron::fs
