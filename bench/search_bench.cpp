// Search latency of the in-memory index against SQLite FTS5 (trigram tokenizer) over the
// same page documents, in one run. For each library size: generate the library, load its
// page files, build both indexes, then time 200 corpus queries (1–3 terms, Chinese and
// Latin) on each and print median and p99 per query and the ratio ours / FTS5.
//
// Usage: bench_search [--pages=10000,100000] [--queries=200] [--reps=5] [--dir=/tmp/...]
//
// FTS5 query form: a term of 3 or more characters goes into one MATCH expression
// ("t1" AND "t2", each a quoted substring); shorter terms cannot use trigrams and become
// (title LIKE '%t%' OR tags LIKE ... OR body LIKE ...), the documented FTS5 fallback.
// Both sides stop at 50 results. Ours also builds the per-field match and the snippet.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/json.h"
#include "app/store/search/search_records.h"
#include "app/store/search/search_index.h"
#include "app/text/lower_case.h"
#include "app/text/utf8.h"
#include "bench/support/library_generator.h"

namespace {

using Clock = std::chrono::steady_clock;
using tessaron::store::IndexedDocument;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

struct Options {
  std::vector<std::size_t> sizes = {10000, 100000};
  std::size_t queries = 200;
  int reps = 5;
  std::string dir = "/tmp/tessaron-bench-search";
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

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

std::vector<std::string> splitTerms(const std::string& query) {
  std::vector<std::string> terms;
  std::stringstream ss(tessaron::text::toLowerSimple(query));
  for (std::string t; ss >> t;) terms.push_back(t);
  return terms;
}

void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

class Fts5 {
 public:
  explicit Fts5(const std::vector<IndexedDocument>& docs) {
    check(sqlite3_open(":memory:", &db_), db_, "open");
    exec("CREATE VIRTUAL TABLE docs USING fts5(title, tags, body, tokenize='trigram')");
    exec("BEGIN");
    sqlite3_stmt* ins = nullptr;
    check(sqlite3_prepare_v2(db_, "INSERT INTO docs(rowid, title, tags, body) VALUES (?,?,?,?)", -1, &ins, nullptr), db_,
          "prepare insert");
    std::int64_t rowid = 0;
    for (const IndexedDocument& d : docs) {
      std::string tags;
      for (const std::string& t : d.tags) tags += t + "\n";
      sqlite3_bind_int64(ins, 1, ++rowid);
      sqlite3_bind_text(ins, 2, d.title.data(), static_cast<int>(d.title.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 3, tags.data(), static_cast<int>(tags.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 4, d.text.data(), static_cast<int>(d.text.size()), SQLITE_TRANSIENT);
      check(sqlite3_step(ins), db_, "insert");
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    exec("COMMIT");
    exec("INSERT INTO docs(docs) VALUES('optimize')");
  }
  ~Fts5() {
    for (auto& s : cache_) sqlite3_finalize(s.second);
    sqlite3_close(db_);
  }
  Fts5(const Fts5&) = delete;
  Fts5& operator=(const Fts5&) = delete;

  // Returns the number of rows; the statement is prepared once per query text.
  std::size_t run(const std::string& query, int limit) {
    sqlite3_stmt* stmt = prepared(query, limit);
    std::size_t rows = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      (void)sqlite3_column_text(stmt, 1);  // fetch the title like a result list would
      ++rows;
    }
    check(rc, db_, "step");
    sqlite3_reset(stmt);
    return rows;
  }

 private:
  void exec(const char* sql) { check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), db_, sql); }

  sqlite3_stmt* prepared(const std::string& query, int limit) {
    for (auto& s : cache_)
      if (s.first == query) return s.second;
    std::string match;
    std::vector<std::string> likes;
    for (const std::string& term : splitTerms(query)) {
      if (tessaron::text::codePointCount(term) >= 3) {
        std::string quoted = "\"";
        for (const char c : term) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += "\"";
        match += (match.empty() ? "" : " AND ") + quoted;
      } else {
        likes.push_back(term);
      }
    }
    std::string sql = "SELECT rowid, title FROM docs WHERE 1";
    if (!match.empty()) sql += " AND docs MATCH ?1";
    for (std::size_t i = 0; i < likes.size(); ++i) {
      const std::string p = "?" + std::to_string(i + 2);
      sql += " AND (title LIKE " + p + " OR tags LIKE " + p + " OR body LIKE " + p + ")";
    }
    sql += " LIMIT " + std::to_string(limit);
    sqlite3_stmt* stmt = nullptr;
    check(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), db_, sql.c_str());
    if (!match.empty()) sqlite3_bind_text(stmt, 1, match.c_str(), -1, SQLITE_TRANSIENT);
    for (std::size_t i = 0; i < likes.size(); ++i) {
      std::string pattern = "%";
      for (const char c : likes[i]) pattern += (c == '%' || c == '_') ? ' ' : c;
      pattern += "%";
      sqlite3_bind_text(stmt, static_cast<int>(i + 2), pattern.c_str(), -1, SQLITE_TRANSIENT);
    }
    cache_.emplace_back(query, stmt);
    return stmt;
  }

  sqlite3* db_ = nullptr;
  std::vector<std::pair<std::string, sqlite3_stmt*>> cache_;
};

struct Stats {
  double median = 0;
  double p99 = 0;
};

template <class Fn>
Stats timeQueries(const std::vector<std::string>& queries, int reps, Fn&& fn, std::vector<double>* perQuery) {
  std::vector<double> times;
  for (const std::string& q : queries) {
    std::vector<double> samples;
    for (int r = 0; r < reps; ++r) {
      const auto t0 = Clock::now();
      fn(q);
      samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    times.push_back(percentile(samples, 0.5));
  }
  if (perQuery) *perQuery = times;
  return Stats{percentile(times, 0.5), percentile(times, 0.99)};
}

}  // namespace

int main(int argc, char** argv) try {
  const Options opt = parse(argc, argv);
  auto t0 = Clock::now();
  const tessaron::bench::Corpus corpus = tessaron::bench::loadCorpus();
  std::printf("corpus: %zu zh + %zu en manual pages, %zu bytes of text (%.0f ms)\n", corpus.chineseDocuments,
              corpus.englishDocuments, corpus.bytes, msSince(t0));
  const std::vector<std::string> queries = tessaron::bench::sampleQueries(corpus, opt.queries, 2026);
  std::size_t cjk = 0, allLong = 0;
  for (const std::string& q : queries) {
    bool anyCjk = false, longTerms = true;
    for (const std::string& t : splitTerms(q)) {
      anyCjk |= tessaron::text::codePointCount(t) != t.size();
      longTerms &= tessaron::text::codePointCount(t) >= 3;
    }
    cjk += anyCjk;
    allLong += longTerms;
  }
  std::printf("queries: %zu (%zu with Chinese terms, %zu with every term >= 3 characters)\n", queries.size(), cjk,
              allLong);
  std::printf("examples:");
  for (std::size_t i = 0; i < std::min<std::size_t>(8, queries.size()); ++i) std::printf(" [%s]", queries[i].c_str());
  std::printf("\n\n");

  for (const std::size_t pages : opt.sizes) {
    const std::string path = opt.dir + "/lib-" + std::to_string(pages);
    t0 = Clock::now();
    tessaron::bench::GeneratorOptions gen;
    gen.pageCount = pages;
    const tessaron::bench::GeneratedLibrary lib = tessaron::bench::generateLibrary(path, gen, corpus);
    std::printf("== %zu pages (%zu live, %.1f MB of page files; generated in %.0f ms)\n", pages, lib.liveIds.size(),
                static_cast<double>(lib.bytes) / 1e6, msSince(t0));

    t0 = Clock::now();
    std::vector<IndexedDocument> docs;
    docs.reserve(lib.liveIds.size());
    std::size_t textBytes = 0;
    for (const std::string& id : lib.liveIds) {
      const auto record = tessaron::Json::parse(readFile(path + "/pages/" + id + ".json"));
      auto doc = tessaron::store::indexedDocumentFromRecord(record);
      textBytes += doc->text.size();
      docs.push_back(std::move(*doc));
    }
    std::printf("   loaded %zu documents, %.1f MB of body text (%.0f ms)\n", docs.size(),
                static_cast<double>(textBytes) / 1e6, msSince(t0));

    t0 = Clock::now();
    tessaron::store::SearchIndex index;
    for (const IndexedDocument& d : docs) index.upsert(d, "f");
    std::printf("   build: ours %.0f ms", msSince(t0));
    t0 = Clock::now();
    Fts5 fts(docs);
    std::printf(", FTS5 trigram %.0f ms\n", msSince(t0));

    std::size_t ourHits = 0, ftsHits = 0;
    for (const std::string& q : queries) {
      ourHits += index.search(q, 50).size();
      ftsHits += fts.run(q, 50);
    }
    std::vector<double> oursPer, ftsPer;
    const Stats ours = timeQueries(queries, opt.reps, [&](const std::string& q) { return index.search(q, 50).size(); }, &oursPer);
    const Stats theirs = timeQueries(queries, opt.reps, [&](const std::string& q) { return fts.run(q, 50); }, &ftsPer);
    std::printf("   results per query (limit 50): ours %.1f, FTS5 %.1f\n", static_cast<double>(ourHits) / queries.size(),
                static_cast<double>(ftsHits) / queries.size());
    std::printf("   P2 %zu pages  ours  median %8.1f us  p99 %8.1f us\n", pages, ours.median, ours.p99);
    std::printf("   P2 %zu pages  FTS5  median %8.1f us  p99 %8.1f us\n", pages, theirs.median, theirs.p99);
    std::printf("   P2 %zu pages  ratio ours/FTS5: median %.3f  p99 %.3f  (target <= 0.5)\n", pages,
                ours.median / theirs.median, ours.p99 / theirs.p99);
    // The subset FTS5 answers from its trigram index (no short terms, no LIKE scan).
    std::vector<double> oursLong, ftsLong;
    for (std::size_t i = 0; i < queries.size(); ++i) {
      bool longTerms = true;
      for (const std::string& t : splitTerms(queries[i])) longTerms &= tessaron::text::codePointCount(t) >= 3;
      if (longTerms) {
        oursLong.push_back(oursPer[i]);
        ftsLong.push_back(ftsPer[i]);
      }
    }
    if (!oursLong.empty()) {
      std::printf("   P2 %zu pages  terms>=3 only (%zu queries): ours median %.1f p99 %.1f us, FTS5 median %.1f p99 %.1f us, ratio %.3f / %.3f\n",
                  pages, oursLong.size(), percentile(oursLong, 0.5), percentile(oursLong, 0.99),
                  percentile(ftsLong, 0.5), percentile(ftsLong, 0.99),
                  percentile(oursLong, 0.5) / percentile(ftsLong, 0.5), percentile(oursLong, 0.99) / percentile(ftsLong, 0.99));
    }
    std::printf("\n");
  }
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "bench_search: %s\n", e.what());
  return 1;
}
