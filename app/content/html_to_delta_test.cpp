/*
 * Tests for htmlToDelta, the sanitising round trip and the unsafe-markup checker. Each table case
 * compares the whole Json document, so an extra, merged or split op fails just as wrong text does.
 * The library-root test covers the one option. The sanitiser tests need both renderDelta and
 * findUnsafeHtml: output is checked once for problems and banned tags, then read and rendered
 * again. The last test feeds very deep nesting and checks only that content survives.
 */
#include "app/content/html_to_delta.h"

#include <gtest/gtest.h>

#include "app/content/html_safety.h"
#include "app/content/render_delta.h"

namespace tessaron::content {
namespace {

// Wraps a bare JSON array in the {"ops": [...]} shape that htmlToDelta returns, so expectations
// can be written as arrays; "[]" gives the empty document promised for blank input.
Json ops(const char* json) { return Json{{"ops", Json::parse(json)}}; }

// One table row: name is printed on failure, html is the input, and expectedOps is the bare array
// passed to ops.
struct Case {
  const char* name;
  const char* html;
  const char* expectedOps;
};

// The expectations show how runs are split. A block format (header, list, blockquote, code-block)
// sits on a text op that carries its own trailing newline. Paragraphs, divs, table rows and h4 end
// with a separate "\n" op, and every embed is followed by one. For example, "<p>a <b>b</b></p>"
// gives three ops: "a ", bold "b", then "\n".
TEST(HtmlToDelta, ElementRules) {
  // Rows run from element rules to links, embeds, cards, media-folder checks and line separation.
  // Every row that drops all content expects "[]", not a lone newline, because an empty result
  // carries no final "\n".
  const Case cases[] = {
      {"blank", "  \n ", "[]"},
      {"only html and body tags", "<HTML lang=en><Body class=x>  </body></html>", "[]"},
      {"plain text gets a final newline", "text", R"([{"insert":"text\n"}])"},
      {"h2 with a bold word is bold as a whole", "<h2>A <b>b</b></h2>",
       R"([{"insert":"A b\n","attributes":{"header":2,"bold":true}}])"},
      {"heading link is flattened", R"(<h3><a href="https://x.example/">T</a></h3>)",
       R"([{"insert":"T\n","attributes":{"header":3,"link":"https://x.example/"}}])"},
      {"heading images follow the heading", R"(<h1>T<img src="https://i.example/a.png"></h1>)",
       R"([{"insert":"T\n","attributes":{"header":1}},{"insert":{"image":"https://i.example/a.png"}},{"insert":"\n"}])"},
      {"regression: item images stay out of the next item", R"(<ul><li>a<img src="https://i.example/a.png"></li><li>b</li></ul>)",
       R"([{"insert":"a\n","attributes":{"list":"bullet"}},{"insert":{"image":"https://i.example/a.png"}},{"insert":"\n"},)"
       R"({"insert":"b\n","attributes":{"list":"bullet"}}])"},
      {"h4 is a paragraph", "<h4>x</h4>", R"([{"insert":"x"},{"insert":"\n"}])"},
      {"paragraph keeps inline runs", "<p>a <b>b</b></p>",
       R"([{"insert":"a "},{"insert":"b","attributes":{"bold":true}},{"insert":"\n"}])"},
      {"paragraph resets inherited formats", "<b><p>x</p></b>", R"([{"insert":"x"},{"insert":"\n"}])"},
      {"empty paragraph is an empty line", "<p></p>", R"([{"insert":"\n"}])"},
      {"nested list is flattened", "<ul><li>one<ul><li>two</li></ul></li><li>three</li></ul>",
       R"([{"insert":"one\n","attributes":{"list":"bullet"}},{"insert":"two\n","attributes":{"list":"bullet"}},)"
       R"({"insert":"three\n","attributes":{"list":"bullet"}}])"},
      {"ordered item with nested bullet list", "<ol><li><i>a</i><ul><li>b</li></ul></li></ol>",
       R"([{"insert":"a\n","attributes":{"list":"ordered","italic":true}},{"insert":"b\n","attributes":{"list":"bullet"}}])"},
      {"quote paragraphs", "<blockquote><p>q1</p><p><i>q2</i></p></blockquote>",
       R"([{"insert":"q1\n","attributes":{"blockquote":true}},{"insert":"q2\n","attributes":{"blockquote":true,"italic":true}}])"},
      {"quote without paragraphs", "<blockquote>q</blockquote>", R"([{"insert":"q\n","attributes":{"blockquote":true}}])"},
      {"pre drops trailing newlines", "<pre>x &lt;y&gt;\n\n</pre>",
       R"([{"insert":"x <y>\n","attributes":{"code-block":true}}])"},
      {"code-block element", "<code-block>a\nb</code-block>", R"([{"insert":"a\nb\n","attributes":{"code-block":true}}])"},
      {"inline formats nest", "<u><s><code>c</code></s></u>",
       R"([{"insert":"c\n","attributes":{"underline":true,"strike":true,"code":true}}])"},
      {"br is a newline", "a<br>b", R"([{"insert":"a"},{"insert":"\n"},{"insert":"b\n"}])"},
      {"table cells", "<table><tr><td>a</td><th>b</th></tr></table>",
       R"([{"insert":"a"},{"insert":" "},{"insert":"b"},{"insert":" "},{"insert":"\n"}])"},
      {"divs end lines", "<div>a</div><section><b>b</b></section>",
       R"([{"insert":"a"},{"insert":"\n"},{"insert":"b","attributes":{"bold":true}},{"insert":"\n"}])"},
      {"relative link becomes a placeholder link", R"(<a href="/p">x</a>)",
       R"([{"insert":"x\n","attributes":{"link":"https://relative.tessaron.invalid/p"}}])"},
      {"script link is dropped, text kept", R"x(<a href="javascript:alert(1)">x</a>)x", R"([{"insert":"x\n"}])"},
      {"iframe becomes a video link", R"(<iframe src="https://v.example/e"></iframe>)",
       R"([{"insert":{"video":"https://v.example/e"}},{"insert":"\n"}])"},
      {"image with size attributes", R"(<img src="https://i.example/a.png" width="10" height="20px">)",
       R"([{"insert":{"image":"https://i.example/a.png"},"attributes":{"width":"10","height":"20px"}},{"insert":"\n"}])"},
      {"image without src", "<img>", "[]"},
      {"pdf card", R"(<div class="x ts-pdf-card" data-pdf-path="media/0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.pdf" data-pdf-pages="3" data-pdf-bytes="abc")"
                   R"( data-pdf-scannable="true" data-pdf-truncated="yes" data-name="Doc"><b>ignored</b></div>)",
       R"([{"insert":{"pdf":{"path":"media/0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.pdf","pdfPages":3,"pdfScannable":true,"pdfTruncated":false,"name":"Doc"}}},)"
       R"({"insert":"\n"}])"},
      {"pdf card with a wrong suffix is an ordinary div",
       R"(<div class="ts-pdf-card" data-pdf-path="media/a.txt"><span>name</span></div>)",
       R"([{"insert":"name"},{"insert":"\n"}])"},
      {"video card", R"(<div class="ts-video-card" data-video-path="media/0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.mov" data-video-bytes="0" data-video-duration="75"></div>)",
       R"([{"insert":{"localVideo":{"path":"media/0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.mov","videoDurationSec":75}}},{"insert":"\n"}])"},
      // Bodies are outside input: a card or image must name a file of the media folder.
      {"cards pointing outside the media folder are dropped",
       R"(<div class="ts-pdf-card" data-pdf-path="javascript:alert(1)//x.pdf">a</div>)"
       R"(<div class="ts-pdf-card" data-pdf-path="/etc/secret.pdf">b</div>)"
       R"(<div class="ts-video-card" data-video-path="media/../../x.mp4">c</div>)"
       R"(<div class="ts-video-card" data-video-path="https://v.example/x.webm">d</div>)"
       R"(<div class="ts-attachment-invalid">附件路径无效</div>)",
       "[]"},
      {"an image climbing out of the media folder is dropped",
       R"(<img src="media/../../../../etc/passwd"><img src="media/x.png">)", "[]"},
      // Found by fuzzing: an image in the older PDF form outside the media folder came back
      // as an inert card, which reads back as nothing.
      {"regression: an image ending .pdf must name a file of the media folder", R"(<img src="f.ilt;x.pdf">)", "[]"},
      {"inline text before a list stays its own line", R"(<a href="https://x.example/">t</a>u<ol><li>n</li></ol>)",
       R"([{"insert":"t","attributes":{"link":"https://x.example/"}},{"insert":"u"},{"insert":"\n"},)"
       R"({"insert":"n\n","attributes":{"list":"ordered"}}])"},
      {"an image before a heading stays its own line", R"(<img src="https://i.example/a.png"><h2>T</h2>)",
       R"([{"insert":{"image":"https://i.example/a.png"}},{"insert":"\n"},{"insert":"T\n","attributes":{"header":2}}])"},
      {"text before code stays its own line", "x<pre>c</pre>",
       R"([{"insert":"x"},{"insert":"\n"},{"insert":"c\n","attributes":{"code-block":true}}])"},
      {"scripts and styles leave nothing", "<script>alert(1)</script><style>p{}</style>", "[]"},
  };
  // The message prints the case name and the actual dump so the differing op is visible. Calling
  // htmlToDelta twice relies on it being pure.
  for (const auto& c : cases) {
    EXPECT_EQ(htmlToDelta(c.html), ops(c.expectedOps)) << c.name << "\n" << htmlToDelta(c.html).dump();
  }
}

TEST(HtmlToDelta, LibraryImagePathsBecomeRelative) {
  const Json doc = htmlToDelta(R"(<p><img src="file:///home/u/lib/media/0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.png"><img src="file:///other/x.png"></p>)",
                               HtmlToDeltaOptions{"/home/u/lib"});
  // Both images keep the exact src form they end with, so a change to prefix matching shows up as
  // a mismatch here.
  EXPECT_EQ(doc, ops(R"([{"insert":{"image":"media/0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.png"}},{"insert":{"image":"file:///other/x.png"}},{"insert":"\n"}])"));
}

// renderDelta(htmlToDelta(x)) is the sanitiser: whatever goes in, only the fixed
// vocabulary comes out, and a second round changes nothing.
TEST(HtmlSanitiser, HostileInputsComeOutInert) {
  // The inputs cover scripts and styles, event-handler attributes, and link and image schemes
  // disguised by entities, whitespace, case or control characters. They also cover SVG and MathML
  // content, unbalanced and unclosed tags, raw-text elements, card attributes that carry markup,
  // and bytes that are not valid UTF-8.
  const char* hostile[] = {
      "<script>alert(1)</script>x",
      "<SCRIPT SRC=//evil.example/x.js></SCRIPT>",
      "<style>@import 'x';</style><p style=\"background:url(javascript:alert(1))\">x</p>",
      "<img src=x onerror=alert(1)>",
      "<img src=\"javascript:alert(1)\"><img src=\" jav\tascript:alert(1)\"><img src=\"data:text/html,<script>\">",
      "<a href=\"javascript:alert(1)\">a</a>",
      "<a href=\"&#106;&#97;vascript:alert(1)\">a</a>",
      "<a href=\"&#x6A;avascript&#x3A;alert(1)\">a</a>",
      "<a href=\"jav&#x09;ascript:alert(1)\">a</a>",
      "<a href=\" \n java\nscript:alert(1)\">a</a>",
      "<a href=\"JaVaScRiPt:alert(1)\">a</a>",
      "<a href=\"java&#0;script:alert(1)\">a</a>",
      "<a href=\"vbscript:msgbox(1)\">a</a>",
      "<a href=\"data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==\">a</a>",
      "<a href=\"wikilink://../../etc/passwd\">a</a>",
      "<svg onload=alert(1)><script>alert(1)</script><a xlink:href=\"javascript:alert(1)\"><text>t</text></a></svg>",
      "<svg><style><img src=x onerror=alert(1)></style></svg>",
      "<math><mtext><table><mglyph><style><img src=x onerror=alert(1)>",
      "<math href=\"javascript:alert(1)\">m</math>",
      "<iframe srcdoc=\"<script>alert(1)</script>\"></iframe>",
      "<iframe src=\"javascript:alert(1)\"></iframe><video src=\"vbscript:x\"></video>",
      "<base href=\"javascript:alert(1)//\"><a href=\"/x\">x</a>",
      "<meta http-equiv=\"refresh\" content=\"0;url=javascript:alert(1)\">",
      "<!-- <script>alert(1)</script> --><![CDATA[<script>alert(1)</script>]]>",
      "<div><p><b><i>unclosed <a href=\"https://ok.example/\">link<table><td>cell",
      "</p></div></b><b><i></b></i><p><p><li>x<li>y</ul></ol>",
      "<object data=\"javascript:alert(1)\"></object><embed src=\"x.swf\"><form action=\"javascript:alert(1)\">"
      "<input onfocus=alert(1) autofocus><button formaction=javascript:alert(1)>b</button></form>",
      "<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\"></noscript>",
      "<h2 onclick=\"alert(1)\" style=\"x\" id=\"evil\">Title</h2>",
      "<div class=\"ts-pdf-card\" data-pdf-path='\"><script>alert(1)</script>.pdf' "
      "data-name='\"><img src=x onerror=alert(1)>' onclick=\"x\"></div>",
      "<div class=\"ts-video-card\" data-video-path='x\" onerror=\"alert(1).mp4' data-name='<svg onload=x>'></div>",
      "<a href=\"https://ok.example/\" onclick=\"x\" style=\"y\" target=\"_self\" rel=\"opener\">ok</a>",
      "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>",
      "<template><script>alert(1)</script></template><select><option><img src=x onerror=1></select>",
      "<a href=\"data:image/png;base64,AAAA\">x</a><img src=\"data:image/svg+xml,<svg onload=alert(1)>\">",
      "<xmp><script>alert(1)</script></xmp><plaintext><img src=x onerror=1>",
      "<p>a&#13;b</p><pre>\n\nx\n</pre><li>\n\nitem\n\n</li><h2>\n\nx\n\n y</h2>",
      "<a href=\"http://exa mple.com/&quot;onmouseover=alert(1)\">q</a>",
      "<img src=\"media/a.png\" width='1\" onload=\"alert(1)' height=\"<script>\">",
      // Found by fuzzing: a stray item's partly linked text used to join the next list's first line.
      "<ul><l\x08><li>two</li></ul></li><li><a href=\"/x\">three</a>\xff\xff</li></ul><ol><li>n</li></ol>",
      // Likewise: a control character written as a reference came back as U+FFFD.
      "<\x01\x00a href=\"&#1svg><math><mtext>x&#128;&#x85;&#xFDD0;<b title=\"&#2;\">y</b>",
      "<h2>a&#11;b&#1;c</h2><div class=\"ts-pdf-card\" data-pdf-path=\"a.pdf\" data-name=\"n&#1;\"></div>",
  };
  // For each input, the first rendering must produce no findUnsafeHtml problems and contain no
  // banned tag opener. Reading that rendering back and rendering it again must then give the same
  // string.
  for (const char* x : hostile) {
    const std::string once = renderDelta(htmlToDelta(x));
    const auto problems = findUnsafeHtml(once);
    // Only the first reported problem is printed, which is enough to locate the offending markup
    // in the dump shown beside it.
    EXPECT_TRUE(problems.empty()) << x << "\n=> " << once << "\nfirst problem: " << (problems.empty() ? "" : problems[0]);
    // Text is escaped, so a raw "<" can only start one of the renderer's own tags.
    for (const char* banned : {"<script", "<iframe", "<object", "<embed", "<svg", "<form", "<style", "<math",
                               "<base", "<meta", "<input", "<button", "<template"}) {
      EXPECT_EQ(once.find(banned), std::string::npos) << x << "\n=> " << once;
    }
    // The second pass reads the renderer's own HTML. If htmlToDelta read it differently, for
    // example by dropping a card or joining two lines, the two strings would differ.
    const std::string twice = renderDelta(htmlToDelta(once));
    EXPECT_EQ(twice, once) << "not stable for: " << x;
  }
}

// Keeps the sanitiser test from passing vacuously. findUnsafeHtml must flag every listed input,
// including inline style, comments, a target other than _blank and an unknown class. It must flag
// nothing in the renderer-style snippet that uses target="_blank", rel="noopener noreferrer" and a
// heading id.
TEST(HtmlSanitiser, CheckerFlagsWhatItMust) {
  const char* unsafe[] = {
      "<script>x</script>", "<p onclick=\"x\">a</p>", "<a href=\"javascript:x\">a</a>", "<p style=\"x\">a</p>",
      "<svg></svg>",        "<iframe></iframe>",     "<a href=\"data:text/html,x\">a</a>", "<img src=\"vbscript:x\">",
      "<!-- c -->",         "<a target=\"_self\" href=\"https://x/\">a</a>", "<span class=\"evil\">a</span>",
  };
  // A non-empty problem list counts as flagged. The message names whichever input was not flagged.
  for (const char* html : unsafe) EXPECT_FALSE(findUnsafeHtml(html).empty()) << html;
  EXPECT_TRUE(findUnsafeHtml("<p><strong>a</strong> <a href=\"https://x.example/\" target=\"_blank\" "
                             "rel=\"noopener noreferrer\">b</a></p><h2 id=\"ts-h-b\">b</h2>")
                  .empty());
}

// 100000 pairs of unclosed div and b put the text inside 200000 open elements, and 5000 nested
// lists follow the same idea. The test checks only that the call returns and that content is kept,
// not the exact ops.
TEST(HtmlToDelta, DeepNestingDoesNotExhaustTheStack) {
  std::string html;
  for (int i = 0; i < 100000; ++i) html += "<div><b>";
  html += "deep";
  const Json doc = htmlToDelta(html);
  // Searching the dump for "deep", rather than comparing a fixed op list, keeps the test
  // independent of how formats that deep end up attributed.
  EXPECT_NE(doc.dump().find("deep"), std::string::npos);
  std::string lists;
  for (int i = 0; i < 5000; ++i) lists += "<ul><li>x";
  // A non-empty ops array is enough to show that the nested items were not all lost.
  EXPECT_FALSE(htmlToDelta(lists)["ops"].empty());
}

}  // namespace
}  // namespace tessaron::content
