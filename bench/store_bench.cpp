// Library store at scale: createPage (with uniqueSlug), persistRelations and runLint on a
// generated library of real text.
//
//   bench_store [pages=10000] [workDir=/tmp/tessaron-store-bench] [iterations=200]
//
// Prints p50/p99 of createPage, uniqueSlug and persistRelations, the runLint time, and
// whether runLint's duplicate groups equal the all-pairs computation.
#include <algorithm>
#include <chrono>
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
#include "app/fs/forwarding_file_system.h"
#include "app/fs/key_value_store.h"
#include "app/fs/library_location.h"
#include "app/fs/library_locks.h"
#include "app/store/lint.h"
#include "app/store/page_files.h"
#include "app/store/page_record.h"
#include "app/store/pages.h"
#include "app/store/record_set.h"
#include "app/store/relations.h"
#include "app/store/slugs.h"
#include "bench/support/library_generator.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace tessaron;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Stats {
  double p50, p99, max;
};
Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))]; };
  return {at(0.5), at(0.99), v.back()};
}

// The disk, timing the durable writes (temporary file, flush to the device, rename) so
// the report can show how much of each operation is the device's flush latency.
class TimedDisk final : public fs::ForwardingFileSystem {
 public:
  TimedDisk() : ForwardingFileSystem(disk_) {}
  void writeText(const std::string& p, const std::string& t) override {
    const auto s = Clock::now();
    disk_.writeText(p, t);
    writing += Clock::now() - s;
    ++writes;
  }

  Clock::duration writing{};
  std::size_t writes = 0;

 private:
  fs::DiskFileSystem disk_;
};

// Times one call: total milliseconds, and the same without its durable writes.
template <class Fn>
void timed(TimedDisk& files, std::vector<double>& total, std::vector<double>& withoutWrites, std::size_t& writes, Fn&& fn) {
  files.writing = {};
  files.writes = 0;
  const auto s = Clock::now();
  fn();
  const auto all = Clock::now() - s;
  total.push_back(ms(all));
  withoutWrites.push_back(ms(all - files.writing));
  writes += files.writes;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t pages = argc > 1 ? std::stoul(argv[1]) : 10000;
  const std::string work = argc > 2 ? argv[2] : "/tmp/tessaron-store-bench";
  const std::size_t iterations = argc > 3 ? std::stoul(argv[3]) : 200;
  const std::string library = work + "/library-" + std::to_string(pages);

  auto t0 = Clock::now();
  const bench::Corpus corpus = bench::loadCorpus();
  std::printf("corpus: %zu Chinese + %zu English manual pages, %.1f MB text (%.0f ms)\n", corpus.chineseDocuments,
              corpus.englishDocuments, static_cast<double>(corpus.bytes) / 1e6, ms(Clock::now() - t0));
  bench::GeneratorOptions options;
  options.pageCount = pages;
  t0 = Clock::now();
  const bench::GeneratedLibrary lib = bench::generateLibrary(library, options, corpus);
  std::printf("library: %zu live + %zu trash pages, %zu groups, %zu relations, %.1f MB (%.0f ms)\n", lib.liveIds.size(),
              lib.trashIds.size(), lib.groups, lib.relations, static_cast<double>(lib.bytes) / 1e6, ms(Clock::now() - t0));

  fs::MemoryKeyValueStore kv;
  TimedDisk files;
  fs::LibraryLocation location(kv, work + "/appdata", true);
  location.setLibraryOverride(library);
  fs::LibraryLocks locks;
  core::SystemClock clock;
  core::SeededRandom random(99);
  core::EventBus events;
  core::WorkerPool pool(1);
  core::JobManager jobs(events, pool);
  core::Context ctx{files, kv, location, locks, clock, random, events, jobs};

  t0 = Clock::now();
  const std::size_t listed = store::listAllPages(ctx).size();
  std::printf("first listAllPages (cold cache): %zu pages in %.1f ms\n", listed, ms(Clock::now() - t0));
  t0 = Clock::now();
  store::listAllPages(ctx);
  std::printf("second listAllPages (warm cache): %.1f ms\n", ms(Clock::now() - t0));

  std::mt19937_64 rng(5);
  std::vector<double> slugTimes;
  for (std::size_t i = 0; i < iterations; ++i) {
    const std::string& title = lib.liveTitles[rng() % lib.liveTitles.size()];
    const auto s = Clock::now();
    store::uniqueSlug(ctx, title, library, std::nullopt);
    slugTimes.push_back(ms(Clock::now() - s));
  }

  std::vector<double> createTimes, createCompute;
  std::size_t createWrites = 0;
  for (std::size_t i = 0; i < iterations; ++i) {
    const auto& doc = corpus.documents[rng() % corpus.documents.size()];
    const auto& sec = doc.sections[rng() % doc.sections.size()];
    std::string html = "<h2>" + sec.heading + "</h2>";
    for (const auto& p : sec.paragraphs) html += "<p>" + p + "</p>";
    const Json input{{"id", random.uuidV4()},
                     {"html", html},
                     {"llmResponse", {{"title", doc.description}, {"pageTypes", {"concept"}}, {"tags", {doc.name}}}}};
    timed(files, createTimes, createCompute, createWrites, [&] { store::createPage(ctx, input); });
  }

  std::vector<double> persistTimes, persistCompute;
  std::size_t persistWrites = 0;
  const char* types[] = {"related", "builds_on", "contrasts", "depends_on", "implements"};
  for (std::size_t i = 0; i < iterations; ++i) {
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
    timed(files, persistTimes, persistCompute, persistWrites, [&] { store::persistRelations(ctx, input); });
  }

  std::vector<double> lintTimes;
  Json report;
  for (int i = 0; i < 3; ++i) {
    const auto s = Clock::now();
    report = store::runLint(ctx);
    lintTimes.push_back(ms(Clock::now() - s));
  }

  // Reference: the same live slugs in the order runLint reads them (the store's cached
  // listing), grouped by comparing every pair.
  std::vector<std::string> slugs;
  std::vector<std::string> ids;
  {
    auto guard = ctx.locks.lock(library);
    const store::RecordSet set(ctx, library);
    for (const auto& r : set.all()) {
      if (!r.live) continue;
      slugs.push_back(store::textField(*r.light, "slug"));
      ids.push_back(r.id);
    }
  }
  auto s = Clock::now();
  const auto fast = store::findDuplicateGroups(slugs);
  const double fastMs = ms(Clock::now() - s);
  s = Clock::now();
  const auto brute = store::findDuplicateGroupsBruteForce(slugs);
  const double bruteMs = ms(Clock::now() - s);
  bool equal = fast.size() == brute.size() && fast.size() == report["issues"]["duplicates"].size();
  for (std::size_t g = 0; equal && g < fast.size(); ++g) {
    equal = fast[g].members == brute[g].members && fast[g].similarity == brute[g].similarity;
    const Json& reported = report["issues"]["duplicates"][g]["pages"];
    for (std::size_t m = 0; equal && m < brute[g].members.size(); ++m) equal = reported[m]["pageId"] == ids[brute[g].members[m]];
  }

  const Stats c = stats(createTimes), u = stats(slugTimes), p = stats(persistTimes), l = stats(lintTimes);
  const Stats cc = stats(createCompute), pc = stats(persistCompute);
  // The device's flush latency alone: the same durable write of a page-sized file.
  std::vector<double> flushTimes;
  {
    const std::string scratch = library + "/flush-probe.json";
    const std::string text(3000, 'x');
    for (std::size_t i = 0; i < std::min<std::size_t>(iterations, 100); ++i) {
      const auto s = Clock::now();
      files.writeText(scratch, text);
      flushTimes.push_back(ms(Clock::now() - s));
    }
    files.remove(scratch);
  }
  const Stats fl = stats(flushTimes);
  std::printf("\nP4 at %zu pages (%zu iterations each)\n", lib.liveIds.size(), iterations);
  std::printf("  uniqueSlug         p50 %7.3f ms  p99 %7.3f ms\n", u.p50, u.p99);
  std::printf("  createPage         p50 %7.3f ms  p99 %7.3f ms   (target p50 <= 5 ms)\n", c.p50, c.p99);
  std::printf("  persistRelations   p50 %7.3f ms  p99 %7.3f ms   (target p50 <= 5 ms)\n", p.p50, p.p99);
  std::printf("  one durable write  p50 %7.3f ms  p99 %7.3f ms   (temporary file, fdatasync, rename; 3 kB)\n", fl.p50, fl.p99);
  std::printf("  without their durable writes: createPage p50 %.3f ms (%.1f writes each), persistRelations p50 %.3f ms (%.1f writes each)\n",
              cc.p50, static_cast<double>(createWrites) / static_cast<double>(iterations), pc.p50,
              static_cast<double>(persistWrites) / static_cast<double>(iterations));
  std::printf("  runLint            median %7.1f ms (3 runs)     (target <= 1000 ms)\n", l.p50);
  std::printf("  duplicate groups: %zu; prefix-filtered %.1f ms vs all pairs %.1f ms; equal to all pairs: %s\n", fast.size(),
              fastMs, bruteMs, equal ? "yes" : "NO");
  return equal ? 0 : 1;
}
