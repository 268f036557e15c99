#include "app/content/text_util.h"

#include <gtest/gtest.h>

namespace tessaron::content::text {
namespace {

TEST(TextUtil, TrimHandlesUnicodeWhitespaceAndBrokenBytes) {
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

}  // namespace
}  // namespace tessaron::content::text
