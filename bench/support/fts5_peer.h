#pragma once
// SQLite FTS5 (trigram tokenizer) asked the same question the in-memory search index
// answers, so the two can be compared result for result:
//   - every query term must be a substring of the title, or each of some tag, or of the
//     body, all terms in the same field (title OR tags OR body);
//   - every run of ASCII letters/digits in a term must also occur as a whole word
//     somewhere in the page (the index finds words by their tokens: "gp" does not find
//     "GPU");
//   - a term without letters, digits or CJK characters makes the result empty;
//   - results in insertion order, at most `limit`.
// Texts are stored lower-cased the way the index lower-cases them, with a case-sensitive
// tokenizer, so both compare the same characters. A fourth column holds the page's words
// as " w1 w2 … " so a whole word is the trigram phrase " w ". Terms of 3+ characters go
// into the MATCH expression with column filters; shorter ones cannot use trigrams and
// are tested with LIKE on the field (the documented fallback). Statements are prepared
// once per query shape and the terms bound, as an application would.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/store/search/search_index.h"

namespace tessaron::bench {

class Fts5Peer {
 public:
  explicit Fts5Peer(const std::vector<store::IndexedDocument>& docs);
  ~Fts5Peer();
  Fts5Peer(const Fts5Peer&) = delete;
  Fts5Peer& operator=(const Fts5Peer&) = delete;

  struct Hit {
    std::int64_t row;  // 0-based position in `docs`
    std::string title;
  };
  // `wholeWords` false drops the whole-word rule (plain per-field substrings), to show
  // how much of the agreement depends on it.
  std::vector<Hit> search(std::string_view query, std::size_t limit, bool wholeWords = true);

 private:
  sqlite3_stmt* statement(const std::string& sql);
  void exec(const char* sql);

  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace tessaron::bench
