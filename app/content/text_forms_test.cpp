/*
 * Checks the plain-text forms against small documents: whitespace collapsing, where PDF text goes,
 * tag stripping, and the key-point filtering and limits.
 */
#include "app/content/text_forms.h"

#include <gtest/gtest.h>

namespace tessaron::content {
namespace {

// Wraps a JSON array literal into a document of the form {"ops": [...]}.
Json ops(const char* json) { return Json{{"ops", Json::parse(json)}}; }

TEST(TextForms, DeltaToText) {
  struct Case {
    const char* name;
    const char* ops;
    const char* text;
  };
  // PDF text is used here even for a path with a wrong suffix, which the renderer gives no card.
  const Case cases[] = {
      {"empty", "[]", ""},
      {"whitespace collapses", R"([{"insert":"  Hello\n\n\tWorld  \n"}])", "Hello World"},
      {"pdf text counted once, even with a wrong suffix",
       R"([{"insert":"Intro"},{"insert":{"pdf":{"path":"media/x.txt","pdfText":"  PDF\n text "}}},{"insert":"End\n"}])",
       "Intro PDF text End"},
      {"older pdfText on the embed", R"([{"insert":{"image":"a.png","pdfText":"old"}},{"insert":"x\n"}])", "old x"},
      {"other embeds add nothing", R"([{"insert":"a"},{"insert":{"image":"a.png"}},{"insert":"b\n"}])", "ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(deltaToText(ops(c.ops)), c.text) << c.name;
  EXPECT_EQ(deltaToText(Json()), "");
}

TEST(TextForms, DeltaToParagraphText) {
  const Json doc = ops(R"([{"insert":"Line  one\n\n  \n"},{"insert":"before"},{"insert":{"pdf":{"path":"a.pdf","pdfText":"p1\n\np2"}}},)"
                       R"({"insert":"after"},{"insert":{"image":"x.png"}},{"insert":"img\n\tLast\t line\t\n"}])");
  // Blank lines vanish and the PDF's lines stand alone. The image between "after" and "img"
  // becomes the space that joins them.
  EXPECT_EQ(deltaToParagraphText(doc), "Line one\nbefore\np1\np2\nafter img\nLast line");
}

TEST(TextForms, ExtractText) {
  struct Case {
    const char* html;
    const char* text;
  };
  // Entities such as "&amp;" pass through unchanged, and each tag becomes a separating space.
  const Case cases[] = {
      {"<p>a</p><p>b&amp;c</p>", "a b&amp;c"},
      {"  <br/>x<i>y</i>\n z ", "x y z"},
      {"a < b", "a < b"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(extractText(c.html), c.text) << c.html;
}

TEST(TextForms, ExtractKeyPoints) {
  const Json doc = ops(R"([{"insert":"合并来源 ·《旧页》\n  First   point \n\n[合并来源] x\n查看被合并的原文\n原始来源：网页\n"},)"
                       R"({"insert":"x --- BEGIN-MERGED-FROM: a\n"},{"insert":{"image":"i.png"}},{"insert":"Second\nThird point here\nFourth\n"}])");
  // Every marker line is dropped, including the one where the BEGIN marker sits mid-line. The
  // image before "Second" becomes a space that trimming removes.
  EXPECT_EQ(extractKeyPoints(doc), (std::vector<std::string>{"First point", "Second", "Third point here", "Fourth"}));
  EXPECT_EQ(extractKeyPoints(doc, 2, 3), (std::vector<std::string>{"Fir", "Sec"}));
  // The limit of 4 counts code points, so four multi-byte characters are kept whole.
  EXPECT_EQ(extractKeyPoints(ops(R"([{"insert":"中文要点很长\n"}])"), 5, 4), (std::vector<std::string>{"中文要点"}));
  EXPECT_TRUE(extractKeyPoints(doc, 0).empty());
}

}  // namespace
}  // namespace tessaron::content
