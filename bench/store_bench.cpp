// Library store at scale, on a generated library of real text on the real disk:
//   RunLint/cold      the first runLint of a core, its page cache empty and the library's
//                     files dropped from the operating system's cache (one run)
//   RunLint/warm      later runs (the page cache kept current by the folder watch)
//   UniqueSlug, CreatePage, PersistRelations
//                     p50/p99 per call as counters (ms), durable writes included: the
//                     temporary file, its flush to the device and the rename are part
//                     of what the user waits for
//   DurableWrite3kB   one such write of a page-sized file alone, for reference
// After the runs, runLint's duplicate groups are compared with the all-pairs computation
// over the same slugs; the program exits with 1 when they differ. All pairs of 100,000
// pages are 5·10^9 comparisons (about 50 s per 10,000 pages squared on a loaded
// two-core machine), so above 20,000 pages the comparison runs only with --all-pairs.
//
//   bench_store [--pages=10000] [--iterations=200] [--dir=DIR] [--all-pairs] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/core/context.h"
#include "app/core/event_bus.h"
#include "app/core/jobs.h"
#include "app/core/random.h"
#include "app/core/worker_pool.h"
#include "app/fs/disk_file_system.h"
#include "app/fs/key_value_store.h"
#include "app/fs/library_location.h"
#include "app/fs/library_locks.h"
#include "app/store/lint.h"
#include "app/store/page_cache.h"
#include "app/store/page_record.h"
#include "app/store/pages.h"
#include "app/store/record_set.h"
#include "app/store/relations.h"
#include "app/store/slugs.h"
#include "bench/support/bench_stats.h"
#include "bench/support/cold_files.h"
#include "bench/support/corpus.h"
#include "bench/support/library_generator.h"

namespace {

using namespace tessaron;
using bench::Clock;

struct Setup {
  std::size_t pages = 10000;
  std::size_t iterations = 200;
  bool allPairs = false;
  std::string dir = (std::filesystem::temp_directory_path() / "tessaron-bench-store").string();
};

// The generated library and a core working on it.
struct World {
  explicit World(const Setup& setup)
      : corpus(bench::loadCorpus()),
        library(setup.dir + "/library-" + std::to_string(setup.pages)),
        lib([&] {
          bench::GeneratorOptions options;
          options.pageCount = setup.pages;
          return bench::generateLibrary(library, options, corpus);
        }()),
        location(kv, setup.dir + "/appdata", true),
        jobs(events, pool),
        ctx{files, kv, location, locks, clock, random, events, jobs} {
    location.setLibraryOverride(library);
  }

  bench::Corpus corpus;
  std::string library;
  bench::GeneratedLibrary lib;
  fs::MemoryKeyValueStore kv;
  fs::DiskFileSystem files;
  fs::LibraryLocation location;
  fs::LibraryLocks locks;
  core::SystemClock clock;
  core::SeededRandom random{99};
  core::EventBus events;
  core::WorkerPool pool{1};
  core::JobManager jobs;
  core::Context ctx;
  Json lastLint;
};

World* world = nullptr;

// Times each iteration by hand and reports its p50/p99 as counters.
template <class Fn>
void timedCalls(benchmark::State& state, Fn&& call) {
  std::vector<double> ms;
  std::size_t i = 0;
  for (auto _ : state) {
    const auto s = Clock::now();
    call(i++);
    const double t = bench::msSince(s);
    state.SetIterationTime(t / 1000.0);
    ms.push_back(t);
  }
  state.counters["p50_ms"] = bench::percentile(ms, 0.5);
  state.counters["p99_ms"] = bench::percentile(ms, 0.99);
  state.counters["max_ms"] = bench::percentile(ms, 1.0);
}

void BM_RunLintCold(benchmark::State& state) {
  for (auto _ : state) {
    store::clearPageCache(world->ctx);
    bench::evictFolder(world->library);
    const auto s = Clock::now();
    world->lastLint = store::runLint(world->ctx);
    state.SetIterationTime(bench::msSince(s) / 1000.0);
  }
  state.counters["pages"] = static_cast<double>(world->lastLint["totalPages"].get<std::size_t>());
}

void BM_RunLintWarm(benchmark::State& state) {
  timedCalls(state, [](std::size_t) { world->lastLint = store::runLint(world->ctx); });
}

void BM_UniqueSlug(benchmark::State& state) {
  std::mt19937_64 rng(5);
  timedCalls(state, [&](std::size_t) {
    const std::string& title = world->lib.liveTitles[rng() % world->lib.liveTitles.size()];
    benchmark::DoNotOptimize(store::uniqueSlug(world->ctx, title, world->library, std::nullopt));
  });
}

void BM_CreatePage(benchmark::State& state) {
  std::mt19937_64 rng(6);
  const auto& docs = world->corpus.documents;
  timedCalls(state, [&](std::size_t) {
    const auto& doc = docs[rng() % docs.size()];
    const auto& sec = doc.sections[rng() % doc.sections.size()];
    std::string html = "<h2>" + sec.heading + "</h2>";
    for (std::size_t p = 0; p < sec.paragraphs.size() && p < 3; ++p) html += "<p>" + sec.paragraphs[p] + "</p>";
    const Json input{{"id", world->random.uuidV4()},
                     {"html", html},
                     {"llmResponse", {{"title", doc.description}, {"pageTypes", {"concept"}}, {"tags", {doc.name}}}}};
    benchmark::DoNotOptimize(store::createPage(world->ctx, input));
  });
}

void BM_PersistRelations(benchmark::State& state) {
  std::mt19937_64 rng(7);
  const auto& lib = world->lib;
  const char* types[] = {"related", "builds_on", "contrasts", "depends_on", "implements"};
  timedCalls(state, [&](std::size_t) {
    const std::size_t src = rng() % lib.liveIds.size();
    Json relations = Json::array();
    for (int k = 0; k < 3; ++k) {
      const bool missing = rng() % 5 == 0;
      relations.push_back(Json{{"slug", missing ? "no-such-topic-" + std::to_string(rng() % 50) : lib.liveSlugs[rng() % lib.liveSlugs.size()]},
                               {"relationType", types[rng() % 5]},
                               {"confidence", 0.3 + static_cast<double>(rng() % 70) / 100.0},
                               {"reason", "bench"}});
    }
    const Json input{{"sourceId", lib.liveIds[src]}, {"sourceTitle", lib.liveTitles[src]}, {"sourceSlug", lib.liveSlugs[src]},
                     {"relations", relations}};
    benchmark::DoNotOptimize(store::persistRelations(world->ctx, input));
  });
}

void BM_DurableWrite3kB(benchmark::State& state) {
  const std::string scratch = world->library + "/durable-write-probe.json";
  const std::string text(3000, 'x');
  timedCalls(state, [&](std::size_t) { world->files.writeText(scratch, text); });
  world->files.remove(scratch);
}

// runLint's report on the library as the runs left it (with the pages they created)
// against the all-pairs grouping of the live slugs in the order runLint reads them.
bool duplicatesEqualAllPairs() {
  world->lastLint = store::runLint(world->ctx);
  std::vector<std::string> slugs, ids;
  {
    auto guard = world->ctx.locks.lock(world->library);
    const store::RecordSet set(world->ctx, world->library);
    for (const auto& r : set.all()) {
      if (!r.live) continue;
      slugs.push_back(store::textField(*r.fields, "slug"));
      ids.emplace_back(r.id);
    }
  }
  auto s = Clock::now();
  const auto fast = store::findDuplicateGroups(slugs);
  const double fastMs = bench::msSince(s);
  s = Clock::now();
  const auto brute = store::findDuplicateGroupsBruteForce(slugs);
  const double bruteMs = bench::msSince(s);
  const Json& reported = world->lastLint["issues"]["duplicates"];
  bool equal = fast.size() == brute.size() && brute.size() == reported.size();
  for (std::size_t g = 0; equal && g < brute.size(); ++g) {
    equal = fast[g].members == brute[g].members && fast[g].similarity == brute[g].similarity &&
            reported[g]["pages"].size() == brute[g].members.size();
    for (std::size_t m = 0; equal && m < brute[g].members.size(); ++m)
      equal = reported[g]["pages"][m]["pageId"] == ids[brute[g].members[m]];
  }
  std::printf("duplicate groups: %zu over %zu live slugs; prefix-filtered %.1f ms, all pairs %.1f ms; runLint equal to all pairs: %s\n",
              brute.size(), slugs.size(), fastMs, bruteMs, equal ? "yes" : "NO");
  return equal;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress shows in a log file as it happens
  Setup setup;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--pages=", 0) == 0) setup.pages = std::stoul(a.substr(8));
    else if (a.rfind("--iterations=", 0) == 0) setup.iterations = std::stoul(a.substr(13));
    else if (a.rfind("--dir=", 0) == 0) setup.dir = a.substr(6);
    else if (a == "--all-pairs") setup.allPairs = true;
    else rest.push_back(argv[i]);
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  std::printf("load average at start: %s\n", bench::loadAverage().c_str());
  const auto t0 = Clock::now();
  World w(setup);
  world = &w;
  std::printf("library: %zu live + %zu trash pages, %zu groups, %zu relations, %.1f MB (corpus and library in %.0f ms)\n",
              w.lib.liveIds.size(), w.lib.trashIds.size(), w.lib.groups, w.lib.relations, static_cast<double>(w.lib.bytes) / 1e6,
              bench::msSince(t0));

  const auto n = static_cast<benchmark::IterationCount>(setup.iterations);
  benchmark::RegisterBenchmark("RunLint/cold", BM_RunLintCold)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("RunLint/warm", BM_RunLintWarm)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("UniqueSlug", BM_UniqueSlug)->Iterations(n)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("CreatePage", BM_CreatePage)->Iterations(n)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("PersistRelations", BM_PersistRelations)->Iterations(n)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DurableWrite3kB", BM_DurableWrite3kB)->Iterations(std::min<benchmark::IterationCount>(n, 100))
      ->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("load average at end: %s; goals: CreatePage and PersistRelations p50 <= 5 ms; runLint <= 1 s at 10k, <= 10 s at 100k\n",
              bench::loadAverage().c_str());
  bool equal = true;
  if (setup.allPairs || setup.pages <= 20000) {
    equal = duplicatesEqualAllPairs();
  } else {
    std::printf("runLint's duplicate groups not compared with all pairs at this size (pass --all-pairs)\n");
  }
  std::filesystem::remove_all(w.library);
  return equal ? 0 : 1;
}
