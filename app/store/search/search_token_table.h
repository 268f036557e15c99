#pragma once
// Interning of index tokens to dense ids, so postings live in one flat array and the hot
// indexing path builds no strings: CJK characters go through a direct table, CJK pairs
// through an open-addressing hash on their packed code points, word runs through an
// open-addressing hash over one buffer of their bytes. Not thread-safe; the index
// guards it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/store/search/search_tokens.h"

namespace tessaron::store {

class SearchTokenTable {
 public:
  SearchTokenTable();

  // The id of the token, assigning the next free id to a new token.
  std::uint32_t intern(const TokenView& token);
  // The id of a known token, or nullopt.
  std::optional<std::uint32_t> find(const TokenView& token) const;
  // Number of ids handed out (ids are 0 .. size()-1).
  std::uint32_t size() const { return next_; }
  void clear();

 private:
  // A word's cell: its hash, where its bytes are in `wordBytes_`, and its id. Lookups
  // compare hashes first and touch the bytes only on a match; a node-based map visited
  // three scattered places per word, the cost of indexing a large library.
  struct WordCell {
    std::uint64_t hash = 0;
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t idPlusOne = 0;  // 0: empty cell
  };

  std::uint32_t internPair(std::uint32_t key);
  std::optional<std::uint32_t> findPair(std::uint32_t key) const;
  void growPairs();
  // The cell holding `word`, or the empty cell where it would go.
  std::size_t wordCellOf(std::string_view word, std::uint64_t hash) const;
  void growWords();

  std::uint32_t next_ = 0;
  // CJK characters are all below U+10000: id + 1 per code point, 0 when absent.
  std::vector<std::uint32_t> chars_;
  // Open addressing with linear probing; key 0 marks an empty cell (a packed CJK pair is
  // never 0). Kept at most half full.
  std::vector<std::uint32_t> pairKeys_;
  std::vector<std::uint32_t> pairIds_;
  std::size_t pairCount_ = 0;
  std::vector<WordCell> wordCells_;  // a power of two, kept at most half full
  std::size_t wordCount_ = 0;
  std::string wordBytes_;  // every interned word, back to back
};

}  // namespace tessaron::store
