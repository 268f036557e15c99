// PDF text: normalisation, the helper's output reader, and extraction through the helper
// process on PDFs from real writers, generated ones and hostile ones.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/media/pdf_attachment.h"
#include "app/media/pdf_helper_protocol.h"
#include "app/media/pdf_text.h"
#include "app/media/test_pdf_writer.h"
#include "app/store/test_support.h"
#include "app/text/utf8.h"

namespace tessaron::media {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes fixture(const std::string& name) {
  std::ifstream in(std::string(TESSARON_FIXTURES_DIR) + "/pdf/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(NormalizeExtractedText, Table) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"a\r\nb\rc", "a\nb\nc"},
      {"a \t\u3000 b   c", "a b c"},
      {"trailing   \nnext\t", "trailing\nnext"},
      {"  lead", "lead"},
      {"x\n \n\n\ny", "x\n\ny"},
      {"x\n\ny", "x\n\ny"},
      {"\n\n  \n", ""},
      {"中文\u3000\u3000句子", "中文 句子"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizeExtractedText(c.in), c.out) << c.in;
}

TEST(PdfHelperReader, DecodesFramesAndRefusesAnythingElse) {
  const std::string stream = encodeHelperFrame('P', "2") + encodeHelperFrame('T', "one\ntwo") + encodeHelperFrame('T', "") +
                             encodeHelperFrame('D', "");
  // Fed byte by byte, as a pipe may deliver it.
  PdfHelperReader reader;
  for (char c : stream) reader.feed(std::string_view(&c, 1));
  EXPECT_TRUE(reader.finished());
  EXPECT_FALSE(reader.broken());
  EXPECT_EQ(reader.pageCount(), 2);
  EXPECT_EQ(reader.pages(), (std::vector<std::string>{"one\ntwo", ""}));

  struct Bad {
    const char* name;
    std::string stream;
  };
  const Bad bad[] = {
      {"text before the page count", encodeHelperFrame('T', "x")},
      {"unknown tag", encodeHelperFrame('Z', "")},
      {"length not a number", "T 1x\nab"},
      {"page count not a number", encodeHelperFrame('P', "-1")},
      {"header without end", "T " + std::string(40, '1')},
      {"frame larger than allowed", "T 99999999\n"},
      {"output after the end", encodeHelperFrame('D', "") + "P 1\n1"},
  };
  for (const auto& b : bad) {
    PdfHelperReader r;
    r.feed(b.stream);
    EXPECT_TRUE(r.broken()) << b.name;
  }
}

TEST(ExtractPdfText, PdfsFromRealWriters) {
  // Text set in an embedded CJK font (cairo); the same file encrypted with a user
  // password (qpdf); a scan (one image, no text layer); a download cut short.
  const auto cjk = extractPdfText(fixture("cjk-embedded-font.pdf"));
  EXPECT_TRUE(cjk.ok);
  EXPECT_EQ(cjk.pageCount, 2);
  EXPECT_TRUE(cjk.hasTextLayer);
  EXPECT_FALSE(cjk.error);
  EXPECT_NE(cjk.text.find("全文搜索支持中文与 English 混排，例如「向量检索」和 search。"), std::string::npos) << cjk.text;
  EXPECT_NE(cjk.text.find("第 2 页 · 扫描件没有文字层，因此无法被搜索到。"), std::string::npos);
  EXPECT_EQ(cjk.text.find("\n\n\n"), std::string::npos);

  const auto encrypted = extractPdfText(fixture("encrypted-aes256.pdf"));
  EXPECT_FALSE(encrypted.ok);
  EXPECT_EQ(encrypted.error, "PDF 已加密,需要密码才能读取文字");

  const auto scanned = extractPdfText(fixture("scanned-image-only.pdf"));
  EXPECT_TRUE(scanned.ok);
  EXPECT_EQ(scanned.pageCount, 1);
  EXPECT_EQ(scanned.text, "");
  EXPECT_FALSE(scanned.hasTextLayer);

  const auto truncated = extractPdfText(fixture("truncated.pdf"));
  EXPECT_FALSE(truncated.ok);
  ASSERT_TRUE(truncated.error);
  EXPECT_TRUE(truncated.error->starts_with("无法打开 PDF")) << *truncated.error;
}

TEST(ExtractPdfText, RefusedInputs) {
  const auto empty = extractPdfText({});
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.error, "文件是空的");
  EXPECT_EQ(empty.pageCount, 0);

  const std::string junk = "%PDF-1.7\nthis is not a document";
  const auto notPdf = extractPdfText(Bytes(junk.begin(), junk.end()));
  EXPECT_FALSE(notPdf.ok);
  EXPECT_TRUE(notPdf.error);
}

TEST(ExtractPdfText, ThousandsOfPagesAndTheBudget) {
  const auto big = testing::textPdf(3000, 3, [](int p, int l) { return "page " + std::to_string(p + 1) + " line " + std::to_string(l); });
  const auto all = extractPdfText(big);
  EXPECT_TRUE(all.ok);
  EXPECT_EQ(all.pageCount, 3000);
  EXPECT_FALSE(all.timedOut);
  EXPECT_NE(all.text.find("page 3000 line 2"), std::string::npos);

  // A budget of 1 ms runs out after the first page or so: what was read is kept.
  const auto cut = extractPdfText(big, 1);
  EXPECT_TRUE(cut.ok);
  EXPECT_TRUE(cut.timedOut);
  EXPECT_EQ(cut.pageCount, 3000);
  EXPECT_EQ(cut.text.find("page 3000"), std::string::npos);
}

TEST(ExtractPdfText, HostileDocumentsEndInAnAnswer) {
  // A page tree 200000 arrays deep: the caller gets an answer (depending on speed the
  // budget runs out while parsing, or the one page is read), never a crash or a hang.
  const auto nested = extractPdfText(testing::deeplyNestedPdf(200000), 2000);
  EXPECT_LE(nested.pageCount, 1);
  EXPECT_EQ(nested.text, "");
  EXPECT_FALSE(nested.hasTextLayer);

  // A page tree that claims a billion pages and contains itself has no pages at all.
  const auto looping = extractPdfText(testing::loopingPageTreePdf(), 2000);
  EXPECT_TRUE(looping.ok);
  EXPECT_EQ(looping.pageCount, 0);
  EXPECT_FALSE(looping.error);
}

TEST(PdfEmbed, TextLimitTruncationAndScans) {
  auto result = [](std::string text, bool ok = true, bool timedOut = false) {
    PdfTextResult r;
    r.ok = ok;
    r.text = std::move(text);
    r.pageCount = 3;
    r.hasTextLayer = !r.text.empty();
    r.timedOut = timedOut;
    return r;
  };
  std::string han30001;
  for (int i = 0; i < 30001; ++i) han30001 += "字";
  const Json cut = buildPdfEmbed("media/x.pdf", 10, result(han30001), Json("a.pdf"));
  EXPECT_EQ(text::codePointCount(cut["pdfText"].get<std::string>()), 30000u);
  EXPECT_TRUE(cut["pdfTruncated"].get<bool>());
  EXPECT_EQ(cut["name"], "a.pdf");

  const Json whole = buildPdfEmbed("media/x.pdf", 10, result(std::string(30000, 'a')), Json());
  EXPECT_EQ(whole["pdfText"].get<std::string>().size(), 30000u);
  EXPECT_FALSE(whole["pdfTruncated"].get<bool>());
  EXPECT_FALSE(whole.contains("name"));

  EXPECT_TRUE(buildPdfEmbed("media/x.pdf", 10, result("short", true, true), Json())["pdfTruncated"].get<bool>());

  const Json scan = buildPdfEmbed("media/x.pdf", 10, result(""), Json());
  EXPECT_EQ(scan, Json({{"path", "media/x.pdf"}, {"pdfPages", 3}, {"pdfBytes", 10}, {"pdfScannable", false}, {"pdfTruncated", false}}));
  // A failed extraction stores no text, whatever it read.
  EXPECT_FALSE(buildPdfEmbed("media/x.pdf", 10, result("partial", false), Json()).contains("pdfText"));
}

TEST(PdfAttachment, StoresThenExtracts) {
  store::testing::StoreFixture f;
  std::vector<std::string> stages;
  const auto a = savePdfAttachment(f.ctx(), fixture("cjk-embedded-font.pdf"),
                                   [&](const std::string& s) { stages.push_back(s); }, Json("季度报告.pdf"));
  EXPECT_EQ(stages, (std::vector<std::string>{"saving", "extracting", "done"}));
  EXPECT_TRUE(a.extractOk);
  EXPECT_TRUE(f.exists(a.path));
  EXPECT_TRUE(a.embed["pdfScannable"].get<bool>());
  EXPECT_NE(a.embed["pdfText"].get<std::string>().find("向量检索"), std::string::npos);

  // A PDF that cannot be read is still attached, without text.
  const auto locked = savePdfAttachment(f.ctx(), fixture("encrypted-aes256.pdf"), {}, Json());
  EXPECT_FALSE(locked.extractOk);
  EXPECT_EQ(locked.extractError, "PDF 已加密,需要密码才能读取文字");
  EXPECT_TRUE(f.exists(locked.path));
  EXPECT_FALSE(locked.embed.contains("pdfText"));

  for (const auto& [bytes, message] : {std::pair<Bytes, std::string>{Bytes(), "文件是空的"},
                                       {Bytes{'h', 'i'}, "不是 PDF 文件(文件开头没有 PDF 标记)"}}) {
    try {
      savePdfAttachment(f.ctx(), bytes, {}, Json());
      ADD_FAILURE() << "accepted: " << message;
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
}

}  // namespace
}  // namespace tessaron::media
