#pragma once
// Search queries as people type them, drawn from the text of a library.
//
// The texts are segmented into words with ICU's word break rules (its dictionary splits
// Chinese into words); Chinese words of 2+ characters and Latin words of 2+ letters count,
// minus a list of English and Chinese stop words and the 30 most frequent words of each
// language in the texts. A query takes 1–3 of the words found together in one text (the
// way someone remembers a page), in these shares:
//   40% Chinese words, 30% Latin words (command and function names included),
//   15% mixed: a Chinese word and a Latin word of the same text,
//   15% meant to miss: one of the above with one word misspelt (two adjacent letters or
//       characters swapped).
// 1 term: 45%, 2 terms: 40%, 3 terms: 15%. Deterministic for a given seed and texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessaron::bench {

struct SampledQuery {
  std::string text;
  enum class Kind { Chinese, Latin, Mixed, Miss } kind = Kind::Chinese;
};

std::vector<SampledQuery> sampleQueries(const std::vector<std::string>& texts, std::size_t count, std::uint64_t seed);

const char* kindName(SampledQuery::Kind kind);

}  // namespace tessaron::bench
