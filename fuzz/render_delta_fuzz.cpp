// Random Delta documents (and arbitrary JSON) through the renderer: never throws, output
// stays inside the fixed vocabulary, and after one trip through the HTML reader the
// result is a fixed point.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/content/html_safety.h"
#include "app/content/html_to_delta.h"
#include "app/content/render_delta.h"
#include "app/content/text_forms.h"
#include "app/content/wikilinks.h"
#include "delta_generator.h"

using namespace tessaron::content;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const tessaron::Json doc = tessaron::fuzzing::fuzzDocument(data, size);
  const std::string html = renderDelta(doc);
  const auto problems = findUnsafeHtml(html);
  if (!problems.empty()) {
    std::fprintf(stderr, "unsafe output: %s\n--- doc\n%s\n--- html\n%s\n", problems[0].c_str(), doc.dump().c_str(),
                 html.c_str());
    std::abort();
  }
  const HtmlToDeltaOptions readOptions{"/lib"};
  const std::string second = renderDelta(htmlToDelta(html, readOptions));
  const std::string third = renderDelta(htmlToDelta(second, readOptions));
  if (third != second) {
    std::fprintf(stderr, "not stable\n--- doc\n%s\n--- second\n%s\n--- third\n%s\n", doc.dump().c_str(),
                 second.c_str(), third.c_str());
    std::abort();
  }
  (void)deltaToLlmHtml(doc);
  (void)deltaToText(doc);
  (void)deltaToParagraphText(doc);
  (void)extractKeyPoints(doc);
  (void)collectDeltaWikilinks(doc);
  return 0;
}
