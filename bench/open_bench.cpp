// Cold open of a library through the command table, against reading the same page files
// with `cat pages/*.json > /dev/null`, in one run. "Cold" means a fresh runtime with
// empty in-process caches and an empty search index; the operating system's file cache
// is warm for both sides (cat runs first and again between rounds).
//
// Open = store.loadManifest + store.listAllPages + search.refreshSearchIndex {pages}
// (the full index build, which reads every page record).
//
// Usage: bench_open [--pages=10000] [--rounds=5] [--dir=/tmp/...] [--keep]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/json.h"
#include "app/api/runtime.h"
#include "app/store/page_cache.h"
#include "bench/support/library_generator.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) try {
  std::size_t pages = 10000;
  int rounds = 5;
  std::string dir = "/tmp/tessaron-bench-open";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--pages=", 0) == 0) {
      pages = std::stoul(a.substr(8));
    } else if (a.rfind("--rounds=", 0) == 0) {
      rounds = std::stoi(a.substr(9));
    } else if (a.rfind("--dir=", 0) == 0) {
      dir = a.substr(6);
    } else {
      throw std::runtime_error("unknown argument " + a);
    }
  }
  const std::string library = dir + "/library";
  auto t0 = Clock::now();
  const tessaron::bench::Corpus corpus = tessaron::bench::loadCorpus();
  tessaron::bench::GeneratorOptions gen;
  gen.pageCount = pages;
  const tessaron::bench::GeneratedLibrary lib = tessaron::bench::generateLibrary(library, gen, corpus);
  std::printf("library: %zu live pages, %.1f MB of page files (generated in %.0f ms)\n", lib.liveIds.size(),
              static_cast<double>(lib.bytes) / 1e6, msSince(t0));

  const std::string cat = "cat " + library + "/pages/*.json > /dev/null";
  if (std::system(cat.c_str()) != 0) throw std::runtime_error("cat failed");  // warm the file cache

  std::vector<double> catMs, openMs, manifestMs, listMs, indexMs;
  std::size_t listed = 0;
  std::size_t found = 0;
  for (int r = 0; r < rounds; ++r) {
    t0 = Clock::now();
    if (std::system(cat.c_str()) != 0) throw std::runtime_error("cat failed");
    catMs.push_back(msSince(t0));

    tessaron::api::RuntimeOptions options;
    options.dataDir = dir + "/data";
    options.library = library;
    tessaron::api::Runtime runtime(options);

    const auto start = Clock::now();
    t0 = start;
    runtime.invoke("store.loadManifest", tessaron::Json::object());
    manifestMs.push_back(msSince(t0));
    t0 = Clock::now();
    const tessaron::Json summaries = runtime.invoke("store.listAllPages", tessaron::Json::object());
    listMs.push_back(msSince(t0));
    t0 = Clock::now();
    runtime.invoke("search.refreshSearchIndex", tessaron::Json{{"pages", summaries}});
    indexMs.push_back(msSince(t0));
    openMs.push_back(msSince(start));
    listed = summaries.size();
    // Proof the index is full: a word every page body shares is not guaranteed, so
    // search for the first live page's title instead.
    found = runtime.invoke("search.search", tessaron::Json{{"query", lib.liveTitles.front()}, {"limit", 5}}).size();
  }
  std::printf("listed %zu pages; search for the first title found %zu page(s)\n", listed, found);
  std::printf("P1 %zu pages  cat pages/*.json  median %8.1f ms\n", pages, median(catMs));
  std::printf("P1 %zu pages  open (total)      median %8.1f ms  = manifest %.1f + listAllPages %.1f + index %.1f\n",
              pages, median(openMs), median(manifestMs), median(listMs), median(indexMs));
  std::printf("P1 %zu pages  ratio open/cat: %.2f  (target <= 3)\n", pages, median(openMs) / median(catMs));
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "bench_open: %s\n", e.what());
  return 1;
}
