// Property: renderDelta(htmlToDelta(x)) is inert for every x (only the renderer's fixed
// tags, attributes, classes and link schemes) and stable (a second round gives the same
// HTML).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/content/html_safety.h"
#include "app/content/html_to_delta.h"
#include "app/content/markdown_export.h"
#include "app/content/media_address.h"
#include "app/content/render_delta.h"
#include "app/content/text_forms.h"

using namespace tessaron::content;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string html(reinterpret_cast<const char*>(data), size);
  const HtmlToDeltaOptions readOptions{"/lib"};
  const RenderOptions renderOptions{"/lib", {}};

  const tessaron::Json doc = htmlToDelta(html, readOptions);
  const std::string once = renderDelta(doc, renderOptions);
  const auto problems = findUnsafeHtml(once);
  if (!problems.empty()) {
    std::fprintf(stderr, "unsafe output: %s\n---\n%s\n", problems[0].c_str(), once.c_str());
    std::abort();
  }
  const std::string twice = renderDelta(htmlToDelta(once, readOptions), renderOptions);
  if (twice != once) {
    std::fprintf(stderr, "not stable\n--- once\n%s\n--- twice\n%s\n", once.c_str(), twice.c_str());
    std::abort();
  }
  // Whatever the HTML says, a kept card or library image names one file of the media folder.
  for (const auto& op : doc["ops"]) {
    if (!op.is_object() || !op.contains("insert") || !op["insert"].is_object()) continue;
    const auto& insert = op["insert"];
    std::string path;
    if (insert.contains("pdf")) path = insert["pdf"].value("path", "");
    if (insert.contains("localVideo")) path = insert["localVideo"].value("path", "");
    if (insert.contains("image") && insert["image"].is_string() && insert["image"].get<std::string>().starts_with("media/"))
      path = insert["image"].get<std::string>();
    if (!path.empty() && !mediaFileNameOf(path)) {
      std::fprintf(stderr, "a media path outside the media folder was kept: %s\n", path.c_str());
      std::abort();
    }
  }
  // The other readers of converted documents must cope with anything the reader makes.
  (void)deltaToText(doc);
  (void)deltaToMarkdown(doc);
  (void)extractText(html);
  return 0;
}
