// The media commands as any script in the page can call them: paths outside the scope
// are refused before anything is read or written, and results fit their declarations
// (the test build checks every result).
#include <gtest/gtest.h>

#include <filesystem>

#include "app/api/runtime.h"
#include "app/core/base64.h"
#include "app/core/command_error.h"
#include "app/core/jobs.h"
#include "app/fs/temp_dir_for_tests.h"

namespace tessaron::media {
namespace {

namespace fsys = std::filesystem;

class MediaCommands : public ::testing::Test {
 protected:
  // Each test gets a runtime whose data folder and library sit in a fresh temporary folder.
  MediaCommands() {
    api::RuntimeOptions o;
    o.dataDir = (dir.path() / "data").string();
    o.library = (dir.path() / "data/library").string();
    o.serviceUrl = "";
    runtime = std::make_unique<api::Runtime>(o);
  }
  // Returns a CommandError as "name: message", or "(accepted)" when the command succeeds. Other
  // exceptions propagate.
  std::string errorName(const std::string& command, const Json& args) {
    try {
      runtime->invoke(command, args);
    } catch (const core::CommandError& e) {
      return e.name() + ": " + e.what();
    }
    return "(accepted)";
  }

  fs::testing::TempDir dir;
  std::unique_ptr<api::Runtime> runtime;
};

TEST_F(MediaCommands, PathsOutsideTheScopeAreRefused) {
  fs::testing::TempDir outside;
  const std::string pdf = std::string(TESSARON_FIXTURES_DIR) + "/pdf/cjk-embedded-font.pdf";
  const std::string target = (outside.path() / "export").string();
  // Only the first ten characters are compared, so each check depends on the error name alone.
  EXPECT_EQ(errorName("media.savePdfAttachment", {{"path", pdf}}).substr(0, 10), "Forbidden:");
  EXPECT_EQ(errorName("media.extractPdfText", {{"path", "/etc/passwd"}}).substr(0, 10), "Forbidden:");
  EXPECT_EQ(errorName("media.saveVideoAttachment", {{"path", "/etc/hostname"}}).substr(0, 10), "Forbidden:");
  EXPECT_EQ(errorName("media.exportLibraryMarkdownTo", {{"dir", target}}).substr(0, 10), "Forbidden:");
  // The refused export created neither its target nor the library's media folder.
  EXPECT_FALSE(fsys::exists(target));
  EXPECT_FALSE(fsys::exists(dir.path() / "data/library/media"));
  EXPECT_EQ(errorName("media.savePdfAttachment", Json::object()), "BadRequest: give either path or base64");
}

TEST_F(MediaCommands, PdfJobImageAndExportInsideTheScope) {
  const fsys::path inside = dir.path() / "data/incoming.pdf";
  fsys::create_directories(inside.parent_path());
  fsys::copy_file(std::string(TESSARON_FIXTURES_DIR) + "/pdf/cjk-embedded-font.pdf", inside);
  // Inside the scope the PDF job completes, and the embed's name comes from the file name in the
  // path.
  const Json started = runtime->invoke("media.savePdfAttachment", {{"path", inside.string()}});
  const Json status = runtime->context().jobs.wait(started["jobId"]);
  ASSERT_EQ(status["state"], "done") << status.dump();
  EXPECT_EQ(status["result"]["embed"]["name"], "incoming.pdf");
  EXPECT_EQ(status["result"]["embed"]["pdfPages"], 2);

  const std::string png = core::toBase64(std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0});
  const Json image = runtime->invoke("media.insertImage", {{"base64", png}, {"mediaType", "image/png"}});
  EXPECT_TRUE(image["path"].get<std::string>().starts_with("media/"));
  // Usage is the stored PDF plus the nine bytes of the PNG given above; force skips any cached
  // value.
  EXPECT_EQ(runtime->invoke("media.getMediaUsage", {{"force", true}}), fsys::file_size(inside) + 9);
  EXPECT_EQ(runtime->invoke("media.listOrphanMedia", Json::object()), Json::array()) << "both are fresh";

  const Json exported = runtime->invoke("media.exportLibraryMarkdownTo", {{"dir", (dir.path() / "data/out").string()}});
  // Stored media are not pages, so the export writes no page.
  EXPECT_EQ(exported["pageCount"], 0);
  // Without native dialogs the dialog flows give nothing.
  EXPECT_TRUE(runtime->invoke("media.exportLibraryMarkdown", Json::object()).is_null());
  EXPECT_TRUE(runtime->invoke("media.pickPdf", Json::object()).is_null());
  EXPECT_EQ(runtime->invoke("media.nativePickers", Json::object()), false);
}

}  // namespace
}  // namespace tessaron::media
