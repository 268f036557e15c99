// The file scope: fixed roots, escapes by ".." and symbolic links, and folders the user
// picks joining the scope.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>

#include "app/core/command_error.h"
#include "desktop_fixture.h"
#include "host/file_scope.h"

namespace tessaron::host::testing {
namespace {

namespace fsys = std::filesystem;
using Access = FileScope::Access;

TEST(FileScope, RootsAndEscapes) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const fsys::path base = tmp.path().toStdString();
  const auto data = base / "data", docs = base / "docs", cfg = base / "config", outside = base / "outside";
  for (const auto& d : {data, docs, cfg, outside}) fsys::create_directories(d);
  fsys::create_directory_symlink(outside, data / "link-out");
  FileScope scope({{data, docs}, {cfg}, {data}});

  struct Case {
    fsys::path path;
    Access access;
    bool allowed;
  };
  const Case cases[] = {
      {data, Access::Write, true},
      {data / "lib" / "pages" / "a.json", Access::Write, true},
      {docs / "export.md", Access::Write, true},
      {cfg / "settings.json", Access::Read, true},
      {cfg / "settings.json", Access::Write, false},  // read-only root
      {outside / "x", Access::Read, false},
      {data / ".." / "outside" / "x", Access::Write, false},  // ".." leads out
      {data / "link-out" / "x", Access::Write, false},        // a link leads out
      {base / "data-sibling", Access::Write, false},          // a prefix is not a parent
      {data / "a.png", Access::Serve, true},
      {docs / "a.png", Access::Serve, false},
      {data / "a.pdf", Access::Open, true},
      {docs / "a.pdf", Access::Open, false},
      {"relative/path", Access::Read, false},
      {"", Access::Read, false},
  };
  for (const auto& c : cases) EXPECT_EQ(scope.allows(c.path.string(), c.access), c.allowed) << c.path;

  scope.grantFolder(outside.string(), false);
  EXPECT_TRUE(scope.allows(outside.string(), Access::Read));
  EXPECT_FALSE(scope.allows((outside / "x").string(), Access::Write)) << "a non-recursive pick covers the folder only";
  scope.grantFile((base / "single.txt").string());
  EXPECT_TRUE(scope.allows((base / "single.txt").string(), Access::Write));
  EXPECT_FALSE(scope.allows((base / "single.txt2").string(), Access::Write));
}

class ScopeCommands : public DesktopFixture {};

TEST_F(ScopeCommands, RecursivePickOpensTheFolderForWrites) {
  startAndRender();
  QTemporaryDir picked;
  ASSERT_TRUE(picked.isValid());
  const auto target = picked.filePath(QStringLiteral("notes/page.md")).toStdString();
  const Json write = {{"path", target}, {"text", "# 标题\n"}};
  try {
    invoke("host.writeTextFile", write);
    FAIL() << "write outside the scope succeeded";
  } catch (const core::CommandError& e) {
    EXPECT_EQ(std::string(e.what()), "path not allowed by the file scope: " + target);
  }
  EXPECT_FALSE(QFile::exists(QString::fromStdString(target)));

  // A cancelled pick grants nothing and answers null.
  dialogs_.answerPick(std::nullopt);
  EXPECT_EQ(invoke("host.pick", {{"directory", true}, {"recursive", true}}), Json(nullptr));
  EXPECT_THROW(invoke("host.mkdir", {{"path", picked.filePath(QStringLiteral("notes")).toStdString()}}),
               core::CommandError);

  dialogs_.answerPick(std::vector<std::string>{picked.path().toStdString()});
  EXPECT_EQ(invoke("host.pick", {{"title", "选择文件夹"}, {"directory", true}, {"recursive", true}}),
            Json(picked.path().toStdString()));
  ASSERT_EQ(dialogs_.picks().size(), 2u);
  EXPECT_TRUE(dialogs_.picks().back().recursive);
  EXPECT_EQ(dialogs_.picks().back().title, "选择文件夹");

  invoke("host.mkdir", {{"path", picked.filePath(QStringLiteral("notes")).toStdString()}, {"recursive", true}});
  invoke("host.writeTextFile", write);
  EXPECT_EQ(invoke("host.readTextFile", {{"path", target}}), "# 标题\n");
  const auto listing = invoke("host.readDir", {{"path", picked.filePath(QStringLiteral("notes")).toStdString()}});
  EXPECT_EQ(listing, (Json::array({{{"name", "page.md"}, {"isDirectory", false}}})));

  // The same request through the page's bridge, from a worker thread.
  const auto viaBridge = awaitJs(page(), QStringLiteral("window.tessaronBridge.invoke('host.stat', JSON.stringify({path:%1}))")
                                             .arg(QString::fromStdString(Json(target).dump())));
  EXPECT_EQ(Json::parse(viaBridge.toStdString())["result"]["isFile"], true);
}

TEST_F(ScopeCommands, DataFolderOperations) {
  startAndRender();
  const auto dir = dataDir_.path().toStdString();
  EXPECT_EQ(invoke("host.appDataDir", Json::object()), dir);
  const auto path = invoke("host.join", {{"paths", {dir, "blobs", "a.bin"}}}).get<std::string>();
  EXPECT_EQ(path, dir + "/blobs/a.bin");
  EXPECT_EQ(invoke("host.dirname", {{"path", path}}), dir + "/blobs");
  invoke("host.mkdir", {{"path", dir + "/blobs"}, {"recursive", true}});
  invoke("host.writeFile", {{"path", path}, {"base64", "AAEC/w=="}});
  EXPECT_EQ(invoke("host.readFile", {{"path", path}}), "AAEC/w==");
  EXPECT_EQ(invoke("host.stat", {{"path", path}}), (Json{{"size", 4}, {"isFile", true}, {"isDirectory", false}}));
  invoke("host.rename", {{"from", path}, {"to", dir + "/blobs/b.bin"}});
  EXPECT_EQ(invoke("host.exists", {{"path", path}}), false);
  EXPECT_THROW(invoke("host.remove", {{"path", dir + "/blobs"}}), core::CommandError) << "non-empty without recursive";
  invoke("host.remove", {{"path", dir + "/blobs"}, {"recursive", true}});
  EXPECT_EQ(invoke("host.exists", {{"path", dir + "/blobs"}}), false);
  EXPECT_THROW(invoke("host.writeFile", {{"path", dir + "/x"}, {"base64", "not base64!"}}), core::CommandError);
  EXPECT_THROW(invoke("host.openPath", {{"path", "/etc/passwd"}}), core::CommandError);
}

}  // namespace
}  // namespace tessaron::host::testing
