// Image values of page bodies and the start-up migration that moves older ones into the
// media folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/base64.h"
#include "app/fs/file_scope.h"
#include "app/fs/scoped_file_system.h"
#include "app/fs/temp_dir_for_tests.h"
#include "app/fs/library_location.h"
#include "app/media/image_ref_migration.h"
#include "app/media/image_values.h"
#include "app/media/media_store.h"
#include "app/shell/settings.h"
#include "app/store/test_support.h"

namespace tessaron::media {
namespace {

// Each row checks both the kind and assetPathOf, so an asset row must also give the decoded path.
TEST(ImageValues, Classification) {
  struct Case {
    const char* value;
    ImageValueKind kind;
    std::optional<std::string> assetPath;
  };
  const Case cases[] = {
      {"media/x.png", ImageValueKind::kLocal, std::nullopt},
      {"file:///home/me/pic%20one.png", ImageValueKind::kAsset, "/home/me/pic one.png"},
      {"file://localhost/tmp/a.png", ImageValueKind::kAsset, "/tmp/a.png"},
      {"file:///C:/Users/a.png", ImageValueKind::kAsset, "C:/Users/a.png"},
      {"tessaron://app/media/abc.png", ImageValueKind::kAsset, "/media/abc.png"},
      {"http://127.0.0.1:8080/media/abc.png?token=t", ImageValueKind::kAsset, "/media/abc.png"},
      {"http://localhost/x.png", ImageValueKind::kAsset, "/x.png"},
      {"http://127.0.0.1.evil.example/x.png", ImageValueKind::kExternal, std::nullopt},
      {"http://localhost:/x.png", ImageValueKind::kExternal, std::nullopt},
      {"file:///%E0%A4", ImageValueKind::kExternal, std::nullopt},
      {"https://e.example/x.png", ImageValueKind::kExternal, std::nullopt},
      {"DATA:image/png;base64,AAAA", ImageValueKind::kData, std::nullopt},
      {"javascript:alert(1)", ImageValueKind::kExternal, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classifyImageValue(c.value), c.kind) << c.value;
    EXPECT_EQ(assetPathOf(c.value), c.assetPath) << c.value;
  }
}

TEST(ImageValues, DataUrlsAndNames) {
  // The newline inside the payload is ignored, and the upper-case subtype is lower-cased.
  const auto png = parseDataImage("data:image/PNG;base64,aGVs\nbG8=");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->extension, "png");
  EXPECT_EQ(std::string(png->bytes.begin(), png->bytes.end()), "hello");
  EXPECT_EQ(parseDataImage("data:image/jpeg;base64,aGk=")->extension, "jpg");
  EXPECT_EQ(parseDataImage("data:image/svg+xml;base64,aGk=")->extension, "svg");
  // Each of these is refused: a missing ";base64," marker, invalid Base64, an unaccepted subtype,
  // an empty subtype, and a non-image type.
  for (const char* bad : {"data:image/png,hello", "data:image/png;base64,@@@", "data:image/x-portable-anymap;base64,aGk=",
                          "data:image/;base64,aGk=", "data:text/plain;base64,aGk="}) {
    EXPECT_FALSE(parseDataImage(bad)) << bad;
  }
  EXPECT_EQ(plainFileNameOf("/a/b\\c.png"), "c.png");
  EXPECT_EQ(plainFileNameOf("/a/"), std::nullopt);
  EXPECT_EQ(plainFileNameOf("/a/..png"), std::nullopt);
}

class ImageRefMigration : public ::testing::Test {
 protected:
  ImageRefMigration()
      : scope_(fs::ScopeRoots{{f.library()}, {}}, [this] { return f.library(); }), scoped_(f.files(), scope_) {
    // The migration reads asset files through callerFiles, so it sees only this scoped view.
    f.ctx().callerFiles = &scoped_;
    f.ctx().location.setCurrentAccountId("acct");
  }
  // Each page gets version 3, the title "T-" + id and one image insert per value, followed by a
  // trailing text op.
  void page(const std::string& folder, const std::string& id, const std::vector<std::string>& images) {
    Json ops = Json::array();
    for (const auto& v : images) ops.push_back({{"insert", {{"image", v}}}});
    ops.push_back({{"insert", "\n"}});
    f.writeRaw(folder + "/" + id + ".json",
               Json{{"id", id}, {"title", "T-" + id}, {"version", 3}, {"content", {{"delta", {{"ops", ops}}}}}}.dump(2));
  }
  // Only object inserts, the images, are collected, in op order.
  std::vector<std::string> imagesOf(const std::string& relative) {
    std::vector<std::string> out;
    const Json page = *f.readJson(relative);
    for (const auto& op : page["content"]["delta"]["ops"])
      if (op["insert"].is_object()) out.push_back(op["insert"]["image"]);
    return out;
  }

  store::testing::StoreFixture f;
  fs::FileScope scope_;
  fs::ScopedFileSystem scoped_;
};

TEST_F(ImageRefMigration, RewritesWithBackupAndLeavesWhatItCannotResolve) {
  const std::string stored = saveImageBlob(f.ctx(), {'i', 'n'}, "png");
  // Drops the "media/" prefix, leaving the file name inside the media folder.
  const std::string storedName = stored.substr(6);
  // A file inside the scope (the library folder) that an old body points at by path.
  f.writeRaw("old-images/cat.PNG", "meow");
  // A file outside the scope: it exists, and must not be read.
  fs::testing::TempDir outside;
  std::filesystem::create_directories(outside.path());
  const std::string secret = (outside.path() / "secret.png").string();
  f.files().writeText(secret, "private");

  const std::string dataUrl = "data:image/gif;base64," + core::toBase64(std::vector<std::uint8_t>{'g', 'i', 'f'});
  // Of p1's four values, the library media URL and the data URL change, while the external URL and
  // the media reference stay. With t1's one change, that makes 3 rewrites over 2 pages.
  page("pages", "p1", {"file://" + f.library() + "/media/" + storedName, dataUrl, "https://e.example/x.png", stored});
  page("trash", "t1", {"file://" + f.library() + "/old-images/cat.PNG"});
  // Every p2 value fails in a different way: outside the scope, nonexistent, bad Base64, and a
  // name containing "..".
  page("pages", "p2", {"file://" + secret, "file:///nowhere/gone.png", "data:image/png;base64,###", "file:///a/..png"});
  const std::string p2Before = *f.files().readText(f.pagesDir() + "/p2.json");

  const auto s = migrateLibraryImageRefs(f.ctx(), f.library());
  EXPECT_EQ(s.scanned, 3);
  EXPECT_EQ(s.migrated, 2);
  EXPECT_EQ(s.rewritten, 3);
  EXPECT_TRUE(s.failed.empty());
  // Missing entries keep op order; the ".." name has no file name to show, so the raw value
  // preview appears instead.
  EXPECT_EQ(s.missing, (std::vector<std::string>{"[T-p2] asset://secret.png(库内与原路径都找不到)",
                                                  "[T-p2] asset://gone.png(库内与原路径都找不到)",
                                                  "[T-p2] data:image(无法解析)", "[T-p2] file:///a/..png"}));

  const std::string gif = "media/" + sha256Hex(std::vector<std::uint8_t>{'g', 'i', 'f'}) + ".gif";
  EXPECT_EQ(imagesOf("pages/p1.json"), (std::vector<std::string>{stored, gif, "https://e.example/x.png", stored}));
  EXPECT_TRUE(f.exists(gif));
  // The upper-case ".PNG" extension is lower-cased, and the copy is stored under the hash of its
  // content.
  const std::string cat = "media/" + sha256Hex(std::vector<std::uint8_t>{'m', 'e', 'o', 'w'}) + ".png";
  EXPECT_EQ(imagesOf("trash/t1.json"), std::vector<std::string>{cat});
  // Version goes from 3 to 4, and updatedAt takes the fixture clock's time.
  EXPECT_EQ((*f.readJson("pages/p1.json"))["version"], 4);
  EXPECT_EQ((*f.readJson("pages/p1.json"))["updatedAt"], f.ctx().clock.nowIso());
  // The originals, as read, before any rewrite.
  EXPECT_EQ(imagesOf(std::string(kImageRefsBackupDir) + "/p1.json")[1], dataUrl);
  EXPECT_TRUE(f.exists(std::string(kImageRefsBackupDir) + "/t1.json"));
  // Unresolvable references are left as they were, and the page is not rewritten.
  EXPECT_EQ(*f.files().readText(f.pagesDir() + "/p2.json"), p2Before);
  EXPECT_FALSE(f.exists(std::string(kImageRefsBackupDir) + "/p2.json"));
  // Nothing outside the library was copied in: the library holds no file with that content.
  EXPECT_FALSE(f.exists("media/" + sha256Hex(std::vector<std::uint8_t>{'p', 'r', 'i', 'v', 'a', 't', 'e'}) + ".png"));
}

TEST_F(ImageRefMigration, StartUpSetsItsFlagOnceDone) {
  // Only an unresolvable reference is present; a missing reference is not a failure, so the flag
  // is still set.
  page("pages", "p", {"file:///nowhere/only.png"});
  migrateImageRefsOnStartup(f.ctx());
  // The migration is a background job; wait for the only job there is.
  f.ctx().jobs.wait("job-1");
  const Json settings = shell::loadSettings(f.ctx());
  EXPECT_TRUE(settings["imageRefsMigratedAt"].is_string());
  EXPECT_EQ(imagesOf("pages/p.json"), std::vector<std::string>{"file:///nowhere/only.png"});
  // Set: later starts do nothing.
  migrateImageRefsOnStartup(f.ctx());
  // With the flag set, no second job is started.
  EXPECT_FALSE(f.ctx().jobs.status("job-2"));
}

}  // namespace
}  // namespace tessaron::media
