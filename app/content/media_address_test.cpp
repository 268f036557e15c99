/*
 * Checks that only an exact "media/" + content-hash reference resolves to an address or a library
 * path. It also checks that the served address reads back as the same reference, both directly and
 * through htmlToDelta on pasted HTML, and that only the listed image, PDF and video extensions get
 * a content type. kHash is a fixed valid 64-digit lower-case hex string used to build every case.
 */
#include "app/content/media_address.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/content/html_to_delta.h"

namespace tessaron::content {
namespace {

const std::string kHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The rows probe extension length (2 to 5), case, non-hex or extra hash digits, path traversal,
// subfolders and prefix variants. Each row is checked against both mediaUrlOf and mediaAbsPath so
// that the two functions always agree.
TEST(MediaAddress, OnlyContentHashNamesResolve) {
  const struct {
    std::string reference;
    bool resolves;
  } cases[] = {
      {"media/" + kHash + ".png", true},
      {"media/" + kHash + ".mp4", true},
      {"media/" + kHash + ".jpeg", true},
      {"media/" + kHash + ".a1b2c", true},
      {"media/" + kHash + ".abcdef", false},
      {"media/" + kHash + ".x", false},
      {"media/" + kHash, false},
      {"media/" + kHash + ".PNG", false},
      {"media/" + kHash.substr(0, 63) + "g.png", false},
      {"media/" + kHash + "0.png", false},
      {"media/../" + kHash + ".png", false},
      {"media/sub/" + kHash + ".png", false},
      {"media/" + kHash + ".png/x", false},
      {"Media/" + kHash + ".png", false},
      {"/media/" + kHash + ".png", false},
      {"media/../../../etc/passwd", false},
      {"media/a.png", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mediaUrlOf(c.reference).has_value(), c.resolves) << c.reference;
    EXPECT_EQ(mediaAbsPath(c.reference, "/lib").has_value(), c.resolves) << c.reference;
  }
  EXPECT_EQ(mediaUrlOf("media/" + kHash + ".png"), "/media/" + kHash + ".png");
  // The root's trailing slash is dropped before "/media/" is appended, so no double slash appears.
  EXPECT_EQ(mediaAbsPath("media/" + kHash + ".png", "/home/u/lib/"), "/home/u/lib/media/" + kHash + ".png");
  EXPECT_EQ(mediaAbsPath("media/" + kHash + ".png", ""), std::nullopt) << "no library, no path";
}

TEST(MediaAddress, AddressReadsBackAsTheReference) {
  EXPECT_EQ(mediaReferenceOfUrl("/media/" + kHash + ".pdf"), "media/" + kHash + ".pdf");
  for (const std::string& other : std::vector<std::string>{"/media/a.pdf", "media/" + kHash + ".pdf", "/media/../" + kHash + ".pdf",
                                  "https://x.example/media/" + kHash + ".pdf"})
    EXPECT_EQ(mediaReferenceOfUrl(other), std::nullopt) << other;
  // HTML copied from the reader carries the address; pasted back it is the reference.
  const Json doc = htmlToDelta("<p><img src=\"/media/" + kHash + ".png\"><img src=\"/media/x.png\"></p>");
  EXPECT_EQ(doc["ops"][0]["insert"]["image"], "media/" + kHash + ".png");
  // An img src that is not a valid media address is kept as written instead of being turned into a
  // reference.
  EXPECT_EQ(doc["ops"][1]["insert"]["image"], "/media/x.png");
}

TEST(MediaAddress, ServedTypesAreMediaOnly) {
  const std::pair<std::string, const char*> served[] = {
      {"png", "image/png"}, {"jpg", "image/jpeg"}, {"gif", "image/gif"}, {"webp", "image/webp"}, {"bmp", "image/bmp"},
      {"pdf", "application/pdf"}, {"mp4", "video/mp4"}, {"webm", "video/webm"}, {"mov", "video/quicktime"}};
  for (const auto& [ext, type] : served) EXPECT_EQ(servedMediaContentType(kHash + "." + ext), type) << ext;
  // Markup, script, style and text types must get nullopt, so files of these kinds are never
  // served.
  for (const char* ext : {"html", "htm", "svg", "js", "mjs", "xml", "xhtml", "css", "txt", "json"})
    EXPECT_EQ(servedMediaContentType(kHash + "." + ext), std::nullopt) << ext;
}

}  // namespace
}  // namespace tessaron::content
