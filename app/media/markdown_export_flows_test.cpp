// Markdown export of pages and the library: folders, front matter, media copied once,
// references that must not be followed, and the dialog flows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/base64.h"
#include "app/fs/dialogs.h"
#include "app/fs/temp_dir_for_tests.h"
#include "app/media/export_media.h"
#include "app/media/markdown_export_flows.h"
#include "app/media/media_store.h"
#include "app/store/test_support.h"

namespace tessaron::media {
namespace {

namespace fsys = std::filesystem;

// Reads a whole file as raw bytes, so media contents can be compared exactly.
std::string readFile(const fsys::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Answers each dialog with a preset value and records what was asked. pick stores the title, save
// stores the title and the proposed file name joined by a space, and message always answers "OK".
// An unset answer acts as a cancelled dialog.
class AnsweringDialogs final : public fs::Dialogs {
 public:
  std::optional<std::string> saveAnswer;
  std::optional<std::vector<std::string>> pickAnswer;
  std::vector<std::string> titles;
  std::optional<std::vector<std::string>> pick(const fs::PickOptions& o) override {
    titles.push_back(o.title);
    return pickAnswer;
  }
  std::optional<std::string> save(const std::string& title, const std::string& defaultPath,
                                  const std::vector<fs::FileFilter>&) override {
    titles.push_back(title + " " + defaultPath);
    return saveAnswer;
  }
  std::string message(const std::string&, const std::string&, const std::string&, const std::vector<std::string>&) override {
    return "OK";
  }
};

class MarkdownExport : public ::testing::Test {
 protected:
  // Writes a page record straight into the library with fixed tags and creation time, so the front
  // matter is predictable. groupId is set only when given, and the folder "trash" puts the page in
  // the trash.
  void page(const std::string& id, const std::string& title, const std::string& groupId, const Json& ops,
            const std::string& folder = "pages") {
    Json record{{"id", id}, {"title", title}, {"tags", {"t"}}, {"createdAt", "2026-01-02T03:04:05.000Z"},
                {"content", {{"delta", {{"ops", ops}}}}}};
    if (!groupId.empty()) record["groupId"] = groupId;
    f.writeRaw(folder + "/" + id + ".json", record.dump(2));
  }
  // Stores the bytes as a media blob with the given extension and returns the reference a page
  // would use.
  std::string stored(const std::string& bytes, const char* ext = "png") {
    return saveImageBlob(f.ctx(), std::vector<std::uint8_t>(bytes.begin(), bytes.end()), ext);
  }

  store::testing::StoreFixture f;
  fs::testing::TempDir out;
};

TEST_F(MarkdownExport, LibraryWithGroupsFrontMatterAndMedia) {
  // g2 sits inside g1, so pages of g2 land two folders deep, under both group names.
  f.writeRaw("groups.json", R"({"schemaVersion":1,"groups":[{"id":"g1","name":"读书","parentId":null},
                                {"id":"g2","name":"小说","parentId":"g1"}]})");
  const std::string image = stored("png bytes");
  const std::string video = stored("\0\0\0\x18" "ftypmp42", "mp4");
  const std::string dataUrl = "data:image/png;base64," + core::toBase64(std::vector<std::uint8_t>{'d', 'u'});
  const std::string pdf = stored("%PDF-1.4", "pdf");
  page("a", "Alpha", "g2", Json::array({{{"insert", "See "}}, {{"insert", {{"image", image}}}}, {{"insert", "\n"}},
                                        {{"insert", {{"image", dataUrl}}}}, {{"insert", "\n"}},
                                        {{"insert", {{"localVideo", {{"path", video}}}}}}, {{"insert", "\n"}},
                                        {{"insert", {{"pdf", {{"path", pdf}}}}}}, {{"insert", "\n"}}}));
  // Page b's title differs from page a's only in case, so their planned paths collide and one of
  // them takes a suffix.
  page("b", "alpha", "g2", Json::array({{{"insert", {{"image", dataUrl}}}}, {{"insert", "\n"}}}));
  page("c", "Root page", "", Json::array({{{"insert", {{"image", "media/../../../../etc/passwd"}}}}, {{"insert", "\n"}},
                                          {{"insert", {{"image", "media/0000000000000000000000000000000000000000000000000000000000000000.png"}}}},
                                          {{"insert", "\n"}}}));
  // This page is written to the trash folder and must not appear in the export.
  page("t", "Trashed", "", Json::array({{{"insert", "gone\n"}}}), "trash");
  // An unparseable page file is skipped without counting as failed, which is why three pages are
  // written and none fail.
  f.writeRaw("pages/bad.json", "{");

  const auto result = writeLibraryMarkdown(f.ctx(), out.path().string());
  EXPECT_EQ(result.pageCount, 3u);
  EXPECT_TRUE(result.failed.empty());
  // The stored image, the video and the data URL written once for both pages; no PDF.
  EXPECT_EQ(result.mediaCount, 3u);

  // Title order puts "alpha" first, so "Alpha" takes the "-2".
  const fsys::path alpha = out.path() / "读书/小说/Alpha-2.md";
  ASSERT_TRUE(fsys::exists(alpha));
  EXPECT_TRUE(fsys::exists(out.path() / "读书/小说/alpha.md"));
  EXPECT_TRUE(fsys::exists(out.path() / "Root page.md"));
  EXPECT_FALSE(fsys::exists(out.path() / "Trashed.md"));
  // A data URL image is stored under the SHA-256 hex of its decoded bytes plus ".png".
  const std::string dataName = "media/" + sha256Hex(std::vector<std::uint8_t>{'d', 'u'}) + ".png";
  // The expected text has the front matter fields in order, the data URL replaced by its file, the
  // video as a link, and no text at all for the PDF embed.
  EXPECT_EQ(readFile(alpha), "---\ntitle: \"Alpha\"\ntags: [\"t\"]\ncreatedAt: \"2026-01-02T03:04:05.000Z\"\n---\n\n"
                             "See ![](" + image + ")\n\n![](" + dataName + ")\n\n[视频](" + video + ")\n");
  // Every media link resolves against the export folder, to the library's bytes.
  EXPECT_EQ(readFile(out.path() / image), "png bytes");
  EXPECT_EQ(readFile(out.path() / dataName), "du");
  EXPECT_FALSE(fsys::exists(out.path() / pdf));
  // A reference that climbs out of the media folder is neither followed nor rewritten.
  EXPECT_NE(readFile(out.path() / "Root page.md").find("![](media/../../../../etc/passwd)"), std::string::npos);
  // Counts every regular file below the export folder, to show that nothing is written beyond the
  // expected pages and media.
  std::size_t files = 0;
  for (const auto& e : fsys::recursive_directory_iterator(out.path())) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 6u) << "three pages and three media files, nothing else";
}

TEST_F(MarkdownExport, MissingMediaAndUnwritablePagesAreListed) {
  page("a", "A", "", Json::array({{{"insert", {{"localVideo", {{"path", "media/" + std::string(64, 'a') + ".mp4"}}}}}},
                                  {{"insert", "\n"}}}));
  page("b", "B", "", Json::array({{{"insert", "b\n"}}}));
  // A folder where page B's file should go: that one page fails, the other is written.
  fsys::create_directories(out.path() / "B.md");
  // copyMediaForExport is called directly here to get the list of references it could not find.
  std::set<std::string> copied;
  ExportTarget target(out.path().string());
  const auto missing = copyMediaForExport(f.ctx(), (*f.readJson("pages/a.json"))["content"]["delta"], f.library(), target,
                                          "media", copied);
  EXPECT_EQ(missing.missing, std::vector<std::string>{"media/" + std::string(54, 'a')});
  // The library export then meets the folder named B.md and records that one path as failed.
  const auto result = writeLibraryMarkdown(f.ctx(), out.path().string());
  EXPECT_EQ(result.failed, std::vector<std::string>{"B.md"});
  EXPECT_EQ(result.pageCount, 1u);
  EXPECT_TRUE(fsys::exists(out.path() / "A.md"));
}

TEST_F(MarkdownExport, ExportTargetRefusesPathsLeavingItsRoot) {
  ExportTarget target(out.path().string());
  // Each path climbs out of the root, is absolute, has an empty or "." segment, or is empty; each
  // must throw.
  for (const char* bad : {"../x.md", "/etc/x.md", "a//b.md", "a/./b.md", "", "a/../../b.md"}) {
    EXPECT_THROW(target.writeText(bad, "x"), std::exception) << bad;
  }
  // The "../x.md" attempt created nothing beside the export root.
  EXPECT_FALSE(fsys::exists(out.path().parent_path() / "x.md"));
}

TEST_F(MarkdownExport, DialogFlows) {
  const std::string image = stored("img");
  page("p", "My: page?", "", Json::array({{{"insert", {{"image", image}}}}, {{"insert", "\n"}}}));
  // Without dialogs there is no export.
  EXPECT_FALSE(exportPageMarkdown(f.ctx(), "p"));
  EXPECT_FALSE(startLibraryExport(f.ctx()));

  // Setting dialogs on the context enables both flows. The save answer is still unset, so the
  // first call acts as a cancel.
  AnsweringDialogs dialogs;
  f.ctx().dialogs = &dialogs;
  EXPECT_FALSE(exportPageMarkdown(f.ctx(), "p")) << "cancelled";
  // The proposed name shows the title passed through safeFileName: "My: page?" becomes "My
  // page.md".
  EXPECT_EQ(dialogs.titles.back(), "导出为 Markdown My page.md");
  // Choosing a file in a subfolder puts the media folder beside it, inside sub.
  dialogs.saveAnswer = (out.path() / "sub/page.md").string();
  EXPECT_EQ(exportPageMarkdown(f.ctx(), "p"), dialogs.saveAnswer);
  EXPECT_EQ(readFile(out.path() / "sub" / image), "img");
  EXPECT_NE(readFile(out.path() / "sub/page.md").find("![](" + image + ")"), std::string::npos);
  // A missing page throws once the dialogs are present, instead of returning nullopt.
  EXPECT_THROW(exportPageMarkdown(f.ctx(), "missing"), std::exception);

  EXPECT_FALSE(startLibraryExport(f.ctx())) << "cancelled";
  EXPECT_EQ(dialogs.titles.back(), "选择导出文件夹");
  // The picked folder ends in a slash, which the returned dir must not keep.
  dialogs.pickAnswer = std::vector<std::string>{(out.path() / "all/").string()};
  const auto started = startLibraryExport(f.ctx());
  ASSERT_TRUE(started);
  EXPECT_EQ((*started)["dir"], (out.path() / "all").string());
  // The export runs as a job; waiting on its id gives the final state and the LibraryExportResult
  // JSON.
  const Json status = f.ctx().jobs.wait((*started)["jobId"]);
  EXPECT_EQ(status["state"], "done");
  EXPECT_EQ(status["result"]["pageCount"], 1);
  EXPECT_TRUE(fsys::exists(out.path() / "all/My page.md"));
}

}  // namespace
}  // namespace tessaron::media
