// Random Delta documents (and arbitrary JSON) through the Markdown writer: never throws,
// the output is empty or ends with one line break, code fences are balanced, and no
// front matter value adds a line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/content/markdown_export.h"
#include "delta_generator.h"

using namespace tessaron::content;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const tessaron::Json doc = tessaron::fuzzing::fuzzDocument(data, size);
  const std::string md = deltaToMarkdown(doc);
  if (!md.empty() && md.back() != '\n') {
    std::fprintf(stderr, "no final line break\n%s\n", md.c_str());
    std::abort();
  }
  // Fences open and close in pairs: inside a fence, only a line of at least as many
  // backticks (and nothing else) closes it, and no code line may do that early.
  std::size_t fence = 0;
  std::size_t start = 0;
  while (start < md.size()) {
    const std::size_t end = md.find('\n', start);
    const std::string line = md.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::size_t run = line.find_first_not_of('`') == std::string::npos ? line.size() : line.find_first_not_of('`');
    const bool onlyBackticks = run == line.size() && run >= 3;
    if (fence == 0 && onlyBackticks) {
      fence = run;
    } else if (fence != 0 && onlyBackticks && run >= fence) {
      if (run != fence) {
        std::fprintf(stderr, "code line closes the fence\n%s\n", md.c_str());
        std::abort();
      }
      fence = 0;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (fence != 0) {
    std::fprintf(stderr, "unbalanced fences\n%s\n", md.c_str());
    std::abort();
  }
  // Front matter values cannot add lines: the block is always its five lines and a blank.
  FuzzedDataProvider in(data, size);
  const tessaron::Json page{{"title", in.ConsumeRandomLengthString(40)},
                            {"tags", tessaron::Json::array({in.ConsumeRandomLengthString(20), "\n---\n"})},
                            {"createdAt", in.ConsumeRandomLengthString(20)},
                            {"content", tessaron::Json{{"delta", doc}}}};
  const std::string file = pageToMarkdownFile(page);
  std::size_t at = 0;
  const char* starts[] = {"---\n", "title: \"", "tags: [", "createdAt: \"", "---\n", "\n"};
  for (const char* start : starts) {
    if (file.compare(at, std::strlen(start), start) != 0) {
      std::fprintf(stderr, "front matter broken at %zu\n%s\n", at, file.c_str());
      std::abort();
    }
    at = file.find('\n', at) + 1;
  }
  return 0;
}
