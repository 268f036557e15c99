#pragma once
// Synthetic libraries for benchmarks, cut from the real text of corpus.h.
//
// generateLibrary(path, options, corpus) writes a complete library folder:
//   manifest.json (counters matching the files), pages/<id>.json, trash/<id>.json
//   (about 1% of the pages, some of them absorbed by merges), groups.json (a tree up to
//   4 levels deep, plus the root groups "模板" and "日记"; `groupCount` groups in all
//   when given), tombstones.json (empty).
//
// Pages are cut from the corpus sections: each section is split into runs of consecutive
// paragraphs of a drawn size (log-uniform, 150 bytes to 5 kB) and every run becomes one
// page, so no text is used twice until the corpus is used up (about 30,000 pages);
// `reusedPages` counts the pages made after that, each from a window of a section with
// other bounds plus a paragraph of another document, so no page repeats another. Chinese
// and English runs alternate while both last (the Chinese text lasts for about 4,000
// pages); about 5% of the pages are bilingual (a run of one language followed by a
// paragraph of the other). A page's title is its source's title for the first run of a
// document, the document name and section heading for the first run of a section, and
// the heading plus the run's opening words otherwise.
//
// Page records carry slugs made by the store's slug rule and unique among live pages,
// page types, tags (source collection, document name, sometimes "manual"), a Delta body
// with a header line and the run's paragraphs, `content.text`, a summary for some pages,
// forward relations with their inverse twins (confidence and status by the store's
// thresholds), a few unresolved relations, group ids for ~70% of the pages and times
// spread over the two years before `options.nowMs`. Everything is deterministic for a
// given seed and corpus.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/support/corpus.h"

namespace tessaron::bench {

struct GeneratorOptions {
  std::size_t pageCount = 1000;
  std::uint64_t seed = 42;
  std::int64_t nowMs = 1767225600000;  // 2026-01-01T00:00:00.000Z
  double trashShare = 0.01;
  double groupedShare = 0.7;
  // Groups to make, the two special ones included; 0: one per 50 pages (8 to 400).
  std::size_t groupCount = 0;
  // Live pages whose title and text are kept in GeneratedLibrary::sampleTexts.
  std::size_t sampleTextCount = 3000;
};

struct GeneratedLibrary {
  std::string path;
  std::vector<std::string> liveIds;    // in creation order
  std::vector<std::string> liveSlugs;  // same order
  std::vector<std::string> liveTitles;
  std::vector<std::string> trashIds;
  std::vector<std::string> sampleTexts;  // title + "\n" + text of randomly chosen live pages
  std::size_t groups = 0;
  std::size_t relations = 0;  // outgoing relations written, twins included
  std::size_t merges = 0;
  std::size_t chinesePages = 0;
  std::size_t bilingualPages = 0;
  std::size_t reusedPages = 0;  // pages whose text repeats corpus text used before
  std::uint64_t bytes = 0;      // bytes of page files written
};

// Writes the library into `libraryPath` (created when missing; existing pages/ and
// trash/ are removed first so the counters match).
GeneratedLibrary generateLibrary(const std::string& libraryPath, const GeneratorOptions& options,
                                 const Corpus& corpus);

}  // namespace tessaron::bench
