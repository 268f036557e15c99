// The file commands in the desktop window: refused outside the scope, allowed after the
// user picked the folder, and the same through the page's bridge.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>

#include "app/core/command_error.h"
#include "desktop_fixture.h"

namespace tessaron::host::testing {
namespace {

namespace fsys = std::filesystem;

class ScopeCommands : public DesktopFixture {};

TEST_F(ScopeCommands, RecursivePickOpensTheFolderForWrites) {
  startAndRender();
  QTemporaryDir picked;
  ASSERT_TRUE(picked.isValid());
  // The notes subfolder does not exist yet and the temporary folder has not been granted, so the
  // write must be refused.
  const auto target = picked.filePath(QStringLiteral("notes/page.md")).toStdString();
  const Json write = {{"path", target}, {"text", "# 标题\n"}};
  try {
    invoke("host.writeTextFile", write);
    FAIL() << "write outside the scope succeeded";
  } catch (const core::CommandError& e) {
    // The refusal names the full requested path.
    EXPECT_EQ(std::string(e.what()), "path not allowed by the file scope: " + target);
  }
  // A refused write creates no file, not even the parent folder.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(target)));

  // A cancelled pick grants nothing and answers null.
  dialogs_.answerPick(std::nullopt);
  // The mkdir that follows is still refused, which shows a cancelled pick granted nothing.
  EXPECT_EQ(invoke("host.pick", {{"directory", true}, {"recursive", true}}), Json(nullptr));
  EXPECT_THROW(invoke("host.mkdir", {{"path", picked.filePath(QStringLiteral("notes")).toStdString()}}),
               core::CommandError);

  // A single-folder answer comes back from host.pick as a plain string, not an array.
  dialogs_.answerPick(std::vector<std::string>{picked.path().toStdString()});
  EXPECT_EQ(invoke("host.pick", {{"title", "选择文件夹"}, {"directory", true}, {"recursive", true}}),
            Json(picked.path().toStdString()));
  // Two picks are logged because the cancelled one is recorded too.
  ASSERT_EQ(dialogs_.picks().size(), 2u);
  EXPECT_TRUE(dialogs_.picks().back().recursive);
  EXPECT_EQ(dialogs_.picks().back().title, "选择文件夹");

  // The grant from a recursive pick covers folders below the picked one, so creating notes and
  // writing into it now succeed.
  invoke("host.mkdir", {{"path", picked.filePath(QStringLiteral("notes")).toStdString()}, {"recursive", true}});
  invoke("host.writeTextFile", write);
  EXPECT_EQ(invoke("host.readTextFile", {{"path", target}}), "# 标题\n");
  const auto listing = invoke("host.readDir", {{"path", picked.filePath(QStringLiteral("notes")).toStdString()}});
  // Each listing entry holds only a name and an isDirectory flag.
  EXPECT_EQ(listing, (Json::array({{{"name", "page.md"}, {"isDirectory", false}}})));

  // The same request through the page's bridge, from a worker thread.
  const auto viaBridge = awaitJs(page(), QStringLiteral("window.tessaronBridge.invoke('host.stat', JSON.stringify({path:%1}))")
                                             .arg(QString::fromStdString(Json(target).dump())));
  // Through the bridge the answer is wrapped in a result object, unlike invoke, which returns the
  // bare value.
  EXPECT_EQ(Json::parse(viaBridge.toStdString())["result"]["isFile"], true);
}

// The app data folder is usable without any pick.
TEST_F(ScopeCommands, DataFolderOperations) {
  startAndRender();
  const auto dir = dataDir_.path().toStdString();
  EXPECT_EQ(invoke("host.appDataDir", Json::object()), dir);
  const auto path = invoke("host.join", {{"paths", {dir, "blobs", "a.bin"}}}).get<std::string>();
  EXPECT_EQ(path, dir + "/blobs/a.bin");
  EXPECT_EQ(invoke("host.dirname", {{"path", path}}), dir + "/blobs");
  invoke("host.mkdir", {{"path", dir + "/blobs"}, {"recursive", true}});
  // The base64 text stands for four bytes, which stat reports as size 4 below.
  invoke("host.writeFile", {{"path", path}, {"base64", "AAEC/w=="}});
  EXPECT_EQ(invoke("host.readFile", {{"path", path}}), "AAEC/w==");
  EXPECT_EQ(invoke("host.stat", {{"path", path}}), (Json{{"size", 4}, {"isFile", true}, {"isDirectory", false}}));
  invoke("host.rename", {{"from", path}, {"to", dir + "/blobs/b.bin"}});
  EXPECT_EQ(invoke("host.exists", {{"path", path}}), false);
  // Removing a non-empty folder needs recursive; without it the command throws.
  EXPECT_THROW(invoke("host.remove", {{"path", dir + "/blobs"}}), core::CommandError) << "non-empty without recursive";
  invoke("host.remove", {{"path", dir + "/blobs"}, {"recursive", true}});
  EXPECT_EQ(invoke("host.exists", {{"path", dir + "/blobs"}}), false);
  // Text that is not valid base64 is refused rather than written.
  EXPECT_THROW(invoke("host.writeFile", {{"path", dir + "/x"}, {"base64", "not base64!"}}), core::CommandError);
  // A path outside the data folder and outside any picked folder.
  EXPECT_THROW(invoke("host.openPath", {{"path", "/etc/passwd"}}), core::CommandError);
}

}  // namespace
}  // namespace tessaron::host::testing
