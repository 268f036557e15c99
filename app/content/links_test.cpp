/*
 * Checks the link helpers and the media label functions against tables of inputs and expected
 * outputs. The sanitizeUrl table covers refused schemes, whitespace and controls hidden inside
 * schemes, encoded ".." in wikilinks, URL normalisation, relative references resolved onto the
 * placeholder host, and anchors. It also feeds every accepted result back through sanitizeUrl.
 * Further tables cover link builders and heading ids, editor link targets, PDF and video display
 * names, size and duration text, editor chip labels, and how embeds are recognised by path suffix.
 */
#include "app/content/links.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/content/delta.h"
#include "app/content/media_labels.h"

namespace tessaron::content {
namespace {

TEST(SanitizeUrl, Table) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: refused
  };
  // Whitespace and controls are removed before the scheme is read, so "java\tscript:" and a
  // leading "\x01" are refused like plain "javascript:". Yet "java&#0;script:x" resolves as a
  // relative path on the placeholder host.
  const Case cases[] = {
      {"", nullptr},
      {" \t\n", nullptr},
      {"javascript:alert(1)", nullptr},
      {"JaVaScript:alert(1)", nullptr},
      {"java\tscript:alert(1)", nullptr},
      {" \x01javascript:alert(1)", nullptr},
      {"vbscript:msgbox(1)", nullptr},
      {"data:text/html,<script>alert(1)</script>", nullptr},
      {"file:///etc/passwd", nullptr},
      {"ftp://files.example/x", nullptr},
      {"tel:123", nullptr},
      {"wikilink://%2e%2e/%2E%2e/x", nullptr},
      {"wikilink://a%2E.", nullptr},
      {"wikilink://%E6%A0%87%E9%A2%98", "wikilink://%E6%A0%87%E9%A2%98"},
      {"wikilink://100%", "wikilink://100%"},
      {"http://a.example:99999/", nullptr},
      {"http://", nullptr},
      {"http://a b.example/x y", "http://ab.example/xy"},
      {"HTTPS://Example.COM", "https://example.com/"},
      {"https://example.com:443/a/./b/../c", "https://example.com/a/c"},
      {"http://a.example:8080/p?q=1 2#frag", "http://a.example:8080/p?q=12#frag"},
      {"http://a.example/<x>\"`{}", "http://a.example/%3Cx%3E%22%60%7B%7D"},
      {"http://a.example\\b\\c", "http://a.example/b/c"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://[::1]:8080/", "http://[::1]:8080/"},
      {"https://例子.测试/路径", "https://xn--fsqu00a.xn--0zwm56d/%E8%B7%AF%E5%BE%84"},
      {"http://user:pw@a.example/", "http://user:pw@a.example/"},
      {"mailto:me@example.com?subject=hi", "mailto:me@example.com?subject=hi"},
      {"MAILTO:Me@Example.com", "mailto:Me@Example.com"},
      {"/root/path", "https://relative.tessaron.invalid/root/path"},
      {"rel/x?q=1#f", "https://relative.tessaron.invalid/rel/x?q=1#f"},
      {"../../up", "https://relative.tessaron.invalid/up"},
      {"?q", "https://relative.tessaron.invalid/?q"},
      {"#top", "https://relative.tessaron.invalid/#top"},
      {"//host.example/x", "https://host.example/x"},
      {"https:foo", "https://relative.tessaron.invalid/foo"},
      {"http:host.example", "http://host.example/"},
      {"java&#0;script:x", "https://relative.tessaron.invalid/java&#0;script:x"},
      {"wikilink://my-page", "wikilink://my-page"},
      {"wikilink:// my page", "wikilink://mypage"},
      {"wikilink://a/../b", nullptr},
      {"wikilink://", nullptr},
      {"anchor://%E6%A0%87", "anchor://%E6%A0%87"},
      {"anchor://", nullptr},
  };
  for (const auto& c : cases) {
    const auto got = sanitizeUrl(c.in);
    if (c.out == nullptr) {
      // value_or("") only serves to print a wrongly accepted result in the failure message.
      EXPECT_FALSE(got.has_value()) << c.in << " => " << got.value_or("");
    } else {
      // ASSERT_TRUE returns from the whole test on failure, so *got below is never read from an
      // empty optional.
      ASSERT_TRUE(got.has_value()) << c.in;
      EXPECT_EQ(*got, c.out) << c.in;
      // Sanitised targets are fixed points, so rendering twice never changes a link.
      EXPECT_EQ(sanitizeUrl(*got).value_or("<refused>"), *got) << c.in;
    }
  }
}

TEST(LinkBuilders, WikilinkAnchorAndHeadingIds) {
  EXPECT_EQ(makeWikilinkUrl("my-page"), "wikilink://my-page");
  // parseWikilinkUrl does not decode, so "%20" stays in the result.
  EXPECT_EQ(parseWikilinkUrl("wikilink://a%20b").value_or(""), "a%20b");
  EXPECT_FALSE(parseWikilinkUrl("wikilink://").has_value());
  EXPECT_FALSE(parseWikilinkUrl("https://x").has_value());

  // Slash, question mark and space are escaped along with the non-ASCII bytes; the next line
  // checks that decoding restores the text.
  EXPECT_EQ(makeAnchorUrl("标题 A/b?"), "anchor://%E6%A0%87%E9%A2%98%20A%2Fb%3F");
  EXPECT_EQ(parseAnchorUrl(makeAnchorUrl("标题 A/b?")).value_or(""), "标题 A/b?");
  // A lone "%" is a malformed escape, so the raw remainder comes back.
  EXPECT_EQ(parseAnchorUrl("anchor://100%").value_or(""), "100%");
  EXPECT_EQ(parseAnchorUrl("anchor://%E6%A0").value_or(""), "%E6%A0");  // not UTF-8 once decoded
  EXPECT_FALSE(parseAnchorUrl("anchor://").has_value());

  struct Case {
    const char* text;
    const char* id;
  };
  // The expected ids show trimming, tab and line-feed runs collapsed into one space, and accented
  // Latin letters lower-cased.
  const Case ids[] = {
      {"  Hello   World ", "ts-h-hello world"},
      {"中文\t\n标题", "ts-h-中文 标题"},
      {"ÀÉ Straße", "ts-h-àé straße"},
      {"", "ts-h-"},
  };
  for (const auto& c : ids) EXPECT_EQ(headingId(c.text), c.id) << c.text;
}

TEST(LinkBuilders, EditorTargets) {
  struct Case {
    const char* in;
    const char* out;
  };
  // tel and sms pass here, though sanitizeUrl refuses "tel:123"; upper-case "SMS" passes too, and
  // a relative path becomes about:blank.
  const Case cases[] = {
      {"wikilink://x", "wikilink://x"}, {"anchor://y", "anchor://y"},     {"https://a.example", "https://a.example"},
      {"tel:+123", "tel:+123"},         {"SMS:1", "SMS:1"},               {"mailto:a@b", "mailto:a@b"},
      {"javascript:x", "about:blank"},  {"relative/path", "about:blank"}, {"data:text/html,x", "about:blank"},
  };
  for (const auto& c : cases) EXPECT_EQ(editorLinkTarget(c.in), c.out) << c.in;
}

TEST(MediaLabels, DisplayNames) {
  struct Case {
    const char* path;
    const char* pdf;
    const char* video;
  };
  // pdfDisplayName keeps at most eight code points of the base name and ends with "…pdf" when it
  // cuts, whatever the extension; "12345678.pdf" has exactly eight and stays whole. Of these
  // paths, videoDisplayName shortens only the .MOV one, cutting it to eight and lower-casing the
  // extension.
  const Case cases[] = {
      {"media/abc.pdf", "abc.pdf", "abc.pdf"},
      {"a/123456789.PDF", "12345678…pdf", "123456789.PDF"},
      {"12345678.pdf", "12345678.pdf", "12345678.pdf"},
      {"长长长长长长长长长.pdf", "长长长长长长长长…pdf", "长长长长长长长长长.pdf"},
      {"media/abcdefghij.MOV", "abcdefgh…pdf", "abcdefgh…mov"},
      {"x/abcdefghij.avi", "abcdefgh…pdf", "abcdefghij.avi"},
      {"short.webm", "short.we…pdf", "short.webm"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pdfDisplayName(c.path), c.pdf) << c.path;
    EXPECT_EQ(videoDisplayName(c.path), c.video) << c.path;
  }
}

TEST(MediaLabels, Sizes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double bytes;
    const char* pdf;
  };
  // NaN and negative sizes give a dash, and bytes stay whole below 1024. Values below 10 units get
  // one decimal, and values from 10 up are whole. Thus 1280 bytes is 1.25 KB and shows as 1.3,
  // while 1 TiB stays in GB as 1024.
  const Case pdfCases[] = {
      {nan, "—"},           {-1, "—"},           {0, "0 B"},
      {1023, "1023 B"},     {1024, "1.0 KB"},    {1280, "1.3 KB"},  // an exact half rounds up
      {1536, "1.5 KB"},     {10 * 1024, "10 KB"}, {10.6 * 1024, "11 KB"},
      {5 * 1048576.0, "5.0 MB"}, {1024.0 * 1024 * 1024 * 1024, "1024 GB"},
  };
  for (const auto& c : pdfCases) EXPECT_EQ(formatPdfSize(c.bytes), c.pdf) << c.bytes;

  // formatByteSize shows whole kilobytes (1536 gives 2 KB) but one decimal for MB and GB, even at
  // 1023.0 MB.
  const Case editorCases[] = {
      {500, "500 B"}, {1536, "2 KB"}, {1048576, "1.0 MB"}, {1.5 * 1073741824, "1.5 GB"}, {1023.0 * 1048576, "1023.0 MB"},
  };
  for (const auto& c : editorCases) EXPECT_EQ(formatByteSize(c.bytes), c.pdf) << c.bytes;
}

TEST(MediaLabels, Durations) {
  struct Case {
    std::optional<double> seconds;
    const char* text;  // nullptr: none
  };
  // Missing, zero, negative and infinite durations give no text. Others round to whole seconds, so
  // 7199.6 becomes 7200 and shows hours only, and 0.4 still gets a zero-seconds label. Zero parts
  // are left out, as 3600 and 3660 show.
  const Case cases[] = {
      {std::nullopt, nullptr}, {0, nullptr},          {-3, nullptr},          {std::numeric_limits<double>::infinity(), nullptr},
      {59.4, "59 秒"},         {60, "1 分"},          {61, "1 分 1 秒"},      {3600, "1 小时"},
      {3660, "1 小时 1 分"},   {7199.6, "2 小时"},    {0.4, "0 秒"},
  };
  for (const auto& c : cases) {
    const auto got = formatDuration(c.seconds);
    if (c.text == nullptr) {
      EXPECT_FALSE(got.has_value()) << got.value_or("");
    } else {
      EXPECT_EQ(got.value_or("<none>"), c.text);
    }
  }
}

TEST(MediaLabels, EditorChipLabels) {
  PdfEmbed pdf;
  pdf.path = "media/x.pdf";
  pdf.name = "Report";
  pdf.pdfPages = 3;
  pdf.pdfBytes = 2048;
  pdf.pdfScannable = false;
  pdf.pdfTruncated = true;
  // Name, page count, size and the two flags are joined by " · ", and pdfScannable false and
  // pdfTruncated true each add a marker.
  EXPECT_EQ(pdfEditorLabel(pdf), "Report · 3 页 · 2 KB · 扫描件 · 部分收录");
  pdf = PdfEmbed{};
  pdf.path = "media/x.pdf";
  pdf.pdfScannable = true;
  // With no name, page count or size, and pdfScannable true, only the file name from the path is
  // left.
  EXPECT_EQ(pdfEditorLabel(pdf), "x.pdf");

  VideoEmbed video;
  video.path = "media/v.mp4";
  video.videoBytes = 1048576;
  video.videoDurationSec = 75;
  // 75 seconds shows as one minute and fifteen seconds, and 1048576 bytes as 1.0 MB.
  EXPECT_EQ(videoEditorLabel(video), "v.mp4 · 1 分 15 秒 · 1.0 MB");
}

TEST(Embeds, PathSuffixRules) {
  struct Case {
    const char* insert;
    bool pdf;
    bool video;
  };
  // Paths are trimmed and suffixes compared ignoring case, and a non-string path is not an embed.
  // An "image" insert whose path ends in .pdf counts as a PDF. .webm is a video suffix and .mkv is
  // not.
  const Case cases[] = {
      {R"({"pdf":{"path":" media/a.PDF "}})", true, false},
      {R"({"pdf":{"path":"media/a.pdf.txt"}})", false, false},
      {R"({"pdf":{"path":5}})", false, false},
      {R"({"image":"media/old.pdf"})", true, false},
      {R"({"image":"media/a.png"})", false, false},
      {R"({"localVideo":{"path":"media/v.WebM"}})", false, true},
      {R"({"localVideo":{"path":"media/v.mkv"}})", false, false},
      {R"("text")", false, false},
  };
  for (const auto& c : cases) {
    const Json insert = Json::parse(c.insert);
    EXPECT_EQ(isPdfEmbed(insert), c.pdf) << c.insert;
    EXPECT_EQ(isVideoEmbed(insert), c.video) << c.insert;
  }
  const auto old = pdfValueOf(Json::parse(R"({"image":"media/old.pdf"})"));
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(old->path, "media/old.pdf");
  // The "image" form gives a PdfEmbed carrying the path and no extracted text.
  EXPECT_FALSE(old->pdfText.has_value());
}

}  // namespace
}  // namespace tessaron::content
