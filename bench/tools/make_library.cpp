// tessaron-bench-library DIR [--pages=N] [--big-page-bytes=B]
// Writes a synthetic library (support/library_generator.h) into DIR/library for the
// browser benchmarks, plus one page whose body is about B bytes of real text, and prints
// one JSON line: {library, pages, bigPage: {id, slug, bytes}}.
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

#include "app/api/runtime.h"
#include "bench/support/library_generator.h"

namespace {

// A body of real paragraphs (from the corpus) of about `bytes` bytes, with a heading every
// fifty paragraphs, as a long note would have.
tessaron::Json longBody(const tessaron::bench::Corpus& corpus, std::size_t bytes) {
  tessaron::Json ops = tessaron::Json::array();
  std::size_t size = 0;
  std::size_t paragraphs = 0;
  while (size < bytes) {
    for (const auto& doc : corpus.documents) {
      for (const auto& section : doc.sections) {
        for (const auto& p : section.paragraphs) {
          if (size >= bytes) break;
          if (paragraphs % 50 == 0) {
            ops.push_back({{"insert", section.heading + "\n"}, {"attributes", {{"header", 2}}}});
            size += section.heading.size() + 1;
          }
          ops.push_back({{"insert", p + "\n"}});
          size += p.size() + 1;
          ++paragraphs;
        }
      }
      if (size >= bytes) break;
    }
  }
  return tessaron::Json{{"ops", ops}};
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc < 2) throw std::runtime_error("usage: tessaron-bench-library DIR [--pages=N] [--big-page-bytes=B]");
    const std::string dir = argv[1];
    std::size_t pages = 10000;
    std::size_t bigBytes = 1000000;
    for (int i = 2; i < argc; ++i) {
      const std::string a = argv[i];
      if (a.rfind("--pages=", 0) == 0) pages = std::stoul(a.substr(8));
      else if (a.rfind("--big-page-bytes=", 0) == 0) bigBytes = std::stoul(a.substr(17));
      else throw std::runtime_error("unknown argument " + a);
    }
    const std::string library = dir + "/library";
    const auto corpus = tessaron::bench::loadCorpus();
    tessaron::bench::GeneratorOptions options;
    // The generator puts a share of its pages in the recycle bin; ask for enough that
    // `pages` are live, the long page included.
    options.pageCount = pages > 1 ? static_cast<std::size_t>(static_cast<double>(pages - 1) / (1.0 - options.trashShare) + 0.5) : 0;
    const auto generated = tessaron::bench::generateLibrary(library, options, corpus);

    tessaron::api::RuntimeOptions ro;
    ro.dataDir = dir + "/appdata";
    ro.library = library;
    tessaron::api::Runtime runtime(ro);
    const tessaron::Json body = longBody(corpus, bigBytes);
    const tessaron::Json big = runtime.invoke(
        "store.createPage", {{"id", "bench-long-page"}, {"title", "一兆字节的长页"}, {"delta", body},
                             {"llmResponse", {{"pageTypes", {"note"}}, {"tags", {"长文"}}}}});
    std::cout << tessaron::Json{{"library", library},
                                {"pages", generated.liveIds.size() + 1},
                                {"bigPage", {{"id", big["id"]}, {"slug", big["slug"]}, {"bytes", body.dump().size()}}}}
                     .dump()
              << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "tessaron-bench-library: " << e.what() << "\n";
    return 1;
  }
}
