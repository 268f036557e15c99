// Throughput of the HTML sanitiser pair (htmlToDelta, then renderDelta) over real HTML
// pages that Debian packages ship as documentation, and the time for a 1 MB page.
// Corpus: every *.html of at least 64 KB under /usr/share/doc (override the folder with
// TESSARON_BENCH_HTML_DIR). The 1 MB page is the first megabyte of the largest file,
// cut at a tag boundary.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/content/gumbo_fragment.h"
#include "app/content/html_to_delta.h"
#include "app/content/render_delta.h"

namespace {

namespace fs = std::filesystem;
using tessaron::content::htmlToDelta;
using tessaron::content::renderDelta;

// pages holds each file's full text, bytes is their total size (the throughput base), and
// megabytePage is the trimmed copy of the largest file.
struct Corpus {
  std::vector<std::string> pages;
  std::size_t bytes = 0;
  std::string megabytePage;
};

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const Corpus& corpus() {
  // The corpus is built once, on first use, and every benchmark shares it; each benchmark calls
  // this before its timed loop, so the disk work is never timed.
  static const Corpus c = [] {
    Corpus out;
    const char* dir = std::getenv("TESSARON_BENCH_HTML_DIR");
    const fs::path root = dir != nullptr ? dir : "/usr/share/doc";
    std::vector<fs::path> files;
    std::error_code ec;
    // The error_code overloads keep the walk from throwing; any error ends it, keeping the files
    // found so far.
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (!it->is_regular_file(ec) || it->path().extension() != ".html") continue;
      // 64 * 1024 is 65,536 bytes; smaller files are left out.
      if (it->file_size(ec) >= 64 * 1024) files.push_back(it->path());
    }
    // Sorting gives the same page order, and the same tie-break for the largest file, on every
    // run.
    std::sort(files.begin(), files.end());
    fs::path largest;
    std::uintmax_t largestSize = 0;
    for (const auto& f : files) {
      out.pages.push_back(readFile(f));
      out.bytes += out.pages.back().size();
      // The strict comparison keeps the first file in sorted order when sizes tie.
      if (fs::file_size(f, ec) > largestSize) {
        largestSize = fs::file_size(f, ec);
        largest = f;
      }
    }
    if (!largest.empty()) {
      std::string big = readFile(largest);
      // 1u << 20 is 1,048,576 bytes. rfind looks for the last '<' at or before that offset, so the
      // cut falls just before a tag; with no '<' at all, it is a hard cut at 1 MB.
      if (big.size() > (1u << 20)) {
        const std::size_t cut = big.rfind('<', 1u << 20);
        big.resize(cut == std::string::npos ? (1u << 20) : cut);
      }
      out.megabytePage = std::move(big);
    }
    return out;
  }();
  return c;
}

void BM_HtmlToDelta_Corpus(benchmark::State& state) {
  const Corpus& c = corpus();
  // An empty corpus marks the benchmark as skipped instead of timing empty loops.
  if (c.pages.empty()) {
    state.SkipWithError("no HTML corpus found");
    return;
  }
  for (auto _ : state) {
    for (const auto& page : c.pages) benchmark::DoNotOptimize(htmlToDelta(page));
  }
  // Each iteration converts the whole corpus once, so bytes per iteration is the corpus total.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.bytes));
  state.counters["pages"] = static_cast<double>(c.pages.size());
}

void BM_RenderDelta_Corpus(benchmark::State& state) {
  const Corpus& c = corpus();
  if (c.pages.empty()) {
    state.SkipWithError("no HTML corpus found");
    return;
  }
  std::vector<tessaron::Json> docs;
  // The pages are converted before the timed loop, so only rendering is measured.
  for (const auto& page : c.pages) docs.push_back(htmlToDelta(page));
  for (auto _ : state) {
    for (const auto& d : docs) benchmark::DoNotOptimize(renderDelta(d));
  }
  // Measured against the source HTML so the two figures add up to the round trip.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.bytes));
}

void BM_Sanitise_Corpus(benchmark::State& state) {
  const Corpus& c = corpus();
  if (c.pages.empty()) {
    state.SkipWithError("no HTML corpus found");
    return;
  }
  for (auto _ : state) {
    // The full round trip feeds each conversion straight into rendering.
    for (const auto& page : c.pages) benchmark::DoNotOptimize(renderDelta(htmlToDelta(page)));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.bytes));
}

void BM_Sanitise_OneMegabytePage(benchmark::State& state) {
  const Corpus& c = corpus();
  if (c.megabytePage.empty()) {
    state.SkipWithError("no HTML corpus found");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(renderDelta(htmlToDelta(c.megabytePage)));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.megabytePage.size()));
  // The page size is reported in KiB to show how much the trim left.
  state.counters["pageKB"] = static_cast<double>(c.megabytePage.size()) / 1024.0;
}

// The HTML5 parse alone (tree building included): the floor under the conversion.
void BM_ParseOnly_OneMegabytePage(benchmark::State& state) {
  const Corpus& c = corpus();
  if (c.megabytePage.empty()) {
    state.SkipWithError("no HTML corpus found");
    return;
  }
  for (auto _ : state) {
    // The fragment is built and destroyed inside the loop, so both the parse and the tree teardown
    // are timed.
    tessaron::content::GumboFragment fragment(c.megabytePage);
    benchmark::DoNotOptimize(fragment.root());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.megabytePage.size()));
}

BENCHMARK(BM_HtmlToDelta_Corpus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderDelta_Corpus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sanitise_Corpus)->Unit(benchmark::kMillisecond);
// Nine repetitions are reported only as aggregates (mean, median, spread), which evens out noise
// on the single large page.
BENCHMARK(BM_ParseOnly_OneMegabytePage)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Sanitise_OneMegabytePage)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
