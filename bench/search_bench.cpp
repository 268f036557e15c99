// Search latency of the in-memory index against SQLite FTS5 asked the same question
// (bench/support/fts5_peer.h), over the same pages, in one run.
//
// For each library size: generate the library, read its page files, build both indexes,
// draw queries as people type them (bench/support/query_sampler.h), then
//   1. prove both sides return the same pages in the same order for every query, without
//      a limit and at the limit the sidebar uses — the run stops with exit code 1 at the
//      first size where they differ, before anything is timed;
//   2. time every query once on each side (the first run: nothing warmed for that query),
//      then `reps` more rounds, alternating which side goes first;
// and print median, p95 and p99 per query for all queries and for the queries whose terms
// all have 3+ characters (those FTS5 answers from its trigram index alone), with the
// ratio ours / FTS5. Ours also builds the matched fields and the snippet of each result;
// FTS5 returns row and title.
//
// Usage: bench_search [--pages=10000,100000] [--queries=300] [--reps=5] [--limit=50] [--dir=DIR]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/json.h"
#include "app/store/search/search_index.h"
#include "app/store/search/search_records.h"
#include "app/text/utf8.h"
#include "bench/support/bench_stats.h"
#include "bench/support/corpus.h"
#include "bench/support/fts5_peer.h"
#include "bench/support/library_generator.h"
#include "bench/support/query_sampler.h"

namespace {

using namespace tessaron;
using bench::Clock;
using bench::percentile;

// Keeps result sizes alive so timed calls are not optimised away.
volatile std::size_t resultSink = 0;

struct Options {
  std::vector<std::size_t> sizes = {10000, 100000};
  std::size_t queries = 300;
  int reps = 5;
  std::size_t limit = 50;
  std::string dir = (std::filesystem::temp_directory_path() / "tessaron-bench-search").string();
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* key) { return a.rfind(key, 0) == 0 ? a.substr(std::string(key).size()) : std::string(); };
    if (auto v = value("--pages="); !v.empty()) {
      o.sizes.clear();
      std::stringstream ss(v);
      for (std::string part; std::getline(ss, part, ',');) o.sizes.push_back(std::stoul(part));
    } else if (auto q = value("--queries="); !q.empty()) {
      o.queries = std::stoul(q);
    } else if (auto r = value("--reps="); !r.empty()) {
      o.reps = std::stoi(r);
    } else if (auto l = value("--limit="); !l.empty()) {
      o.limit = std::stoul(l);
    } else if (auto d = value("--dir="); !d.empty()) {
      o.dir = d;
    } else {
      throw std::runtime_error("unknown argument " + a);
    }
  }
  return o;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool allTermsLong(const std::string& query) {
  std::stringstream ss(query);
  for (std::string t; ss >> t;)
    if (text::codePointCount(t) < 3) return false;
  return true;
}

// Positions in `docs` of our results (ids are unique, so the map is exact).
std::vector<std::int64_t> ourRows(const std::vector<store::SearchResult>& results,
                                  const std::map<std::string, std::int64_t>& rowOf) {
  std::vector<std::int64_t> rows;
  rows.reserve(results.size());
  for (const auto& r : results) rows.push_back(rowOf.at(r.pageId));
  return rows;
}
std::vector<std::int64_t> peerRows(const std::vector<bench::Fts5Peer::Hit>& hits) {
  std::vector<std::int64_t> rows;
  rows.reserve(hits.size());
  for (const auto& h : hits) rows.push_back(h.row);
  return rows;
}

struct Timings {
  std::vector<double> oursFirst, ftsFirst, ours, fts;  // per query, microseconds
};

void report(const char* label, std::size_t pages, const std::vector<std::size_t>& subset, const Timings& t) {
  auto pick = [&](const std::vector<double>& v) {
    std::vector<double> out;
    for (const std::size_t i : subset) out.push_back(v[i]);
    return out;
  };
  auto line = [&](const char* run, const std::vector<double>& ours, const std::vector<double>& fts) {
    const double om = percentile(ours, 0.5), o95 = percentile(ours, 0.95), o99 = percentile(ours, 0.99);
    const double fm = percentile(fts, 0.5), f95 = percentile(fts, 0.95), f99 = percentile(fts, 0.99);
    std::printf("   %6zu pages %-14s %-6s ours median %8.1f p95 %8.1f p99 %8.1f us | FTS5 median %8.1f p95 %8.1f p99 %8.1f us"
                " | ratio median %.3f p95 %.3f p99 %.3f\n",
                pages, label, run, om, o95, o99, fm, f95, f99, om / fm, o95 / f95, o99 / f99);
  };
  line("first", pick(t.oursFirst), pick(t.ftsFirst));
  line("median", pick(t.ours), pick(t.fts));
}

}  // namespace

int main(int argc, char** argv) try {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress shows in a log file as it happens
  const Options opt = parse(argc, argv);
  std::printf("load average at start: %s\n", bench::loadAverage().c_str());
  auto t0 = Clock::now();
  const bench::Corpus corpus = bench::loadCorpus();
  std::printf("corpus: %zu zh + %zu en documents, %zu paragraphs (%zu repeated ones dropped), %.1f MB of text (%.0f ms)\n",
              corpus.chineseDocuments, corpus.englishDocuments, corpus.paragraphs, corpus.duplicateParagraphsDropped,
              static_cast<double>(corpus.bytes) / 1e6, bench::msSince(t0));

  for (const std::size_t pages : opt.sizes) {
    const std::string path = opt.dir + "/lib-" + std::to_string(pages);
    t0 = Clock::now();
    bench::GeneratorOptions gen;
    gen.pageCount = pages;
    const bench::GeneratedLibrary lib = bench::generateLibrary(path, gen, corpus);
    std::printf("\n== %zu pages (%zu live, %zu Chinese, %zu bilingual, %zu reusing text; %.1f MB of page files; generated in %.0f ms)\n",
                pages, lib.liveIds.size(), lib.chinesePages, lib.bilingualPages, lib.reusedPages,
                static_cast<double>(lib.bytes) / 1e6, bench::msSince(t0));

    t0 = Clock::now();
    std::vector<store::IndexedDocument> docs;
    docs.reserve(lib.liveIds.size());
    std::map<std::string, std::int64_t> rowOf;
    for (const std::string& id : lib.liveIds) {
      auto doc = store::indexedDocumentFromRecord(Json::parse(readFile(path + "/pages/" + id + ".json")));
      rowOf.emplace(doc->id, static_cast<std::int64_t>(docs.size()));
      docs.push_back(std::move(*doc));
    }
    std::printf("   read %zu page files (%.0f ms)\n", docs.size(), bench::msSince(t0));

    t0 = Clock::now();
    store::SearchIndex index;
    for (const store::IndexedDocument& d : docs) index.upsert(d, "f");
    std::printf("   build: ours %.0f ms", bench::msSince(t0));
    t0 = Clock::now();
    bench::Fts5Peer fts(docs);
    std::printf(", FTS5 trigram %.0f ms\n", bench::msSince(t0));

    const std::vector<bench::SampledQuery> queries = bench::sampleQueries(lib.sampleTexts, opt.queries, 2026 + pages);
    std::map<std::string, std::size_t> kinds;
    std::vector<std::size_t> all, longOnly;
    for (std::size_t i = 0; i < queries.size(); ++i) {
      ++kinds[bench::kindName(queries[i].kind)];
      all.push_back(i);
      if (allTermsLong(queries[i].text)) longOnly.push_back(i);
    }
    std::printf("   queries: %zu (", queries.size());
    for (const auto& [k, n] : kinds) std::printf("%s %zu, ", k.c_str(), n);
    std::printf("every term >= 3 characters: %zu)\n   examples:", longOnly.size());
    for (std::size_t i = 0; i < std::min<std::size_t>(12, queries.size()); ++i) std::printf(" [%s]", queries[i].text.c_str());
    std::printf("\n");

    // 1. Same results, or no figures.
    std::size_t differ = 0, differWithoutWholeWords = 0, empty = 0, totalHits = 0;
    for (const auto& q : queries) {
      const auto ours = ourRows(index.search(q.text, SIZE_MAX), rowOf);
      const auto theirs = peerRows(fts.search(q.text, SIZE_MAX));
      if (ours != theirs) {
        if (++differ <= 10)
          std::printf("   DIFFERENT: [%s] ours %zu results, FTS5 %zu\n", q.text.c_str(), ours.size(), theirs.size());
      }
      if (peerRows(fts.search(q.text, SIZE_MAX, false)) != ours) ++differWithoutWholeWords;
      const auto oursLimited = ourRows(index.search(q.text, opt.limit), rowOf);
      if (oursLimited != peerRows(fts.search(q.text, opt.limit)) && ++differ <= 10)
        std::printf("   DIFFERENT at limit %zu: [%s]\n", opt.limit, q.text.c_str());
      empty += ours.empty();
      totalHits += ours.size();
    }
    std::printf("   equal results: %s (%zu of %zu queries differ); %zu queries find nothing, %.1f pages per query on average\n",
                differ ? "NO" : "yes", differ, queries.size(), empty, static_cast<double>(totalHits) / static_cast<double>(queries.size()));
    std::printf("   (without the whole-word rule FTS5 would differ on %zu queries)\n", differWithoutWholeWords);
    if (differ) return 1;

    // 2. Timing, limit as the sidebar asks; every result checked against step 1.
    Timings t;
    auto timeOurs = [&](const std::string& q) {
      const auto s = Clock::now();
      const auto r = index.search(q, opt.limit);
      const double us = bench::usSince(s);
      if (r.size() > opt.limit) throw std::runtime_error("limit ignored");
      return us;
    };
    auto timeFts = [&](const std::string& q) {
      const auto s = Clock::now();
      const auto r = fts.search(q, opt.limit);
      const double us = bench::usSince(s);
      if (r.size() > opt.limit) throw std::runtime_error("limit ignored");
      return us;
    };
    for (std::size_t i = 0; i < queries.size(); ++i) {
      if (i % 2 == 0) {
        t.oursFirst.push_back(timeOurs(queries[i].text));
        t.ftsFirst.push_back(timeFts(queries[i].text));
      } else {
        t.ftsFirst.push_back(timeFts(queries[i].text));
        t.oursFirst.push_back(timeOurs(queries[i].text));
      }
    }
    auto timeFtsLoose = [&](const std::string& q) {
      const auto s = Clock::now();
      resultSink = fts.search(q, opt.limit, false).size();
      return bench::usSince(s);
    };
    std::vector<std::vector<double>> oursReps(queries.size()), ftsReps(queries.size()), looseReps(queries.size());
    for (int r = 0; r < opt.reps; ++r) {
      for (std::size_t i = 0; i < queries.size(); ++i) {
        if ((i + static_cast<std::size_t>(r)) % 2 == 0) {
          oursReps[i].push_back(timeOurs(queries[i].text));
          ftsReps[i].push_back(timeFts(queries[i].text));
        } else {
          ftsReps[i].push_back(timeFts(queries[i].text));
          oursReps[i].push_back(timeOurs(queries[i].text));
        }
        looseReps[i].push_back(timeFtsLoose(queries[i].text));
      }
    }
    std::vector<double> loose;
    for (std::size_t i = 0; i < queries.size(); ++i) {
      t.ours.push_back(percentile(oursReps[i], 0.5));
      t.fts.push_back(percentile(ftsReps[i], 0.5));
      loose.push_back(percentile(looseReps[i], 0.5));
    }
    std::printf("   per query, limit %zu; 'first' = each query's first run, 'median' = its median over %d more runs; load %s\n",
                opt.limit, opt.reps, bench::loadAverage().c_str());
    report("all", pages, all, t);
    report("terms>=3 chars", pages, longOnly, t);
    std::printf("   %6zu pages FTS5 without the whole-word rule (a looser question, other results): median %.1f p95 %.1f p99 %.1f us\n",
                pages, percentile(loose, 0.5), percentile(loose, 0.95), percentile(loose, 0.99));
    std::printf("   goal: ratio <= 0.5 for median and p99\n");
  }
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "bench_search: %s\n", e.what());
  return 1;
}
