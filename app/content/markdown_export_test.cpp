/*
 * Table-driven checks of the Markdown export. deltaToMarkdown turns a delta's ops into Markdown
 * text, and pageToMarkdownFile puts a page body under YAML-style front matter. safeFileName and
 * planMarkdownExportPaths choose file names and folder paths for a whole export. Each row pairs
 * input JSON with the exact expected text, so any change to escaping, fencing, spacing between
 * blocks or path ordering fails under the row's name. Several rows require that text, link and
 * embed values cannot start new lines, fences or front-matter sections.
 */
#include "app/content/markdown_export.h"

#include <gtest/gtest.h>

namespace tessaron::content {
namespace {

// Wraps a bare ops array as {"ops": [...]}, the document shape deltaToMarkdown takes, so each
// table row only has to hold the array.
Json ops(const char* json) { return Json{{"ops", Json::parse(json)}}; }

TEST(DeltaToMarkdown, Table) {
  struct Case {
    const char* name;
    const char* ops;
    const char* markdown;
  };
  // Separate paragraphs come out with a blank line between them. Consecutive lines of one list,
  // quote or code block stay together, so "\n\n" appears in the expected text only between blocks.
  // Leading "1." or "12)" digits, a leading "-" or "+", and a leading U+3000 space before "+" are
  // escaped or dropped so that a plain paragraph never parses as a list.
  const Case cases[] = {
      {"empty", "[]", ""},
      {"only empty lines", R"([{"insert":"\n\n"}])", ""},
      {"bold italic", R"([{"insert":"x","attributes":{"bold":true,"italic":true}},{"insert":"\n"}])", "***x***\n"},
      {"bold with an asterisk", R"([{"insert":"a*b","attributes":{"bold":true}},{"insert":"\n"}])", "**a\\*b**\n"},
      {"all styles nest innermost first", R"([{"insert":"s","attributes":{"strike":true,"italic":true,"bold":true,"underline":true}},{"insert":"\n"}])",
       "<u>***~~s~~***</u>\n"},
      {"markdown characters are escaped", R"([{"insert":"\\ ` * _ [ ] # ~ < > | ok\n"}])",
       "\\\\ \\` \\* \\_ \\[ \\] \\# \\~ \\< \\> \\| ok\n"},
      {"numbered paragraph", R"([{"insert":"1. not a list\n12) nor this\n"}])", "1\\. not a list\n\n12\\) nor this\n"},
      {"dash and plus paragraphs", "[{\"insert\":\"- dash\\n\u3000 + plus\\n\"}]", "\\- dash\n\n\\+ plus\n"},
      {"code spans", R"([{"insert":"a*b","attributes":{"code":true,"bold":true}},{"insert":" "},{"insert":"x`y","attributes":{"code":true}},{"insert":"\n"}])",
       "`a*b` `` x`y ``\n"},
      {"code block", R"([{"insert":"x *\n","attributes":{"code-block":true}},{"insert":"y\n","attributes":{"code-block":true}}])",
       "```\nx *\ny\n```\n"},
      {"code block with a fence inside", R"([{"insert":"a```b\n","attributes":{"code-block":true}}])", "````\na```b\n````\n"},
      {"regression: a four-backtick code line cannot close the fence",
       R"([{"insert":"````\n","attributes":{"code-block":true}}])", "`````\n````\n`````\n"},
      {"lists restart numbering", R"([{"insert":"a\nb\n","attributes":{"list":"ordered"}},{"insert":"c\n","attributes":{"list":"bullet"}},{"insert":"d\n","attributes":{"list":"ordered"}}])",
       "1. a\n2. b\n\n- c\n\n1. d\n"},
      {"heading and paragraph", R"([{"insert":"T\n","attributes":{"header":2}},{"insert":"body\n"}])", "## T\n\nbody\n"},
      {"quote lines group", R"([{"insert":"q1\nq2\n","attributes":{"blockquote":true}}])", "> q1\n> q2\n"},
      {"wikilink uses the text", R"([{"insert":"My [[Title]]","attributes":{"link":"wikilink://some-slug","bold":true}},{"insert":"\n"}])",
       "[[My Title]]\n"},
      {"anchor links", R"([{"insert":"see","attributes":{"link":"anchor://%E6%A0%87"}},{"insert":" "},{"insert":"x","attributes":{"link":"anchor://a%5Bb"}},{"insert":"\n"}])",
       "[[#标]] [x](#a%5Bb)\n"},
      {"external links", R"x([{"insert":"x","attributes":{"link":"https://e.example/a(b)"}},{"insert":" "},{"insert":"y","attributes":{"link":"https://e.example/"}},{"insert":"\n"}])x",
       "[x](<https://e.example/a(b)>) [y](https://e.example/)\n"},
      {"embeds on their own lines", R"([{"insert":{"image":"data:image/png;base64,AA"}},{"insert":{"image":"media/a b.png"}},{"insert":{"video":"https://v.example/1"}},{"insert":{"localVideo":{"path":"media/v.mp4"}}},{"insert":"\n"}])",
       "![](图片未导出)\n![](<media/a b.png>)\n[视频](https://v.example/1)\n[视频](media/v.mp4)\n"},
      {"text with an image", R"([{"insert":"see "},{"insert":{"image":"media/a.png"}},{"insert":"\n"}])", "see ![](media/a.png)\n"},
      {"pdf embeds are not exported", R"([{"insert":"a\n"},{"insert":{"pdf":{"path":"x.pdf"}}},{"insert":{"image":"old.pdf"}},{"insert":"\n"},{"insert":"b\n"}])",
       "a\n\nb\n"},
      {"last line without newline", R"([{"insert":"a\nb"}])", "a\n\nb\n"},
      // Found by fuzzing: a value with line breaks broke out of the image and opened fences.
      {"regression: an image value with line breaks and backtick runs stays on its line",
       R"([{"insert":{"image":"##\n````\n````"}},{"insert":"\n"}])", "![](##%0A````%0A````)\n"},
      {"destinations cannot be closed from inside",
       R"x([{"insert":"x","attributes":{"link":"https://e.example/a>b<c\\d)\n"}},{"insert":" "},{"insert":{"video":"v\r```"}},{"insert":"\n"}])x",
       "[x](<https://e.example/a%3Eb%3Cc%5Cd)%0A>) [视频](v%0D```)\n"},
      {"an anchor heading with a line break uses the encoded form",
       R"([{"insert":"x","attributes":{"link":"anchor://a%0A%60%60%60"}},{"insert":"\n"}])", "[x](#a%0A%60%60%60)\n"},
      {"a carriage return in text does not start a line", "[{\"insert\":\"a\\r```b\\n\"}]", "a \\`\\`\\`b\n"},
  };
  // The case name is streamed into the failure message so that a mismatch names its row.
  for (const auto& c : cases) EXPECT_EQ(deltaToMarkdown(ops(c.ops)), c.markdown) << c.name;
  // A null Json with no "ops" member must still convert, to empty text.
  EXPECT_EQ(deltaToMarkdown(Json()), "");
}

TEST(MarkdownFile, FrontMatterQuoting) {
  const Json page = Json::parse(R"({"title":"He said \"hi\" \\o/","tags":["a","b\"c"],"createdAt":"2024-01-01T00:00:00Z",
                                   "summary":"not exported","content":{"delta":{"ops":[{"insert":"Body\n"}]}}})");
  EXPECT_EQ(pageToMarkdownFile(page),
            "---\ntitle: \"He said \\\"hi\\\" \\\\o/\"\ntags: [\"a\", \"b\\\"c\"]\ncreatedAt: \"2024-01-01T00:00:00Z\"\n---\n\nBody\n");
  // An empty page still gets every front-matter key, with empty values, followed by the blank line
  // that separates front matter from the body.
  EXPECT_EQ(pageToMarkdownFile(Json::object()), "---\ntitle: \"\"\ntags: []\ncreatedAt: \"\"\n---\n\n");
  // A value cannot add lines to the front matter (a "---" line would end it).
  EXPECT_EQ(yamlQuote("a\n---\r\tb\x01\u2028"), "\"a\\n---\\r\\tb\\x01\\L\"");
}

// Covers the forbidden characters (each becomes one space), trimming of spaces and trailing dots,
// and the fixed fallback name for an empty or all-dot title. The length cap is counted in code
// points.
TEST(MarkdownFile, SafeFileName) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"a/b:c*d?e\"f<g>h|i\\j", "a b c d e f g h i j"},
      {"  x..  ", "x"},
      {"tab\there\nline", "tab here line"},
      {"", "未命名"},
      {"...", "未命名"},
      {"a. . .", "a"},
      {"中文 标题", "中文 标题"},
  };
  for (const auto& c : cases) EXPECT_EQ(safeFileName(c.in), c.out) << c.in;
  // The cap is 80 characters: 100 x's are cut to 80.
  EXPECT_EQ(safeFileName(std::string(100, 'x')), std::string(80, 'x'));
  // Cutting "79 x's + space + y" at 80 leaves 79 x's and a trailing space, which is then trimmed,
  // so trimming happens after the cut.
  EXPECT_EQ(safeFileName(std::string(79, 'x') + " y"), std::string(79, 'x'));
  std::string han;
  for (int i = 0; i < 90; ++i) han += "字";
  // 90 three-byte Han characters keep 80 characters, that is 240 bytes, which shows the cap counts
  // code points rather than bytes.
  EXPECT_EQ(safeFileName(han).size(), 80u * 3);
}

// g1 and g2 collide ignoring case, so the second becomes "notes-2". g3 and g4 share a name but sit
// under different parents, so neither needs a suffix. g5's parent does not exist, so g5 is placed
// at the top level. g6 and g7 are each other's parent, and the walk up stops at the loop
// ("Back/Loop"). g8's "a/b" goes through safeFileName and becomes "a b".
TEST(MarkdownFile, PlanExportPaths) {
  const Json groups = Json::parse(R"([
    {"id":"g1","name":"Notes","parentId":null},
    {"id":"g2","name":"notes","parentId":null},
    {"id":"g3","name":"Sub","parentId":"g1"},
    {"id":"g4","name":"Sub","parentId":"g2"},
    {"id":"g5","name":"Orphan","parentId":"missing"},
    {"id":"g6","name":"Loop","parentId":"g7"},
    {"id":"g7","name":"Back","parentId":"g6"},
    {"id":"g8","name":"a/b","parentId":"g3"}
  ])");
  // p2 and p3 collide ignoring case, so one of them gets "-2". p7's group does not exist, so it
  // lands at the root like the ungrouped p4.
  const Json pages = Json::parse(R"([
    {"id":"p1","title":"Beta","groupId":"g1"},
    {"id":"p2","title":"alpha","groupId":"g1"},
    {"id":"p3","title":"Alpha","groupId":"g1"},
    {"id":"p4","title":"根","groupId":null},
    {"id":"p5","title":"x","groupId":"g5"},
    {"id":"p6","title":"In sub","groupId":"g4"},
    {"id":"p7","title":"Lost","groupId":"nope"},
    {"id":"p8","title":"Deep","groupId":"g8"},
    {"id":"p9","title":"Cycle","groupId":"g6"}
  ])");
  std::vector<std::pair<std::string, std::string>> got;
  // pageIndex indexes into the pages array, so each plan entry is mapped back to its page id for
  // comparison.
  for (const auto& p : planMarkdownExportPaths(pages, groups)) got.emplace_back(pages[p.pageIndex]["id"], p.path);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"p4", "根.md"}, {"p2", "Notes/alpha.md"}, {"p3", "Notes/Alpha-2.md"}, {"p1", "Notes/Beta.md"},
      {"p9", "Back/Loop/Cycle.md"}, {"p8", "Notes/Sub/a b/Deep.md"}, {"p6", "notes-2/Sub/In sub.md"},
      {"p7", "Lost.md"}, {"p5", "Orphan/x.md"},
  };
  // The comparison covers order as well as paths, so the plan's ordering is part of what this test
  // pins down.
  EXPECT_EQ(got, expected);
  // Null page and group inputs give an empty plan rather than failing.
  EXPECT_TRUE(planMarkdownExportPaths(Json(), Json()).empty());
}

}  // namespace
}  // namespace tessaron::content
