#pragma once
// Synthetic libraries for benchmarks, built from real text that Debian ships.
//
// Corpus (text not written by this project):
//   Chinese: the manual pages of the Debian package `manpages-zh`
//            (/usr/share/man/zh_CN/man*/*.gz, mixed Chinese prose with English
//            command names and options);
//   English: the manual pages of the Debian packages `manpages` and `manpages-dev`
//            (/usr/share/man/man{2,3,4,5,7}/*.gz).
// Each manual page is decompressed with `gzip -dc`, stripped of its formatting
// requests and split into sections; a section (heading + paragraphs) becomes the body
// of one page. Install the packages with
//   apt-get install -y --no-install-recommends manpages-zh manpages manpages-dev
//
// generateLibrary(path, options, corpus) writes a complete library folder:
//   manifest.json (counters matching the files), pages/<id>.json, trash/<id>.json
//   (about 1% of the pages, some of them absorbed by merges), groups.json (a tree up to
//   4 levels deep, plus the root groups "模板" and "日记"; `groupCount` groups in all
//   when given), tombstones.json (empty).
// Page records carry real titles (the manual page's one-line description, or its name
// and section heading), slugs made by the store's slug rule and unique among live pages,
// page types, tags (manual section, topic words, page name), a Delta body with a
// header line and the section's paragraphs, `content.text`, a summary for some pages,
// forward relations with their inverse twins (confidence and status by the store's
// thresholds), a few unresolved relations, group ids for ~70% of the pages and times
// spread over the two years before `options.nowMs`. Everything is deterministic for a
// given seed and corpus. Sizes of interest: 1k, 10k and 100k pages.
//
// sampleQueries(corpus, n, seed) draws n search queries of 1–3 real terms from the
// same corpus: Latin words and Chinese words (2–4 Han characters taken from the text),
// roughly half of each.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessaron::bench {

struct CorpusSection {
  std::string heading;
  std::vector<std::string> paragraphs;
};

struct CorpusDocument {
  std::string name;         // manual page name, e.g. "ls"
  std::string description;  // one-line description from its NAME section
  std::string language;     // "zh" or "en"
  int manSection = 0;       // 1..8
  std::vector<CorpusSection> sections;
};

struct Corpus {
  std::vector<CorpusDocument> documents;
  std::size_t chineseDocuments = 0;
  std::size_t englishDocuments = 0;
  std::size_t bytes = 0;  // plain text kept
};

// Loads both languages. Throws std::runtime_error when either is missing (packages
// not installed). `maxDocumentsPerLanguage` 0 means all.
Corpus loadCorpus(std::size_t maxDocumentsPerLanguage = 0);

struct GeneratorOptions {
  std::size_t pageCount = 1000;
  std::uint64_t seed = 42;
  std::int64_t nowMs = 1767225600000;  // 2026-01-01T00:00:00.000Z
  double trashShare = 0.01;
  double groupedShare = 0.7;
  // Groups to make, the two special ones included; 0: one per 50 pages (8 to 400).
  std::size_t groupCount = 0;
};

struct GeneratedLibrary {
  std::string path;
  std::vector<std::string> liveIds;    // in creation order
  std::vector<std::string> liveSlugs;  // same order
  std::vector<std::string> liveTitles;
  std::vector<std::string> trashIds;
  std::size_t groups = 0;
  std::size_t relations = 0;  // outgoing relations written, twins included
  std::size_t merges = 0;
  std::uint64_t bytes = 0;  // bytes of page files written
};

// Writes the library into `libraryPath` (created when missing; existing pages/ and
// trash/ are removed first so the counters match).
GeneratedLibrary generateLibrary(const std::string& libraryPath, const GeneratorOptions& options,
                                 const Corpus& corpus);

std::vector<std::string> sampleQueries(const Corpus& corpus, std::size_t count, std::uint64_t seed);

}  // namespace tessaron::bench
