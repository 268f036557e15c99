#include "app/text/lower_case.h"

#include <gtest/gtest.h>

#include "app/text/unicode_tables.h"
#include "app/text/utf8.h"

namespace tessaron::text {
namespace {

TEST(LowerCase, LowerCaseKeepsCodePointCount) {
  struct Case {
    const char* text;
    const char* lower;
  };
  const Case cases[] = {
      {"ABC xyz", "abc xyz"},
      {"ÀÉÎ", "àéî"},
      {"ΑΒΓ", "αβγ"},
      {"Ⱥ", "ⱥ"},  // 2 bytes upper, 3 bytes lower
      {"\xC4\xB0", "i"},
      {"ĀāĂ", "āāă"},
      {"学习", "学习"},
      {"\xFFx", "\xEF\xBF\xBDx"},
  };
  for (const Case& c : cases) {
    const std::string lower = toLowerSimple(c.text);
    EXPECT_EQ(lower, c.lower) << c.text;
    EXPECT_EQ(codePointCount(lower), codePointCount(sanitizeUtf8(c.text))) << c.text;
  }
}

// simpleLower skips the table for ASCII and for a block without capitals; both
// short cuts must give what the table gives, for every code point.
TEST(LowerCase, SimpleLowerAgreesWithTheTablesEverywhere) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_EQ(simpleLower(c), ucd::simpleLowerMapping(c)) << std::hex << static_cast<unsigned>(c);
  }
  const std::pair<char32_t, char32_t> known[] = {
      {U'A', U'a'},       {U'a', U'a'},         {0x00DE, 0x00FE},   {0x0130, U'i'},     {0x0178, 0x00FF},
      {0x01C5, 0x01C6},   {0x212A, U'k'},       {0xA7C0, 0xA7C1},   {0xFF21, 0xFF41},   {0x10400, 0x10428},
      {0x1E921, 0x1E943}, {0x5B66, 0x5B66},     {0x00DF, 0x00DF},
  };
  for (const auto& [upper, lower] : known) EXPECT_EQ(simpleLower(upper), lower) << std::hex << static_cast<unsigned>(upper);
}

TEST(LowerCase, FullAndIcuLowerCasing) {
  struct Case {
    std::u32string text;
    std::u32string full;
    std::u32string icu;
  };
  const Case cases[] = {
      {U"ΣΊΣΥΦΟΣ", U"σίσυφος", U"σίσυφος"},
      {U"AΣ", U"aς", U"aς"},
      {U"AΣB", U"aσb", U"aσb"},
      {U"Σ", U"σ", U"σ"},
      {U"1Σ", U"1σ", U"1σ"},
      {U"中Σ", U"中ς", U"中σ"},  // a letter, but not a cased one
      {U"\u0130", U"i\u0307", U"i\u0307"},
      {U"\U00010400", U"\U00010428", U"\U00010428"},
      {U"ÀB学", U"àb学", U"àb学"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toLowerFull(c.text), c.full) << encodeUtf8(c.text);
    EXPECT_EQ(toLowerIcu(encodeUtf8(c.text)), encodeUtf8(c.icu)) << encodeUtf8(c.text);
  }
  // Text of caseless blocks skips ICU; it must come out as ICU makes it, in every such
  // block (checked against ICU through a text that is not caseless, "É" + the character).
  for (const auto& [from, to] : {std::pair<char32_t, char32_t>{0x2000, 0x2070}, {0x3000, 0xA640}, {0xFF00, 0xFF21}}) {
    for (char32_t c = from; c < to; ++c) {
      const std::string one = encodeUtf8(std::u32string(1, c));
      ASSERT_EQ("é" + toLowerIcu("A" + one), toLowerIcu("ÉA" + one)) << static_cast<std::uint32_t>(c);
    }
  }
  EXPECT_EQ(toLowerIcu("Rust 所有权：“借用”"), "rust 所有权：“借用”");
  EXPECT_EQ(toLowerIcu("所有权 ＡＢ"), "所有权 ａｂ");  // full-width capitals take the ICU path
  // ICU replaces a cut-off sequence by one U+FFFD; decodeUtf8 gives one per byte.
  EXPECT_EQ(toLowerIcu("\xE4\xB8" "A"), "\xEF\xBF\xBD" "a");
  EXPECT_EQ(toLowerSimple("\xE4\xB8" "A"), "\xEF\xBF\xBD\xEF\xBF\xBD" "a");
}

TEST(LowerCase, AsciiOnlyHelpersLeaveOtherBytesAlone) {
  EXPECT_EQ(asciiLower("ÀBc-Z\xFF"), "Àbc-z\xFF");
  EXPECT_TRUE(endsWithIgnoreAsciiCase("Report.PDF", ".pdf"));
  EXPECT_FALSE(endsWithIgnoreAsciiCase("pdf", ".pdf"));
  EXPECT_FALSE(endsWithIgnoreAsciiCase("a.pdfx", ".pdf"));
}

}  // namespace
}  // namespace tessaron::text
