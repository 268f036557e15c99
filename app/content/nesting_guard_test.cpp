/*
 * Checks limitHtmlNesting against HTML that nests too deeply and HTML that only looks deep: closed
 * elements, self-limiting elements, raw text, comments, SVG self-closing children and quoted ">"
 * in attributes.
 */
#include "app/content/nesting_guard.h"

#include <gtest/gtest.h>

namespace tessaron::content {
namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Counts every match, stepping one byte past each one. The inputs hold no "&lt;" of their own, so
// the count equals the number of start tags that were turned into text.
std::size_t count(const std::string& hay, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

// Each case lists how many start tags should come back as text under a limit of 512. For 600
// stacked divs the expected count is 600 − 512 = 88.
TEST(NestingGuard, EscapesOnlyWhatGoesTooDeep) {
  struct Case {
    const char* name;
    std::string html;
    std::size_t escaped;  // start tags written as text
  };
  const Case cases[] = {
      {"shallow document", repeat("<div><p>a <b>b</b></p></div>", 2000), 0},
      {"nested divs", repeat("<div>", 600) + "x", 88},
      {"closed divs never add up", repeat("<div>x</div>", 2000), 0},
      {"an unrelated end tag does not close a div", repeat("<span><div></span>", 300), 88},
      {"formatting elements count until their end tag", repeat("<b id=1>", 600), 88},
      {"implicitly closed formatting elements still count", repeat("<div><b id=1></div>", 600), 89},
      {"self-limiting elements", repeat("<p>a<li>b<td>c", 3000), 0},
      {"raw text is not markup", "<script>" + repeat("<div>", 600) + "</script>", 0},
      {"svg self-closing children", "<svg>" + repeat("<path d='m0 0'/>", 600) + "</svg>", 0},
      {"html inside svg nests again", "<svg>" + repeat("<div>", 600), 88},
      {"comments are skipped", "<!--" + repeat("<div>", 600) + "-->", 0},
      {"quoted attributes may hold >", repeat("<div title='>'>", 600), 88},
  };
  for (const auto& c : cases) {
    const std::string out = limitHtmlNesting(c.html, 512);
    EXPECT_EQ(count(out, "&lt;"), c.escaped) << c.name;
    // When nothing is escaped, the output must also be the input byte for byte, not just free of
    // "&lt;".
    if (c.escaped == 0) {
      EXPECT_EQ(out, c.html) << c.name;
    }
  }
}

}  // namespace
}  // namespace tessaron::content
