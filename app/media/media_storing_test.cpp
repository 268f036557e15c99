// Storing media: content addressing, the image and video checks with their messages,
// and attachment names.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "app/core/command_error.h"
#include "app/media/attachment_names.h"
#include "app/media/image_insertion.h"
#include "app/media/media_limits.h"
#include "app/media/media_store.h"
#include "app/media/video_attachment.h"
#include "app/store/test_support.h"

namespace tessaron::media {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the characters' bytes unchanged, with no terminator.
Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }
// `size` bytes: the fixed eight-byte signature, then zeros, so the length is exact for the
// size-limit cases.
Bytes png(std::size_t size) {
  Bytes b(size, 0);
  const std::string_view magic("\x89PNG\r\n\x1a\n", 8);
  std::copy(magic.begin(), magic.end(), b.begin());
  return b;
}
// Fills with 'x' after the prefix; size must be at least the prefix length.
Bytes withPrefix(std::string_view prefix, std::size_t size) {
  Bytes b(size, 'x');
  std::copy(prefix.begin(), prefix.end(), b.begin());
  return b;
}

// Only CommandError is caught; any other exception escapes and fails the test instead of being
// read as a message.
std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const core::CommandError& e) {
    return e.what();
  }
  return "(no error)";
}

// Counts regular files only and gives 0 while no media folder has been created.
std::size_t mediaFileCount(const std::string& library) {
  std::error_code ec;
  if (!std::filesystem::exists(library + "/media")) return 0;
  std::size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(library + "/media", ec)) n += e.is_regular_file() ? 1 : 0;
  return n;
}

TEST(MediaStore, SameBytesAreStoredOnceUnderTheirHash) {
  store::testing::StoreFixture f;
  const Bytes bytes = bytesOf("hello");
  const std::string first = saveImageBlob(f.ctx(), bytes, "png");
  // The expected name is the hex digest of the five bytes plus ".png", under the "media/" prefix.
  EXPECT_EQ(first, "media/2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824.png");
  const auto path = f.library() + "/" + first;
  const auto written = std::filesystem::last_write_time(path);
  EXPECT_EQ(saveImageBlob(f.ctx(), bytes, "png"), first);
  // An unchanged write time shows that the second store wrote nothing.
  EXPECT_EQ(std::filesystem::last_write_time(path), written);
  EXPECT_EQ(mediaFileCount(f.library()), 1u);
  // Same bytes, another extension: another file.
  EXPECT_NE(saveImageBlob(f.ctx(), bytes, "jpg"), first);

  // Every bad extension is refused before anything is written, with the extension echoed verbatim
  // in the message.
  for (const char* bad : {"", "p", "toolong", "PNG", "p/g", "../x"}) {
    EXPECT_EQ(messageOf([&] { saveImageBlob(f.ctx(), bytes, bad); }), std::string("Invalid image ext: ") + bad);
  }
  // Two files: png and jpg from above; none of the refused calls added one.
  EXPECT_EQ(mediaFileCount(f.library()), 2u);
}

TEST(ImageInsertion, ChecksTypeSizeAndContent) {
  store::testing::StoreFixture f;
  const Bytes jpeg = withPrefix("\xFF\xD8\xFF\xE0", 64);
  struct Refused {
    const char* name;
    Bytes bytes;
    const char* mediaType;
    const char* message;
  };
  // Each case is refused with its exact message; the name is printed when an expectation fails.
  const Refused refused[] = {
      {"unknown type", png(64), "", "不支持的图片格式： 未知(仅支持 png/jpg/gif/webp)"},
      {"svg", png(64), "image/svg+xml", "不支持的图片格式： image/svg+xml(仅支持 png/jpg/gif/webp)"},
      {"one byte too many", png(kMaxImageBytes + 1), "image/png", "图片过大(最大 20MB),当前 20.0MB"},
      {"empty", Bytes(), "image/png", "文件是空的"},
      {"claims png, is text", bytesOf("just some text, not an image"), "image/png",
       "图片内容与格式不符:image/png 文件的内容不是可识别的图片"},
      {"claims gif, is a bitmap", withPrefix("BM", 64), "image/gif", "图片内容与格式不符:image/gif 文件的内容不是可识别的图片"},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(messageOf([&] { insertImage(f.ctx(), r.bytes, r.mediaType, "x.png"); }), r.message) << r.name;
  }
  EXPECT_EQ(mediaFileCount(f.library()), 0u) << "a refused image leaves nothing behind";

  // Exactly kMaxImageBytes is accepted; only one byte more is refused above.
  const std::string limit = insertImage(f.ctx(), png(kMaxImageBytes), "image/png", "big.png");
  EXPECT_TRUE(limit.ends_with(".png"));
  EXPECT_EQ(std::filesystem::file_size(f.library() + "/" + limit), kMaxImageBytes);
  // A JPEG that claims to be a PNG is stored as what it is.
  EXPECT_TRUE(insertImage(f.ctx(), jpeg, "image/png", "photo.png").ends_with(".jpg"));
}

TEST(ImageInsertion, ExtensionFromTypeThenName) {
  struct Case {
    const char* type;
    const char* name;
    const char* ext;
  };
  // The media type wins over the file name (image/jpeg with a.png gives jpg); the name's extension
  // is matched case-insensitively (a.JPEG gives jpg); an unknown or missing extension falls back
  // to png.
  const Case cases[] = {{"image/jpeg", "a.png", "jpg"}, {"", "a.JPEG", "jpg"}, {"", "a.webp", "webp"},
                        {"", "a.tiff", "png"},          {"", "noext", "png"},  {"image/gif", "", "gif"}};
  for (const auto& c : cases) EXPECT_EQ(imageExtensionFor(c.type, c.name), c.ext) << c.type << " " << c.name;
}

TEST(VideoAttachment, ChecksAndEmbed) {
  store::testing::StoreFixture f;
  // The explicit length of 12 keeps the leading zero bytes, which would otherwise end the literal
  // at its first character.
  const Bytes mp4 = withPrefix(std::string_view("\0\0\0\x18" "ftypisom", 12), 256);
  const Bytes webm = withPrefix("\x1A\x45\xDF\xA3", 256);
  struct Refused {
    const char* name;
    Bytes bytes;
    const char* ext;
    const char* message;
  };
  const Refused refused[] = {
      {"other extension", mp4, "avi", "不支持的视频格式:avi(仅支持 mp4 / webm / mov)"},
      {"upper case is not lower-cased here", mp4, "MP4", "不支持的视频格式:MP4(仅支持 mp4 / webm / mov)"},
      {"webm named mp4", webm, "mp4", "视频内容与扩展名不符:.mp4 文件的内容不是该格式的视频"},
      {"mp4 named webm", mp4, "webm", "视频内容与扩展名不符:.webm 文件的内容不是该格式的视频"},
      {"text named mov", bytesOf("not a video at all"), "mov", "视频内容与扩展名不符:.mov 文件的内容不是该格式的视频"},
      {"empty", Bytes(), "mp4", "文件是空的"},
  };
  for (const auto& r : refused) {
    // No duration and no name: the refusals come from the extension and content checks.
    EXPECT_EQ(messageOf([&] { saveVideoAttachment(f.ctx(), r.bytes, r.ext, std::nullopt, Json()); }), r.message) << r.name;
  }
  EXPECT_EQ(messageOf([] { checkVideoSize(kMaxVideoBytes + 1); }), "视频超过单文件上限 200MB(实际 200MB)");
  // The shown size is rounded to whole megabytes: 300 MiB plus 600 KiB reads as 301, while one
  // byte over the limit still reads as 200.
  EXPECT_EQ(messageOf([] { checkVideoSize(300u * 1024 * 1024 + 600 * 1024); }), "视频超过单文件上限 200MB(实际 301MB)");
  EXPECT_EQ(messageOf([] { checkVideoSize(kMaxVideoBytes); }), "(no error)");
  EXPECT_EQ(mediaFileCount(f.library()), 0u);

  const auto v = saveVideoAttachment(f.ctx(), mp4, "mov", 61.6, Json("clip\\one.mov"));
  // 61.6 seconds is stored rounded as 62, the size is the 256 bytes given, and the backslash in
  // the name becomes a space.
  EXPECT_EQ(v.embed, Json({{"path", v.path}, {"videoBytes", 256}, {"videoDurationSec", 62}, {"name", "clip one.mov"}}));
  // A duration that could not be probed is left out.
  for (double d : {0.0, -1.0, std::nan("")}) {
    EXPECT_FALSE(saveVideoAttachment(f.ctx(), webm, "webm", d, Json()).embed.contains("videoDurationSec")) << d;
  }
  // The extension comes from the last path component only and is lower-cased, so the dot in "a.b"
  // is ignored and "/a.b/clip" has none.
  EXPECT_EQ(videoExtensionOfPath("/a.b/Clip.MOV"), "mov");
  EXPECT_EQ(videoExtensionOfPath("/a.b/clip"), "");
}

TEST(AttachmentNames, Cleaning) {
  struct Case {
    Json in;
    std::optional<std::string> out;
  };
  const std::string long150(150, 'n');
  // Non-strings and whitespace-only names give no name; slashes, backslashes and control
  // characters become spaces and runs of spaces collapse. 150 characters are cut to 100; 99
  // characters plus " tail" are cut to 99 characters and a space, and the trailing space is then
  // dropped.
  const Case cases[] = {
      {Json(5), std::nullopt},
      {Json(nullptr), std::nullopt},
      {Json("  \t\n "), std::nullopt},
      {Json("a/b\\c"), "a b c"},
      {Json("x\x01\x7Fy   z"), "x y z"},
      {Json(long150), std::string(100, 'n')},
      {Json(std::string(99, 'n') + " tail"), std::string(99, 'n')},
      {Json("报告 2024.pdf"), "报告 2024.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitizeAttachmentName(c.in), c.out) << c.in.dump();
  // Backslash-separated paths are split as well; a path ending in a separator has no name.
  EXPECT_EQ(attachmentNameFromPath("C:\\Users\\me\\Docs\\季度 报告.pdf"), "季度 报告.pdf");
  EXPECT_EQ(attachmentNameFromPath("/home/me/a.pdf"), "a.pdf");
  EXPECT_EQ(attachmentNameFromPath("/home/me/"), std::nullopt);
}

}  // namespace
}  // namespace tessaron::media
