#include "app/text/utf16.h"

#include <gtest/gtest.h>

namespace tessaron::text {
namespace {

TEST(Utf16, PrefixNeverSplitsAnAstralCharacter) {
  struct Case {
    const char* utf8;
    std::size_t units;
    const char* prefix;
  };
  const Case cases[] = {
      {"abc", 2, "ab"},
      {"abc", 0, ""},
      {"abc", 9, "abc"},
      {"学习", 1, "学"},
      {"a😀b", 1, "a"},
      {"a😀b", 2, "a"},  // the pair would need units 2 and 3: dropped whole
      {"a😀b", 3, "a😀"},
      {"😀😀", 3, "😀"},
      {"\xFF" "a", 1, "\xEF\xBF\xBD"},  // a malformed byte is one unit, written as U+FFFD
  };
  for (const Case& c : cases) EXPECT_EQ(utf16Prefix(std::string_view(c.utf8), c.units), c.prefix) << c.utf8 << " " << c.units;
  EXPECT_EQ(utf16Prefix(std::u32string_view(U"a\U0001F600b"), 2), U"a");
}

TEST(Utf16, LengthAndUnitsCountSurrogatePairs) {
  const std::u32string text = U"a\u5B66\U0001F600\U0010FFFF";
  EXPECT_EQ(utf16Length(text), 6u);
  EXPECT_EQ(toUtf16(text), u"a\u5B66\U0001F600\U0010FFFF");
  EXPECT_EQ(toUtf16(text).size(), utf16Length(text));
}

}  // namespace
}  // namespace tessaron::text
