// Writes a synthetic library for the browser benchmarks and prints what they need as one
// line of JSON: {"path", "pages", "groups", "queries": [...]}.
//
// Usage: tessaron-bench-library --dir=DIR [--pages=10000] [--groups=300] [--queries=40] [--seed=42]
#include <cstdio>
#include <stdexcept>
#include <string>

#include "app/core/json.h"
#include "bench/support/corpus.h"
#include "bench/support/library_generator.h"
#include "bench/support/query_sampler.h"

int main(int argc, char** argv) try {
  std::string dir;
  tessaron::bench::GeneratorOptions options;
  options.pageCount = 10000;
  options.groupCount = 300;
  std::size_t queries = 40;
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
    } else if (a.rfind("--seed=", 0) == 0) {
      options.seed = std::stoull(value("--seed="));
    } else {
      throw std::runtime_error("unknown argument " + a);
    }
  }
  if (dir.empty()) throw std::runtime_error("--dir=DIR is required");
  const tessaron::bench::Corpus corpus = tessaron::bench::loadCorpus();
  const tessaron::bench::GeneratedLibrary lib = tessaron::bench::generateLibrary(dir, options, corpus);
  tessaron::Json texts = tessaron::Json::array();
  for (const auto& q : tessaron::bench::sampleQueries(lib.sampleTexts, queries, options.seed)) texts.push_back(q.text);
  const tessaron::Json out{{"path", lib.path}, {"pages", lib.liveIds.size()}, {"groups", lib.groups}, {"queries", texts}};
  std::printf("%s\n", out.dump().c_str());
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "tessaron-bench-library: %s\n", e.what());
  return 1;
}
