/*
 * Checks the text character classes against chosen code points. isLetter and isNumber are tested
 * for Unicode 14.0 category membership, isWhiteSpace for its exact set, and isCjk and
 * isLowerAsciiAlnum at their range bounds. Each test loops over arrays of expected members and
 * non-members.
 */
#include "app/text/char_classes.h"

#include <gtest/gtest.h>

namespace tessaron::text {
namespace {

TEST(CharClasses, LettersAndNumbersOfUnicode14) {
  struct Case {
    char32_t c;
    bool letter;
    bool number;
  };
  const Case cases[] = {
      {U'a', true, false},      {U'Z', true, false},     {U'7', false, true},    {U'-', false, false},
      {U' ', false, false},     {0x00AA, true, false},   {0x00B2, false, true},  // ª, superscript two
      {0x00D7, false, false},   {0x5B66, true, false},   {0x3007, false, true},  // ×, 学, 〇 (Nl)
      {0x0661, false, true},    {0xFF10, false, true},   {0x2160, false, true},  // Arabic-Indic one, full-width 0, Ⅰ
      {0x0300, false, false},   {0x1F600, false, false},                          // combining grave, emoji
      {0x10570, true, false},   {0x20000, true, false},  {0x2A6DF, true, false},  // Vithkuqi, end of CJK Ext. B (both new in 14.0)
      // Assigned only in Unicode 15.0: the tables cover 14.0, so these are neither.
      {0x11F04, false, false},  {0x31350, false, false}, {0x1E4F0, false, false},
  };
  for (const Case& c : cases) {
    // Streaming the code point in hex names the failing case in the test output.
    EXPECT_EQ(isLetter(c.c), c.letter) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(isNumber(c.c), c.number) << std::hex << static_cast<unsigned>(c.c);
  }
}

TEST(CharClasses, WhiteSpaceIsTheScriptsSet) {
  const char32_t space[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0xA0, 0x1680, 0x2000,
                            0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF};
  // Includes U+0085 and U+180E, which the set leaves out, and U+200B just past the U+2000–U+200A
  // range.
  const char32_t notSpace[] = {0x00, 0x08, 0x0E, 0x1F, 0x85, 0x180E, 0x200B, 0x2060, 0xFFFD, U'a', U'-'};
  for (char32_t c : space) EXPECT_TRUE(isWhiteSpace(c)) << std::hex << static_cast<unsigned>(c);
  for (char32_t c : notSpace) EXPECT_FALSE(isWhiteSpace(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(CharClasses, CjkBlocksAndSearchWordCharacters) {
  const char32_t cjk[] = {0x3400, 0x4DBF, 0x4E00, 0x9FFF, 0xF900, 0xFAFF};
  // Each block's neighbours just outside its ends, plus kana, Hangul and a supplementary-plane
  // ideograph, none of which count.
  const char32_t notCjk[] = {0x33FF, 0x4DC0, 0xA000, 0xF8FF, 0xFB00, 0x3042, 0xAC00, 0x20000};
  for (char32_t c : cjk) EXPECT_TRUE(isCjk(c)) << std::hex << static_cast<unsigned>(c);
  for (char32_t c : notCjk) EXPECT_FALSE(isCjk(c)) << std::hex << static_cast<unsigned>(c);
  for (char32_t c : {U'a', U'z', U'0', U'9'}) EXPECT_TRUE(isLowerAsciiAlnum(c)) << static_cast<char>(c);
  // '`' and '{' flank 'a'..'z' in ASCII; upper-case letters, underscore, é and full-width a are
  // rejected too.
  for (char32_t c : {U'A', U'Z', U'_', U'`', U'{', char32_t{0xE9}, char32_t{0xFF41}}) EXPECT_FALSE(isLowerAsciiAlnum(c));
}

}  // namespace
}  // namespace tessaron::text
