// Which media a page refers to, the unreferenced ones, their purge and the usage figure.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/media/media_references.h"
#include "app/media/media_store.h"
#include "app/media/media_usage.h"
#include "app/media/orphan_media.h"
#include "app/store/test_support.h"

namespace tessaron::media {
namespace {

using store::testing::StoreFixture;

TEST(ReferencedMediaNames, EveryFormOnceInOrder) {
  const Json doc = Json::parse(R"({"ops":[
    {"insert":"media/a.png"},
    {"insert":"text mentioning media/b.png is not a reference"},
    {"insert":{"image":"media/c.png"}},
    {"insert":{"image":"https://e.example/d.png"}},
    {"insert":{"pdf":{"path":"media/e.pdf"}}},
    {"insert":{"localVideo":{"path":"media/f.mp4"}}},
    {"insert":{"localVideo":{"path":"elsewhere/g.mp4"}}},
    {"insert":{"image":"media/c.png"}},
    {"insert":{"pdf":"not an object"}},
    {"insert":"\n"}]})");
  EXPECT_EQ(referencedMediaNames(doc),
            (std::vector<std::string>{"media/a.png", "media/c.png", "media/e.pdf", "media/f.mp4"}));
  EXPECT_TRUE(referencedMediaNames(Json()).empty());
  EXPECT_EQ(findOrphanMedia({"a.png", "z.png"}, {"media/a.png"}), std::vector<std::string>{"z.png"});
}

class OrphanMedia : public ::testing::Test {
 protected:
  // A page (live or trashed) whose body refers to `refs` (image values).
  void page(const std::string& folder, const std::string& id, const std::vector<std::string>& refs) {
    Json ops = Json::array();
    for (const auto& r : refs) ops.push_back({{"insert", {{"image", r}}}});
    ops.push_back({{"insert", "\n"}});
    f.writeRaw(folder + "/" + id + ".json", Json{{"id", id}, {"content", {{"delta", {{"ops", ops}}}}}}.dump(2));
  }
  std::string store(const std::string& bytes) {
    return saveImageBlob(f.ctx(), std::vector<std::uint8_t>(bytes.begin(), bytes.end()), "png");
  }
  // Moves the clock past the grace period of fresh files.
  void later() { f.clock().set(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch()).count() + kOrphanGraceMs + 1000); }

  StoreFixture f;
};

TEST_F(OrphanMedia, TrashedPagesKeepTheirMediaAndFreshFilesAreKept) {
  EXPECT_TRUE(listOrphanMedia(f.ctx()).empty()) << "no media folder";
  const auto live = store("live"), trashed = store("trashed"), orphan = store("orphan");
  page("pages", "p1", {live});
  page("trash", "t1", {trashed});
  f.writeRaw("pages/broken.json", "{ not json");
  // Just stored: an editor may be about to save a page that refers to it.
  EXPECT_TRUE(listOrphanMedia(f.ctx()).empty());

  later();
  const std::string orphanName = orphan.substr(6);
  EXPECT_EQ(listOrphanMedia(f.ctx()), std::vector<std::string>{orphanName});
  const auto usageBefore = getMediaUsage(f.ctx());
  EXPECT_EQ(usageBefore, std::string("live").size() + std::string("trashed").size() + std::string("orphan").size());

  EXPECT_EQ(purgeOrphanMedia(f.ctx()), 1u);
  EXPECT_FALSE(f.exists(orphan));
  EXPECT_TRUE(f.exists(live));
  EXPECT_TRUE(f.exists(trashed));
  // The purge cleared the cached figure.
  EXPECT_EQ(getMediaUsage(f.ctx()), usageBefore - std::string("orphan").size());
  EXPECT_EQ(purgeOrphanMedia(f.ctx()), 0u);
}

TEST_F(OrphanMedia, UsageIsCachedForTwoMinutes) {
  store("one");
  EXPECT_EQ(getMediaUsage(f.ctx()), 3u);
  store("four");
  EXPECT_EQ(getMediaUsage(f.ctx()), 3u);
  EXPECT_EQ(getMediaUsage(f.ctx(), true), 7u);
  store("five!");
  f.clock().advance(119999);
  EXPECT_EQ(getMediaUsage(f.ctx()), 7u);
  f.clock().advance(1);
  EXPECT_EQ(getMediaUsage(f.ctx()), 12u);
}

TEST_F(OrphanMedia, HiddenReferencesAreStillFound) {
  // JSON may spell a reference with escapes; the page must still protect its file.
  const auto kept = store("escaped");
  later();
  std::string escaped = kept;
  escaped.replace(0, 6, "\\u006dedia\\/");
  f.writeRaw("pages/p.json", R"({"id":"p","content":{"delta":{"ops":[{"insert":{"image":")" + escaped + R"("}}]}}})");
  EXPECT_TRUE(listOrphanMedia(f.ctx()).empty());
}

}  // namespace
}  // namespace tessaron::media
