// Property: renderDelta(htmlToDelta(x)) is inert for every x (only the renderer's fixed
// tags, attributes, classes and link schemes) and stable (a second round gives the same
// HTML).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/content/html_safety.h"
#include "app/content/html_to_delta.h"
#include "app/content/markdown_export.h"
#include "app/content/render_delta.h"
#include "app/content/text_forms.h"

using namespace tessaron::content;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string html(reinterpret_cast<const char*>(data), size);
  const HtmlToDeltaOptions readOptions{"/lib"};

  const tessaron::Json doc = htmlToDelta(html, readOptions);
  const std::string once = renderDelta(doc);
  const auto problems = findUnsafeHtml(once);
  if (!problems.empty()) {
    std::fprintf(stderr, "unsafe output: %s\n---\n%s\n", problems[0].c_str(), once.c_str());
    std::abort();
  }
  const std::string twice = renderDelta(htmlToDelta(once, readOptions));
  if (twice != once) {
    std::fprintf(stderr, "not stable\n--- once\n%s\n--- twice\n%s\n", once.c_str(), twice.c_str());
    std::abort();
  }
  // The other readers of converted documents must cope with anything the reader makes.
  (void)deltaToText(doc);
  (void)deltaToMarkdown(doc);
  (void)extractText(html);
  return 0;
}
