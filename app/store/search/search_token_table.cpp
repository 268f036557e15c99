/*
 * Maps tokens to dense ids in the order they are first interned. One counter, next_, numbers all
 * three kinds, so the ids of characters, pairs and words interleave. Each kind has its own table,
 * allocated on its first intern: a 65536-slot direct array for characters, a linear-probing hash
 * keyed by packed code points for pairs, and a linear-probing hash of word cells whose bytes live
 * in one buffer. find never allocates or inserts, and clear frees every table and restarts
 * numbering at 0.
 */
#include "app/store/search/search_token_table.h"

#include <cstring>

namespace tessaron::store {
namespace {

// Both hash tables start at 4096 cells and double in size; the masks rely on these sizes staying
// powers of two.
constexpr std::size_t kInitialPairCells = 1u << 12;
constexpr std::size_t kInitialWordCells = 1u << 12;

std::uint64_t hashWord(std::string_view word) { return std::hash<std::string_view>{}(word); }

std::size_t wordStart(std::uint64_t hash, std::size_t mask) {
  // The hash is multiplied by an odd 64-bit constant and shifted down by 32 bits, and the mask
  // then keeps the low bits of the result.
  return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

// The first code point goes in the high half and the second in the low half; the key is exact
// because both are below U+10000.
std::uint32_t packPair(char32_t a, char32_t b) { return (static_cast<std::uint32_t>(a) << 16) | static_cast<std::uint32_t>(b); }

std::size_t cellOf(std::uint32_t key, std::size_t mask) {
  return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

}  // namespace

SearchTokenTable::SearchTokenTable() { clear(); }

void SearchTokenTable::clear() {
  next_ = 0;
  // Tables are allocated on first use: many short-lived indexes (tests) never need them.
  std::vector<std::uint32_t>().swap(chars_);
  std::vector<std::uint32_t>().swap(pairKeys_);
  std::vector<std::uint32_t>().swap(pairIds_);
  pairCount_ = 0;
  std::vector<WordCell>().swap(wordCells_);
  wordCount_ = 0;
  std::string().swap(wordBytes_);
}

std::uint32_t SearchTokenTable::intern(const TokenView& token) {
  switch (token.kind) {
    case TokenView::Kind::CjkChar: {
      // Masking to 16 bits loses nothing, because every code point isCjk accepts is below U+10000.
      if (chars_.empty()) chars_.assign(0x10000, 0);
      std::uint32_t& slot = chars_[token.first & 0xFFFF];
      if (slot == 0) slot = ++next_;
      return slot - 1;
    }
    case TokenView::Kind::CjkPair:
      return internPair(packPair(token.first, token.second));
    case TokenView::Kind::Word: {
      // The table grows before the lookup, even when the word turns out to be known, so it stays
      // at most half full and the probe always meets an empty cell.
      if ((wordCount_ + 1) * 2 > wordCells_.size()) growWords();
      const std::uint64_t hash = hashWord(token.word);
      WordCell& cell = wordCells_[wordCellOf(token.word, hash)];
      if (cell.idPlusOne != 0) return cell.idPlusOne - 1;
      // A new word: the cell records the offset at which its bytes are about to be appended, and
      // stores its id plus one.
      cell = WordCell{hash, wordBytes_.size(), static_cast<std::uint32_t>(token.word.size()), next_ + 1};
      wordBytes_.append(token.word);
      ++wordCount_;
      return next_++;
    }
  }
  // Reached only by a kind value outside the enumerators.
  return 0;
}

std::optional<std::uint32_t> SearchTokenTable::find(const TokenView& token) const {
  switch (token.kind) {
    case TokenView::Kind::CjkChar: {
      if (chars_.empty()) return std::nullopt;
      const std::uint32_t slot = chars_[token.first & 0xFFFF];
      if (slot == 0) return std::nullopt;
      return slot - 1;
    }
    case TokenView::Kind::CjkPair:
      return findPair(packPair(token.first, token.second));
    case TokenView::Kind::Word: {
      // An empty table means no word was ever interned, and wordCellOf would build its mask from
      // size 0.
      if (wordCells_.empty()) return std::nullopt;
      const WordCell& cell = wordCells_[wordCellOf(token.word, hashWord(token.word))];
      if (cell.idPlusOne == 0) return std::nullopt;
      return cell.idPlusOne - 1;
    }
  }
  return std::nullopt;
}

std::uint32_t SearchTokenTable::internPair(std::uint32_t key) {
  // The same half-full rule as for words, which ensures the probe below always ends.
  if ((pairCount_ + 1) * 2 > pairKeys_.size()) growPairs();
  const std::size_t mask = pairKeys_.size() - 1;
  // The probe stops at the key or at the first empty cell.
  for (std::size_t i = cellOf(key, mask);; i = (i + 1) & mask) {
    if (pairKeys_[i] == key) return pairIds_[i];
    if (pairKeys_[i] == 0) {
      pairKeys_[i] = key;
      pairIds_[i] = next_;
      ++pairCount_;
      return next_++;
    }
  }
}

std::optional<std::uint32_t> SearchTokenTable::findPair(std::uint32_t key) const {
  if (pairKeys_.empty()) return std::nullopt;
  const std::size_t mask = pairKeys_.size() - 1;
  for (std::size_t i = cellOf(key, mask);; i = (i + 1) & mask) {
    if (pairKeys_[i] == key) return pairIds_[i];
    if (pairKeys_[i] == 0) return std::nullopt;
  }
}

void SearchTokenTable::growPairs() {
  // Rehashes into a table twice as large (4096 cells on first use), re-probing each key with the
  // new mask; each id moves with its key.
  std::vector<std::uint32_t> keys(pairKeys_.empty() ? kInitialPairCells : pairKeys_.size() * 2, 0);
  std::vector<std::uint32_t> ids(keys.size(), 0);
  const std::size_t mask = keys.size() - 1;
  for (std::size_t j = 0; j < pairKeys_.size(); ++j) {
    if (pairKeys_[j] == 0) continue;
    std::size_t i = cellOf(pairKeys_[j], mask);
    while (keys[i] != 0) i = (i + 1) & mask;
    keys[i] = pairKeys_[j];
    ids[i] = pairIds_[j];
  }
  pairKeys_.swap(keys);
  pairIds_.swap(ids);
}

std::size_t SearchTokenTable::wordCellOf(std::string_view word, std::uint64_t hash) const {
  const std::size_t mask = wordCells_.size() - 1;
  for (std::size_t i = wordStart(hash, mask);; i = (i + 1) & mask) {
    const WordCell& cell = wordCells_[i];
    if (cell.idPlusOne == 0) return i;
    // Hash and length are compared before the bytes, so memcmp runs only on likely matches.
    if (cell.hash == hash && cell.length == word.size() &&
        (word.empty() || std::memcmp(wordBytes_.data() + cell.offset, word.data(), word.size()) == 0))
      return i;
  }
}

void SearchTokenTable::growWords() {
  std::vector<WordCell> cells(wordCells_.empty() ? kInitialWordCells : wordCells_.size() * 2);
  const std::size_t mask = cells.size() - 1;
  for (const WordCell& cell : wordCells_) {
    if (cell.idPlusOne == 0) continue;
    // The stored hash lets cells be placed without reading word bytes. Offsets stay valid because
    // wordBytes_ is only appended to.
    std::size_t i = wordStart(cell.hash, mask);
    while (cells[i].idPlusOne != 0) i = (i + 1) & mask;
    cells[i] = cell;
  }
  wordCells_.swap(cells);
}

}  // namespace tessaron::store
