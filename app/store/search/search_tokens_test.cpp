/*
 * Table-driven checks of the tokeniser and the snippet builder. Each case pairs an input with the
 * exact tokens expected, or with the exact excerpt and highlight ranges. The cases pin down CJK
 * block edges, case mapping, separators, malformed bytes, window edges and code-point offsets.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/store/search/search_snippet.h"
#include "app/store/search/search_tokens.h"

namespace tessaron::store {
namespace {

using Tokens = std::vector<std::string>;

TEST(SearchTokens, IndexTokensTable) {
  struct Case {
    const char* text;
    Tokens expected;
  };
  // Expected lists are in first-insertion order: a CJK run gives all of its single characters
  // before its pairs, and a word appears where its run ends.
  const Case cases[] = {
      {"深度学习GPU-4", {"深", "度", "学", "习", "深度", "度学", "学习", "gpu", "4"}},
      {"Hello, World hello", {"hello", "world"}},
      {"abc学习def", {"abc", "学", "习", "学习", "def"}},
      {"中 文", {"中", "文"}},  // no pair across a separator
      {"哈哈哈", {"哈", "哈哈"}},  // a set: repeats kept once, first order
      {"café", {"caf"}},        // accented letters separate
      {"かなカナ한국어", {}},    // kana and Hangul are never indexed
      {"\xF0\xA0\x80\x80", {}},  // U+20000 lies outside the indexed CJK blocks
      {"\xE4\xB8\x80\xE9\xBF\xBF\xE3\x90\x80\xE4\xB6\xBF\xEF\xA4\x80\xEF\xAB\xBF",  // block edges
       {"\xE4\xB8\x80", "\xE9\xBF\xBF", "\xE3\x90\x80", "\xE4\xB6\xBF", "\xEF\xA4\x80", "\xEF\xAB\xBF",
        "\xE4\xB8\x80\xE9\xBF\xBF", "\xE9\xBF\xBF\xE3\x90\x80", "\xE3\x90\x80\xE4\xB6\xBF",
        "\xE4\xB6\xBF\xEF\xA4\x80", "\xEF\xA4\x80\xEF\xAB\xBF"}},
      {"\xE3\x8F\xBF\xE4\xB7\x80\xEF\xAC\x80", {}},  // just outside: U+33FF, U+4DC0, U+FB00
      {"ＡＢＣ", {}},           // full-width letters are not word characters
      {"\xE2\x84\xAA" "elvin", {"kelvin"}},  // KELVIN SIGN lower-cases to ASCII k
      {"\xC4\xB0stanbul", {"istanbul"}},     // U+0130 by its simple mapping
      {"a_b.c", {"a", "b", "c"}},
      {"", {}},
      {"\xFF\xFEgpu", {"gpu"}},  // malformed bytes separate like any other character
  };
  for (const Case& c : cases) EXPECT_EQ(indexTokens(c.text), c.expected) << c.text;
}

TEST(SearchTokens, QueryTokensTable) {
  struct Case {
    const char* term;
    Tokens expected;
  };
  // A CJK-only term of two or more characters yields only pairs. A term that mixes CJK with other
  // characters is tokenised like text, so it also yields single characters.
  const Case cases[] = {
      {"学习", {"学习"}},
      {"学", {"学"}},
      {"深度学习", {"深度", "度学", "学习"}},  // pairs only, no single characters
      {"GPU", {"gpu"}},
      {"gpu学习", {"gpu", "学", "习", "学习"}},  // mixed terms go through indexTokens
      {"学-习", {"学", "习"}},
      {"-", {}},
      {"!!!", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(queryTokens(c.term), c.expected) << c.term;
}

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(SearchSnippet, WindowEllipsisAndRanges) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> terms;
    std::string snippet;
    Ranges ranges;
  };
  // In the first-term-missing case, b is at 40, so start is 10 and end is 40+4+30=74: 30 dashes,
  // b, then 33 dashes, because the absent first term's four characters size the window. In the
  // no-term case, end is 0+2+30=32.
  const Case cases[] = {
      {"short text, no cut", "abc", {"b"}, "abc", {{1, 2}}},
      {"hit 100 characters in: both ends cut, ranges shifted by one",
       repeat(".", 100) + "hit" + repeat(".", 100), {"hit"}, "…" + repeat(".", 30) + "hit" + repeat(".", 30) + "…",
       {{31, 34}}},
      {"offsets count code points, not bytes", repeat("啊", 100) + "学习" + repeat("啊", 50), {"学习"},
       "…" + repeat("啊", 30) + "学习" + repeat("啊", 30) + "…", {{31, 33}}},
      {"overlapping occurrences", "aaaa", {"aa"}, "aaaa", {{0, 2}, {1, 3}, {2, 4}}},
      {"ranges of all terms sorted by start", "b a b", {"a", "b"}, "b a b", {{0, 1}, {2, 3}, {4, 5}}},
      {"no term occurs: window from 0", repeat("x", 50), {"zz"}, repeat("x", 32) + "…", {}},
      {"first term missing: window at the next term, sized by the first term",
       repeat("-", 40) + "b" + repeat("-", 40), {"aaaa", "b"}, "…" + repeat("-", 30) + "b" + repeat("-", 33) + "…",
       {{31, 32}}},
      {"text kept as stored, matched lower-cased", "Hello WORLD", {"world"}, "Hello WORLD", {{6, 11}}},
      {"letters whose lower case is longer in bytes", "ȺȺxȺ", {"x"}, "ȺȺxȺ", {{2, 3}}},
      {"hit at 30 exactly: no leading cut", repeat("-", 30) + "q", {"q"}, repeat("-", 30) + "q", {{30, 31}}},
      {"hit at 31: leading cut", repeat("-", 31) + "q", {"q"}, "…" + repeat("-", 30) + "q", {{31, 32}}},
      {"occurrence crossing the window end is not listed", repeat("-", 40) + "ab" + repeat("-", 29) + "abab",
       {"ab"}, "…" + repeat("-", 30) + "ab" + repeat("-", 29) + "a…", {{31, 33}}},
  };
  // Ranges are code-point offsets into the snippet text and include the leading ellipsis when it
  // is present.
  for (const Case& c : cases) {
    const Snippet s = buildSnippet(c.text, c.terms);
    EXPECT_EQ(s.text, c.snippet) << c.name;
    EXPECT_EQ(s.ranges, c.ranges) << c.name;
  }
}

}  // namespace
}  // namespace tessaron::store
