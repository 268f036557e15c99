// Writes a synthetic library for the browser benchmarks and prints what they need as one
// line of JSON: {"path", "pages", "groups", "queries": [...], "longPage": {id, slug, bytes} | null}.
//
// Usage: tessaron-bench-library --dir=DIR [--pages=10000] [--live] [--groups=300] [--queries=40]
//          [--seed=42] [--long-page-bytes=B]
//   --live             `--pages` counts the live pages (the generator also fills the
//                      recycle bin), the long page included
//   --long-page-bytes  adds one page whose body is about B bytes of real paragraphs, with
//                      a heading every fifty, as a long note has
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/api/runtime.h"
#include "app/core/json.h"
#include "bench/support/corpus.h"
#include "bench/support/library_generator.h"
#include "bench/support/query_sampler.h"

namespace {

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

// Creates the long page through the store's own command, as a person's page is made.
tessaron::Json addLongPage(const std::string& dir, const tessaron::bench::Corpus& corpus, std::size_t bytes) {
  // The core needs an application data folder of its own; it is not part of the library.
  std::string appData = (std::filesystem::temp_directory_path() / "tessaron-bench-appdata-XXXXXX").string();
  if (mkdtemp(appData.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  tessaron::Json page;
  const tessaron::Json body = longBody(corpus, bytes);
  {
    tessaron::api::RuntimeOptions ro;
    ro.dataDir = appData;
    ro.library = dir;
    tessaron::api::Runtime runtime(ro);
    page = runtime.invoke("store.createPage", {{"id", "bench-long-page"}, {"title", "一兆字节的长页"}, {"delta", body},
                                               {"llmResponse", {{"pageTypes", {"note"}}, {"tags", {"长文"}}}}});
  }
  std::filesystem::remove_all(appData);
  return {{"id", page["id"]}, {"slug", page["slug"]}, {"bytes", body.dump().size()}};
}

}  // namespace

int main(int argc, char** argv) try {
  std::string dir;
  tessaron::bench::GeneratorOptions options;
  options.pageCount = 10000;
  options.groupCount = 300;
  std::size_t queries = 40;
  std::size_t longPageBytes = 0;
  bool live = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&](const char* prefix) { return a.substr(std::string(prefix).size()); };
    if (a.rfind("--dir=", 0) == 0) {
      dir = value("--dir=");
    } else if (a.rfind("--pages=", 0) == 0) {
      options.pageCount = std::stoul(value("--pages="));
    } else if (a.rfind("--groups=", 0) == 0) {
      options.groupCount = std::stoul(value("--groups="));
    } else if (a.rfind("--queries=", 0) == 0) {
      queries = std::stoul(value("--queries="));
    } else if (a == "--live") {
      live = true;
    } else if (a.rfind("--long-page-bytes=", 0) == 0) {
      longPageBytes = std::stoul(value("--long-page-bytes="));
    } else if (a.rfind("--seed=", 0) == 0) {
      options.seed = std::stoull(value("--seed="));
    } else {
      throw std::runtime_error("unknown argument " + a);
    }
  }
  if (dir.empty()) throw std::runtime_error("--dir=DIR is required");
  if (live) {
    const std::size_t wanted = options.pageCount - (longPageBytes > 0 && options.pageCount > 0 ? 1 : 0);
    options.pageCount = static_cast<std::size_t>(static_cast<double>(wanted) / (1.0 - options.trashShare) + 0.5);
  }
  const tessaron::bench::Corpus corpus = tessaron::bench::loadCorpus();
  const tessaron::bench::GeneratedLibrary lib = tessaron::bench::generateLibrary(dir, options, corpus);
  const tessaron::Json longPage = longPageBytes > 0 ? addLongPage(lib.path, corpus, longPageBytes) : tessaron::Json(nullptr);
  tessaron::Json texts = tessaron::Json::array();
  for (const auto& q : tessaron::bench::sampleQueries(lib.sampleTexts, queries, options.seed)) texts.push_back(q.text);
  const tessaron::Json out{{"path", lib.path},
                           {"pages", lib.liveIds.size() + (longPage.is_null() ? 0 : 1)},
                           {"groups", lib.groups},
                           {"queries", texts},
                           {"longPage", longPage}};
  std::printf("%s\n", out.dump().c_str());
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "tessaron-bench-library: %s\n", e.what());
  return 1;
}
