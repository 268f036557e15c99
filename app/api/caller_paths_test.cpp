// Paths named by callers (page scripts, browser tabs, scripts at the command line) reach
// the disk only inside the application data folder, the library in use and what the user
// picked — through every command that takes one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/api/runtime.h"
#include "app/core/command_error.h"
#include "app/fs/temp_dir_for_tests.h"
#include "app/fs/dialogs.h"

namespace tessaron::api {
namespace {

namespace fsys = std::filesystem;
using fs::testing::TempDir;

std::string slurp(const fsys::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class OnePick final : public fs::Dialogs {
 public:
  std::optional<std::string> answer;
  std::optional<std::vector<std::string>> pick(const fs::PickOptions&) override {
    if (!answer) return std::nullopt;
    return std::vector<std::string>{*answer};
  }
  std::optional<std::string> save(const std::string&, const std::string&, const std::vector<fs::FileFilter>&) override {
    return std::nullopt;
  }
  std::string message(const std::string&, const std::string&, const std::string&, const std::vector<std::string>&) override {
    return "OK";
  }
};

struct Fixture {
  TempDir tmp;
  fsys::path data = tmp.path() / "data";
  fsys::path library = tmp.path() / "library";
  fsys::path outside = tmp.path() / "outside";
  OnePick dialogs;
  std::unique_ptr<Runtime> runtime;

  Fixture() {
    fsys::create_directories(library);
    fsys::create_directories(outside / "docs");
    std::ofstream(outside / "docs" / "diary.txt") << "private";
    RuntimeOptions options;
    options.dataDir = data.string();
    options.library = library.string();
    options.dialogs = &dialogs;
    runtime = std::make_unique<Runtime>(options);
  }

  // The error name of a refused call; "" when it succeeded.
  std::string refusal(const std::string& command, const Json& args) {
    try {
      runtime->invoke(command, args);
      return "";
    } catch (const core::CommandError& e) {
      return e.name();
    }
  }
};

TEST(CallerPaths, EveryPathTakingCommandStaysInsideTheScope) {
  Fixture f;
  const std::string secret = (f.outside / "docs" / "diary.txt").string();
  const std::string folder = (f.outside / "docs").string();
  const struct {
    const char* command;
    Json args;
  } cases[] = {
      {"fs.fsReadText", {{"path", secret}}},
      {"fs.fsWriteText", {{"path", secret}, {"text", "overwritten"}}},
      {"fs.fsRemove", {{"path", secret}}},
      {"fs.fsRemoveTree", {{"path", folder}}},
      {"fs.fsMove", {{"from", secret}, {"to", (f.library / "stolen.txt").string()}}},
      {"fs.fsMove", {{"from", (f.library / "x").string()}, {"to", secret}}},
      {"fs.fsListFiles", {{"path", folder}}},
      {"fs.fsStat", {{"path", secret}}},
      {"fs.fsExists", {{"path", secret}}},
      {"fs.ensureDir", {{"path", (f.outside / "new").string()}}},
      {"fs.fsReadText", {{"path", (f.library / ".." / "outside" / "docs" / "diary.txt").string()}}},
      {"host.readTextFile", {{"path", secret}}},
      {"host.readFile", {{"path", "/etc/passwd"}}},
      {"host.remove", {{"path", folder}, {"recursive", true}}},
      {"host.openPath", {{"path", secret}}},
      {"store.loadManifest", {{"libraryPath", folder}}},
      {"store.writeGroups", {{"libraryPath", folder}, {"groups", Json::array()}}},
  };
  for (const auto& c : cases) EXPECT_EQ(f.refusal(c.command, c.args), "Forbidden") << c.command << " " << c.args.dump();
  EXPECT_EQ(slurp(f.outside / "docs" / "diary.txt"), "private");
  EXPECT_FALSE(fsys::exists(f.library / "stolen.txt"));
  EXPECT_FALSE(fsys::exists(f.outside / "new"));
  EXPECT_FALSE(fsys::exists(f.outside / "docs" / "manifest.json"));

  // Inside the library and the data folder the same commands work.
  const std::string note = (f.library / "note.txt").string();
  f.runtime->invoke("fs.fsWriteText", {{"path", note}, {"text", "mine"}});
  EXPECT_EQ(f.runtime->invoke("fs.fsReadText", {{"path", note}}), "mine");
  f.runtime->invoke("host.writeTextFile", {{"path", (f.data / "cache.txt").string()}, {"text", "x"}});
  EXPECT_EQ(f.runtime->invoke("host.exists", {{"path", (f.data / "cache.txt").string()}}), true);
}

TEST(CallerPaths, RelocationMovesOnlyTheLibraryInUse) {
  Fixture f;
  const fsys::path target = f.tmp.path() / "picked";
  fsys::create_directories(target);
  // A caller naming another folder as the "old" library must not get it copied or removed.
  EXPECT_EQ(f.refusal("fs.migrateLibraryTo", {{"oldPath", (f.outside / "docs").string()}, {"pickedParent", target.string()}}),
            "Error");
  EXPECT_EQ(slurp(f.outside / "docs" / "diary.txt"), "private");
  // A target the user did not pick is refused as well.
  EXPECT_EQ(f.refusal("fs.migrateLibraryTo", {{"oldPath", f.library.string()}, {"pickedParent", target.string()}}),
            "Forbidden");
  EXPECT_TRUE(fsys::exists(f.library));

  // Picked through the dialog, the move goes ahead and the old library is gone.
  f.dialogs.answer = target.string();
  EXPECT_EQ(f.runtime->invoke("fs.pickCustomLibraryPath", Json::object()), target.string());
  const auto moved = f.runtime->invoke("fs.migrateLibraryTo", {{"oldPath", f.library.string()}, {"pickedParent", target.string()}});
  EXPECT_EQ(moved["newPath"], (target / "library").string());
  EXPECT_FALSE(fsys::exists(f.library));
  EXPECT_EQ(f.runtime->invoke("fs.getActiveLibraryPath", Json::object()), (target / "library").string());
}

TEST(CallerPaths, OnlyBrowserAndMailAddressesAreHandedToTheSystem) {
  Fixture f;
  for (const char* url : {"file:///etc/passwd", "smb://host/share", "javascript:alert(1)", "no-scheme"})
    EXPECT_EQ(f.refusal("host.openUrl", {{"url", url}}), "Error") << url;
  // Without the desktop host even a web address has no one to open it.
  EXPECT_EQ(f.refusal("host.openUrl", {{"url", "https://example.org/"}}), "Error");
}

}  // namespace
}  // namespace tessaron::api
