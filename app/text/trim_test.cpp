#include "app/text/trim.h"

#include <gtest/gtest.h>

#include <random>

#include "app/text/char_classes.h"
#include "app/text/utf8.h"

namespace tessaron::text {
namespace {

TEST(Trim, TrimHandlesUnicodeWhitespaceAndBrokenBytes) {
  struct Case {
    const char* in;
    const char* trimmed;
    const char* trimmedEnd;
  };
  const Case cases[] = {
      {"", "", ""},
      {" \t\n", "", ""},
      {"  a b  ", "a b", "  a b"},
      {"\xE3\x80\x80\xE4\xB8\xAD\xE3\x80\x80", "\xE4\xB8\xAD", "\xE3\x80\x80\xE4\xB8\xAD"},  // ideographic spaces
      {"a\xC2\xA0", "a", "a"},                                                               // no-break space
      {"a\x80 ", "a\x80", "a\x80"},          // a stray continuation byte is content
      {"a\xE3\x80", "a\xE3\x80", "a\xE3\x80"},  // so is a cut-off sequence
      {"\xFF \n", "\xFF", "\xFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim(c.in), c.trimmed) << c.in;
    EXPECT_EQ(trimEnd(c.in), c.trimmedEnd) << c.in;
  }
}

// trimWellFormed must equal trimming the decoded code points and encoding the rest, the
// way records were always trimmed; trim() works on bytes and scans the end backwards, so
// malformed and multi-byte sequences next to white space are where the two could part.
TEST(Trim, TrimWellFormedEqualsTrimmingDecodedText) {
  const std::string pieces[] = {" ", "\xE3\x80\x80", "\xC2\xA0", "\xE2\x80\xA8", "a", "\xE5\xAD\xA6", "\xF0\x9F\x98\x80",
                                "\x80", "\xE3\x80", "\xE3", "\xFF", "\xF0\x9F", "\xEF\xBF\xBD", "\n"};
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    const std::size_t count = rng() % 8;
    for (std::size_t i = 0; i < count; ++i) s += pieces[rng() % std::size(pieces)];
    const std::u32string cps = decodeUtf8(s);
    std::size_t b = 0;
    std::size_t e = cps.size();
    while (b < e && isWhiteSpace(cps[b])) ++b;
    while (e > b && isWhiteSpace(cps[e - 1])) --e;
    const std::string expected = encodeUtf8(std::u32string_view(cps).substr(b, e - b));
    ASSERT_EQ(trimWellFormed(s), expected) << "round " << round;
    ASSERT_EQ(sanitizeUtf8(trim(s)), expected) << "round " << round;
    ASSERT_EQ(isBlank(s), expected.empty()) << "round " << round;
  }
}

TEST(Trim, StripTrailingNewlinesOnlyTouchesLineFeeds) {
  EXPECT_EQ(stripTrailingNewlines("a\n\n"), "a");
  EXPECT_EQ(stripTrailingNewlines("a\r\n"), "a\r");
  EXPECT_EQ(stripTrailingNewlines("\na \n"), "\na ");
  EXPECT_EQ(stripTrailingNewlines("\n\n"), "");
}

}  // namespace
}  // namespace tessaron::text
