#pragma once
// Interning of index tokens to dense ids, so postings live in one flat array and the hot
// indexing path builds no strings: CJK characters go through a direct table, CJK pairs
// through an open-addressing hash on their packed code points, word runs through a
// string map with heterogeneous lookup. Not thread-safe; the index guards it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
  struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };

  std::uint32_t internPair(std::uint32_t key);
  std::optional<std::uint32_t> findPair(std::uint32_t key) const;
  void growPairs();

  std::uint32_t next_ = 0;
  // CJK characters are all below U+10000: id + 1 per code point, 0 when absent.
  std::vector<std::uint32_t> chars_;
  // Open addressing with linear probing; key 0 marks an empty cell (a packed CJK pair is
  // never 0). Kept at most half full.
  std::vector<std::uint32_t> pairKeys_;
  std::vector<std::uint32_t> pairIds_;
  std::size_t pairCount_ = 0;
  std::unordered_map<std::string, std::uint32_t, StringHash, std::equal_to<>> words_;
};

}  // namespace tessaron::store
