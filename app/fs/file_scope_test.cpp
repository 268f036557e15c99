// The file-access scope: fixed roots, the active library wherever it lives, escapes by
// ".." and symbolic links, and what the user picks joining the scope.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/command_error.h"
#include "app/fs/temp_dir_for_tests.h"
#include "app/fs/disk_file_system.h"
#include "app/fs/file_scope.h"
#include "app/fs/scoped_file_system.h"

namespace tessaron::fs {
namespace {

namespace fsys = std::filesystem;
using fs::testing::TempDir;
using Access = FileScope::Access;

// Expects FileScope::allows to admit the fixed roots and the active library, refuse paths that
// leave them by "..", a symbolic link or a shared name prefix, and widen as folders and files are
// granted.
TEST(FileScope, RootsLibraryAndEscapes) {
  TempDir tmp;
  const fsys::path base = tmp.path();
  const auto data = base / "data", cfg = base / "config", library = base / "elsewhere" / "library",
             outside = base / "outside";
  for (const auto& d : {data, cfg, library, outside}) fsys::create_directories(d);
  // data/link-out lies textually inside data but resolves to outside, so a path under it must be
  // refused.
  fsys::create_directory_symlink(outside, data / "link-out");
  // Captured by reference by the scope's library function, so assigning `active` later moves the
  // library root without building a new scope.
  std::string active = library.string();
  // The case table expects data to be writable and config readable but not writable.
  FileScope scope({{data}, {cfg}}, [&] { return active; });

  struct Case {
    fsys::path path;
    Access access;
    bool allowed;
  };
  const Case cases[] = {
      {data, Access::Write, true},
      {data / "lib" / "pages" / "a.json", Access::Write, true},
      {cfg / "settings.json", Access::Read, true},
      {cfg / "settings.json", Access::Write, false},  // read-only root
      {library / "pages" / "a.json", Access::Write, true},
      {library / "media" / "a.pdf", Access::Open, true},
      {outside / "x", Access::Read, false},
      {data / ".." / "outside" / "x", Access::Write, false},  // ".." leads out
      {data / "link-out" / "x", Access::Write, false},        // a link leads out
      {base / "data-sibling", Access::Write, false},          // a prefix is not a parent
      {data / "a.pdf", Access::Open, true},
      {"/etc/passwd", Access::Read, false},
      {"relative/path", Access::Read, false},
      {"", Access::Read, false},
  };
  // Each path is streamed on failure so the failing case can be identified.
  for (const auto& c : cases) EXPECT_EQ(scope.allows(c.path.string(), c.access), c.allowed) << c.path;

  // The library root follows the setting: the old folder is out once another is in use.
  active = (base / "other").string();
  EXPECT_FALSE(scope.allows((library / "pages" / "a.json").string(), Access::Read));
  active = "relative/library";
  // With a relative setting, the same folder spelled absolutely under the current directory is
  // still refused.
  EXPECT_FALSE(scope.allows((fsys::current_path() / "relative" / "library").string(), Access::Read));

  // Non-recursive grant: the folder itself becomes readable, its contents not.
  scope.grantFolder(outside.string(), false);
  EXPECT_TRUE(scope.allows(outside.string(), Access::Read));
  EXPECT_FALSE(scope.allows((outside / "x").string(), Access::Write)) << "a non-recursive pick covers the folder only";
  scope.grantFolder(outside.string(), true);
  EXPECT_TRUE(scope.allows((outside / "x" / "y").string(), Access::Write));
  // Serve access is allowed under a recursive grant, while Open is refused just below.
  EXPECT_TRUE(scope.allows((outside / "x").string(), Access::Serve));
  EXPECT_FALSE(scope.allows((outside / "x").string(), Access::Open)) << "picked files are never handed to other programs";
  scope.grantFile((base / "single.txt").string());
  EXPECT_TRUE(scope.allows((base / "single.txt").string(), Access::Write));
  // A granted file covers that exact path only; "single.txt2" shares its prefix but is refused.
  EXPECT_FALSE(scope.allows((base / "single.txt2").string(), Access::Write));
}

// Expects every ScopedFileSystem operation on a path outside the scope to throw Forbidden before
// the disk is touched.
TEST(ScopedFileSystem, RefusesEveryOperationOutsideAndTouchesNothing) {
  TempDir tmp;
  const auto data = tmp.path() / "data", outside = tmp.path() / "outside";
  fsys::create_directories(data);
  fsys::create_directories(outside);
  { std::ofstream(outside / "secret.txt") << "secret"; }
  FileScope scope({{data}, {}}, [] { return std::string(); });
  DiskFileSystem disk;
  ScopedFileSystem files(disk, scope);
  const std::string secret = (outside / "secret.txt").string();

  // True only for a CommandError named "Forbidden" with status 403; no exception gives false, and
  // any other exception escapes and fails the test.
  auto refused = [](auto&& op) {
    try {
      op();
    } catch (const core::CommandError& e) {
      return e.name() == "Forbidden" && e.status() == 403;
    }
    return false;
  };
  EXPECT_TRUE(refused([&] { files.readText(secret); }));
  EXPECT_TRUE(refused([&] { files.readBytes(secret); }));
  // Even a yes/no query is refused, so existence outside the scope is not revealed.
  EXPECT_TRUE(refused([&] { files.exists(secret); }));
  EXPECT_TRUE(refused([&] { files.stat(secret); }));
  EXPECT_TRUE(refused([&] { files.listFiles(outside.string()); }));
  EXPECT_TRUE(refused([&] { files.writeText(secret, "x"); }));
  EXPECT_TRUE(refused([&] { files.remove(secret); }));
  EXPECT_TRUE(refused([&] { files.removeTree(outside.string()); }));
  // Both directions of a move are checked: out of the scope into data, and from data to a place
  // outside.
  EXPECT_TRUE(refused([&] { files.move(secret, (data / "stolen.txt").string()); }));
  EXPECT_TRUE(refused([&] { files.move((data / "x").string(), secret); }));
  EXPECT_TRUE(refused([&] { files.ensureDir((outside / "new").string()); }));
  // Read through the unscoped disk to confirm the refused write and remove left the file
  // unchanged.
  EXPECT_EQ(*disk.readText(secret), "secret");
  // The refused move must not have created its destination either.
  EXPECT_FALSE(fsys::exists(data / "stolen.txt"));

  // Control case: operations inside data still work through the same wrapper.
  files.writeText((data / "ok.txt").string(), "fine");
  EXPECT_EQ(files.readText((data / "ok.txt").string()), "fine");
}

}  // namespace
}  // namespace tessaron::fs
