/*
 * Pins renderDelta output for a table of ops arrays, along with host URL conversion, the PDF and
 * video card HTML, and deltaToLlmHtml's appended PDF texts.
 */
#include "app/content/render_delta.h"

#include <gtest/gtest.h>

#include "app/content/embed_cards.h"

namespace tessaron::content {
namespace {

// Wraps a JSON array literal into a document of the form {"ops": [...]}.
Json ops(const char* json) { return Json{{"ops", Json::parse(json)}}; }

struct Case {
  const char* name;
  const char* ops;
  const char* html;
};

TEST(RenderDelta, Blocks) {
  // Each case gives an ops array and its exact expected HTML, so any change in tag order,
  // attribute order or whitespace shows up as a failure.
  const Case cases[] = {
      {"empty ops", "[]", ""},
      {"one empty line", R"([{"insert":"\n"}])", ""},
      {"escaping touches only & < >", R"([{"insert":"<b>\"x\" & 'y'\n"}])", "<p>&lt;b&gt;\"x\" &amp; 'y'</p>"},
      {"characters a reader would not take back show as U+FFFD",
       R"([{"insert":"a\u0000b\u0001c\u007fd\u0085e\ufdd0f\uffffg\th\n"}])",
       "<p>a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD" "d\xEF\xBF\xBD" "e\xEF\xBF\xBD" "f\xEF\xBF\xBD" "g\th</p>"},
      {"heading, editor form", R"([{"insert":"Hello "},{"insert":"World","attributes":{"bold":true}},{"insert":"\n","attributes":{"header":2}}])",
       R"(<h2 id="ts-h-hello world">Hello World</h2>)"},
      {"heading, converter form", R"([{"insert":"Hello World\n","attributes":{"header":2,"bold":true}}])",
       R"(<h2 id="ts-h-hello world">Hello World</h2>)"},
      {"duplicate heading ids", R"([{"insert":"A\nA\n","attributes":{"header":1}},{"insert":" a \n","attributes":{"header":3}}])",
       R"(<h1 id="ts-h-a">A</h1><h1 id="ts-h-a-2">A</h1><h3 id="ts-h-a-3"> a </h3>)"},
      {"a base already taken by an earlier id", R"([{"insert":"A-2\nA\nA\n","attributes":{"header":2}}])",
       R"(<h2 id="ts-h-a-2">A-2</h2><h2 id="ts-h-a">A</h2><h2 id="ts-h-a-3">A</h2>)"},
      {"blank heading has no id", R"([{"insert":"  \n","attributes":{"header":1}}])", "<h1>  </h1>"},
      {"header 4 is a paragraph", R"([{"insert":"x\n","attributes":{"header":4}}])", "<p>x</p>"},
      {"heading images go first", R"([{"insert":"T"},{"insert":{"image":"https://i.example/a.png"}},{"insert":"\n","attributes":{"header":1}}])",
       R"(<p><img src="https://i.example/a.png" alt=""></p><h1 id="ts-h-t">T</h1>)"},
      {"inline wrapping order", R"([{"insert":"x","attributes":{"bold":true,"italic":true,"underline":true,"strike":true,"code":true}},{"insert":"\n"}])",
       "<p><code><s><u><em><strong>x</strong></em></u></s></code></p>"},
      {"link kinds",
       R"([{"insert":"w","attributes":{"link":"wikilink://page"}},{"insert":"h","attributes":{"link":"anchor://T"}},)"
       R"x({"insert":"e","attributes":{"link":"https://e.example/"}},{"insert":"j","attributes":{"link":"javascript:alert(1)"}},{"insert":"\n"}])x",
       R"(<p><a href="wikilink://page" class="ts-wikilink">w</a><a href="anchor://T" class="ts-anchor">h</a>)"
       R"(<a href="https://e.example/" target="_blank" rel="noopener noreferrer">e</a>j</p>)"},
      {"lists switch kind and keep empty items",
       R"([{"insert":"a\n","attributes":{"list":"ordered"}},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"b\n","attributes":{"list":"bullet"}},{"insert":"after\n"}])",
       "<ol><li>a</li><li></li></ol><ul><li>b</li></ul><p>after</p>"},
      {"quote then list", R"([{"insert":"q\n","attributes":{"blockquote":true}},{"insert":"r\n","attributes":{"blockquote":true}},{"insert":"i\n","attributes":{"list":"bullet"}}])",
       "<blockquote><p>q</p><p>r</p></blockquote><ul><li>i</li></ul>"},
      {"code block lines", R"([{"insert":"a <b>\n","attributes":{"code-block":true}},{"insert":"c"},{"insert":"\n","attributes":{"code-block":true}}])",
       "<pre>a &lt;b&gt;\nc\n</pre>"},
      {"code block starting with an empty line keeps it", R"([{"insert":"\nx\n","attributes":{"code-block":true}}])",
       "<pre>\n\nx\n</pre>"},
      {"empty lines between paragraphs vanish", R"([{"insert":"a\n\n\nb\n"}])", "<p>a</p><p>b</p>"},
      {"unterminated last line", R"([{"insert":"tail"}])", "<p>tail</p>"},
      {"text with an image marks it inline", R"([{"insert":"see "},{"insert":{"image":"media/ab.png"},"attributes":{"width":"20px"}},{"insert":"\n"}])",
       R"(<p>see <img src="file:///lib/media/ab.png" alt="ab.png" class="ts-inline-img" width="20px"></p>)"},
      {"image alone stays a block image", R"([{"insert":{"image":"media/ab.png"}},{"insert":"\n"}])",
       R"(<p><img src="file:///lib/media/ab.png" alt=""></p>)"},
      {"whitespace is not visible text", R"([{"insert":" "},{"insert":{"image":"media/ab.png"}},{"insert":"\n"}])",
       R"(<p> <img src="file:///lib/media/ab.png" alt=""></p>)"},
      {"script image values are dropped", R"x([{"insert":{"image":"javascript:alert(1)"}},{"insert":"x\n"}])x", "<p>x</p>"},
      {"video embeds", R"([{"insert":{"video":"https://v.example/1"}},{"insert":{"video":"javascript:x"}},{"insert":"\n"}])",
       R"(<p><a href="https://v.example/1" target="_blank" rel="noopener noreferrer">https://v.example/1</a>javascript:x</p>)"},
      {"old pdf form interrupts the line",
       R"([{"insert":"before","attributes":{"list":"bullet"}},{"insert":{"image":"media/0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.pdf"}},{"insert":"\n"}])",
       R"(<p>before</p><div class="ts-pdf-card" data-pdf-path="media/0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.pdf" data-pdf-bytes="0" data-pdf-pages="0" data-pdf-scannable="false" data-pdf-truncated="false">)"
       R"(<div class="ts-pdf-name">01234567…pdf<span class="ts-pdf-badge">扫描件 · 搜不到文字</span></div><div class="ts-pdf-meta">扫描件 · 搜不到文字</div>)"
       R"(<div class="ts-pdf-hint">点击内嵌预览,或用系统阅读器打开</div></div>)"},
      {"cards whose path leaves the media folder are inert",
       R"x([{"insert":{"pdf":{"path":"javascript:alert(1)//x.pdf"}}},{"insert":{"localVideo":{"path":"media/../x.mp4","name":"<b>v</b>"}}},{"insert":"\n"}])x",
       R"(<div class="ts-attachment-invalid"><span class="ts-attachment-kind">PDF</span><span class="ts-attachment-message">附件路径无效</span>)"
       R"(<span class="ts-attachment-name">x.pdf</span></div><div class="ts-attachment-invalid"><span class="ts-attachment-kind">视频</span>)"
       R"(<span class="ts-attachment-message">附件路径无效</span><span class="ts-attachment-name">&lt;b&gt;v&lt;/b&gt;</span></div>)"},
      {"pdf with a wrong suffix has no card", R"([{"insert":{"pdf":{"path":"media/x.txt","pdfText":"t"}}},{"insert":"\n"}])", ""},
      {"video with a wrong suffix has no card", R"([{"insert":{"localVideo":{"path":"media/x.avi"}}},{"insert":"\n"}])", ""},
      {"malformed operations are skipped", R"([1,{"insert":5},{"attributes":{}},{"insert":"ok\n","attributes":[]}])", "<p>ok</p>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(renderDelta(ops(c.ops), RenderOptions{"/lib", {}}), c.html) << c.name;
  }
  // A null document and a non-array "ops" both render to the empty string.
  EXPECT_EQ(renderDelta(Json()), "");
  EXPECT_EQ(renderDelta(Json{{"ops", "nope"}}), "");
}

TEST(RenderDelta, HostUrlConversionForLibraryImages) {
  // The converter receives the absolute library path "/lib/media/a.png", and its return value
  // becomes the src unchanged.
  RenderOptions options{"/lib", [](const std::string& path) { return "tessaron://local" + path; }};
  EXPECT_EQ(renderDelta(ops(R"([{"insert":{"image":"media/a.png"}},{"insert":"\n"}])"), options),
            R"(<p><img src="tessaron://local/lib/media/a.png" alt=""></p>)");
}

TEST(EmbedCards, PdfAndVideo) {
  PdfEmbed pdf;
  pdf.path = "media/0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.pdf";
  pdf.pdfPages = 3;
  pdf.pdfBytes = 2048;
  pdf.pdfScannable = true;
  pdf.pdfTruncated = true;
  pdf.name = "Q3 \"report\"";
  // The name is escaped as &quot; inside data-name but shown with raw quotes in the text, because
  // text escaping touches only &, < and >.
  EXPECT_EQ(pdfEmbedCardHtml(pdf),
            R"(<div class="ts-pdf-card" data-pdf-path="media/0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.pdf" data-pdf-bytes="2048" data-pdf-pages="3" )"
            R"(data-pdf-scannable="true" data-pdf-truncated="true" data-name="Q3 &quot;report&quot;">)"
            R"(<div class="ts-pdf-name">Q3 "report"<span class="ts-pdf-badge">仅收录前 30000 字符</span></div>)"
            R"(<div class="ts-pdf-meta">3 页 · 2.0 KB · 可搜索</div><div class="ts-pdf-hint">点击内嵌预览,或用系统阅读器打开</div></div>)");
  // A default PdfEmbed, with no path, produces no card at all.
  EXPECT_EQ(pdfEmbedCardHtml(PdfEmbed{}), "");

  VideoEmbed video;
  video.path = "media/0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.mp4";
  // With no name, the card shows the first eight characters of the file name, an ellipsis and the
  // extension.
  EXPECT_EQ(videoEmbedCardHtml(video),
            R"(<div class="ts-video-card" data-video-path="media/0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.mp4" data-video-bytes="0" data-video-duration="0">)"
            R"(<div class="ts-video-name">01234567…mp4</div><div class="ts-video-meta">本地视频</div>)"
            R"(<div class="ts-video-hint">点击播放,或用系统应用打开</div></div>)");
  video.videoBytes = 1048576;
  video.videoDurationSec = 75;
  // 1048576 bytes is shown as 1.0 MB, and 75 seconds is split into 1 and 15.
  EXPECT_NE(videoEmbedCardHtml(video).find(R"(<div class="ts-video-meta">1 分 15 秒 · 1.0 MB</div>)"), std::string::npos);
}

TEST(DeltaToLlmHtml, AppendsNumberedPdfTexts) {
  const Json doc = ops(R"([{"insert":"Intro\n"},{"insert":{"pdf":{"path":"a.pdf","pdfText":"  first <text>  "}}},{"insert":"\n"},)"
                       R"({"insert":{"pdf":{"path":"b.pdf","pdfText":"   "}}},{"insert":{"pdf":{"path":"c.pdf","pdfText":"second"}}}])");
  const std::string html = deltaToLlmHtml(doc);
  const std::string expectedTail =
      "\n<p data-llm-pdf=\"1\">[附件正文 1]</p>\n<pre>first &lt;text&gt;</pre>"
      "\n<p data-llm-pdf=\"2\">[附件正文 2]</p>\n<pre>second</pre>";
  // Splits the output into the rendered document and the appended tail, and checks that the front
  // part equals renderDelta exactly.
  ASSERT_GE(html.size(), expectedTail.size());
  EXPECT_EQ(html.substr(html.size() - expectedTail.size()), expectedTail);
  EXPECT_EQ(html.substr(0, html.size() - expectedTail.size()), renderDelta(doc));

  // A 9000-character text must come back cut to exactly 8000 characters.
  const Json big = Json{{"ops", Json::array({Json{{"insert", Json{{"pdf", Json{{"path", "x.pdf"}, {"pdfText", std::string(9000, 'x')}}}}}}})}};
  const std::string cut = deltaToLlmHtml(big);
  EXPECT_NE(cut.find("<pre>" + std::string(8000, 'x') + "</pre>"), std::string::npos);
}

}  // namespace
}  // namespace tessaron::content
