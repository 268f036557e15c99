/*
 * Draws search queries from a set of texts. Each text is split into words with an ICU word break
 * iterator, and word frequencies are counted over all texts. A fixed stop list plus the 30 most
 * frequent words of each script form the excluded set. The main loop then draws a kind, a term
 * count and one text, and picks words only from that text; draws that find no usable words are
 * thrown away and redrawn until `count` queries exist. A single mt19937_64 seeded with `seed`
 * drives every draw, so equal texts, count and seed give equal queries.
 */
#include "bench/support/query_sampler.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "app/text/char_classes.h"
#include "app/text/lower_case.h"
#include "app/text/utf8.h"

namespace tessaron::bench {
namespace {

const std::unordered_set<std::string>& stopWords() {
  static const std::unordered_set<std::string> words = {
      // English
      "a", "an", "and", "are", "as", "at", "be", "been", "but", "by", "can", "do", "does", "for", "from", "has",
      "have", "if", "in", "into", "is", "it", "its", "may", "more", "no", "not", "of", "on", "one", "only", "or",
      "other", "same", "see", "should", "so", "some", "such", "than", "that", "the", "their", "then", "there",
      "these", "this", "those", "to", "use", "used", "using", "was", "were", "when", "which", "will", "with",
      "would", "you", "your", "all", "any", "also", "each", "however", "must", "we", "they", "he", "she", "our",
      "how", "what", "where", "who", "why", "after", "before", "both", "either", "here", "most", "very",
      // Chinese
      "我们", "你们", "他们", "这个", "那个", "一个", "可以", "如果", "因为", "所以", "但是", "或者", "以及", "这些",
      "那些", "没有", "就是", "还是", "而且", "并且", "已经", "不是", "其中", "之后", "之前", "时候", "什么", "这样",
      "那么", "通过", "对于", "关于", "由于", "为了", "其他", "以下", "以上", "如下", "例如", "需要", "使用", "进行"};
  return words;
}

enum class Script { Chinese, Latin };

struct Word {
  std::string text;
  Script script;
};

class Segmenter {
 public:
  Segmenter() {
    UErrorCode status = U_ZERO_ERROR;
    iterator_.reset(icu::BreakIterator::createWordInstance(icu::Locale("zh"), status));
    // Construction fails with an exception rather than leaving a null iterator.
    if (U_FAILURE(status)) throw std::runtime_error("ICU word break iterator unavailable");
  }

  // The words of a text in order: runs of CJK characters of length 2+ that ICU calls
  // ideographic words, and runs of ASCII letters/digits with 2+ letters, lower-cased.
  std::vector<Word> words(const std::string& text) {
    std::vector<Word> out;
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    iterator_->setText(u);
    std::int32_t start = iterator_->first();
    for (std::int32_t end = iterator_->next(); end != icu::BreakIterator::DONE; start = end, end = iterator_->next()) {
      // Spaces, punctuation and symbols carry this status and are skipped.
      if (iterator_->getRuleStatus() == UBRK_WORD_NONE) continue;
      std::string w;
      u.tempSubStringBetween(start, end).toUTF8String(w);
      const std::u32string cps = text::decodeUtf8(w);
      const bool cjk = std::all_of(cps.begin(), cps.end(), [](char32_t c) { return text::isCjk(c); });
      if (cjk) {
        // Single CJK characters are dropped; an empty token also ends here, since all_of holds on
        // an empty range.
        if (cps.size() >= 2) out.push_back({w, Script::Chinese});
        continue;
      }
      // Lower-casing comes first, so "Grep" is kept as "grep"; "x86" is dropped for having one
      // letter, as is any token that mixes scripts.
      const std::string lower = text::toLowerSimple(w);
      const bool latin = std::all_of(lower.begin(), lower.end(), [](char c) { return text::isLowerAsciiAlnum(static_cast<unsigned char>(c)); });
      const auto letters = std::count_if(lower.begin(), lower.end(), [](char c) { return c >= 'a' && c <= 'z'; });
      if (latin && letters >= 2) out.push_back({lower, Script::Latin});
    }
    return out;
  }

 private:
  std::unique_ptr<icu::BreakIterator> iterator_;
};

// Two adjacent code points swapped (the middle ones), so the word keeps its letters.
std::string misspelt(const std::string& word) {
  std::u32string cps = text::decodeUtf8(word);
  // A one-code-point word is doubled ("a" becomes "aa") so the result still differs from the word.
  if (cps.size() < 2) return word + word;
  const std::size_t at = (cps.size() - 1) / 2;
  std::swap(cps[at], cps[at + 1]);
  // When the swapped pair is equal, the first code point is appended so the word still changes:
  // "book" has at = 1, swapping "o" with "o" leaves it, and it becomes "bookb"; "grep" becomes
  // "gerp".
  if (cps[at] == cps[at + 1]) cps.push_back(cps.front());
  return text::encodeUtf8(cps);
}

}  // namespace

const char* kindName(SampledQuery::Kind kind) {
  switch (kind) {
    case SampledQuery::Kind::Chinese: return "chinese";
    case SampledQuery::Kind::Latin: return "latin";
    case SampledQuery::Kind::Mixed: return "mixed";
    case SampledQuery::Kind::Miss: return "miss";
  }
  // Reached only for values outside the enumerators.
  return "";
}

std::vector<SampledQuery> sampleQueries(const std::vector<std::string>& texts, std::size_t count, std::uint64_t seed) {
  if (texts.empty()) throw std::runtime_error("no texts to draw queries from");
  Segmenter segmenter;
  std::vector<std::vector<Word>> segmented;
  segmented.reserve(texts.size());
  std::unordered_map<std::string, std::size_t> frequency;
  for (const std::string& t : texts) {
    segmented.push_back(segmenter.words(t));
    for (const Word& w : segmented.back()) ++frequency[w.text];
  }
  // The most frequent words of each script act as stop words too.
  std::unordered_set<std::string> excluded = stopWords();
  for (const Script script : {Script::Chinese, Script::Latin}) {
    std::vector<std::pair<std::size_t, std::string>> ranked;
    for (const auto& doc : segmented)
      for (const Word& w : doc)
        if (w.script == script) ranked.emplace_back(frequency[w.text], w.text);
    std::sort(ranked.begin(), ranked.end(), std::greater<>());
    ranked.erase(std::unique(ranked.begin(), ranked.end()), ranked.end());
    for (std::size_t i = 0; i < ranked.size() && i < 30; ++i) excluded.insert(ranked[i].second);
  }

  std::mt19937_64 rng(seed);
  // Modulo draw in [0, n); n = 0 is treated as 1 and yields 0.
  auto uniform = [&](std::size_t n) { return static_cast<std::size_t>(rng() % (n ? n : 1)); };
  // Candidate words of one text and script, each occurrence counted (frequent words of
  // the page are picked more often, as people remember them better).
  auto candidates = [&](const std::vector<Word>& doc, Script script) {
    std::vector<std::string> out;
    for (const Word& w : doc)
      if (w.script == script && !excluded.count(w.text)) out.push_back(w.text);
    return out;
  };
  auto pickDistinct = [&](const std::vector<std::string>& from, std::size_t n, std::vector<std::string>& into) {
    // At most 20 draws, so a text with few distinct candidates can yield fewer than `n` words;
    // `from` must be non-empty, which each caller checks first.
    for (int attempt = 0; attempt < 20 && n > 0; ++attempt) {
      const std::string& w = from[uniform(from.size())];
      if (std::find(into.begin(), into.end(), w) != into.end()) continue;
      into.push_back(w);
      --n;
    }
  };

  std::vector<SampledQuery> out;
  while (out.size() < count) {
    const std::size_t roll = uniform(100);
    // Rolls 0–39 give Chinese, 40–69 Latin, 70–84 Mixed and 85–99 Miss; the term rolls give 1 term
    // for 0–44, 2 for 45–84 and 3 for 85–99.
    SampledQuery::Kind kind = roll < 40 ? SampledQuery::Kind::Chinese
                              : roll < 70 ? SampledQuery::Kind::Latin
                              : roll < 85 ? SampledQuery::Kind::Mixed
                                          : SampledQuery::Kind::Miss;
    const std::size_t termRoll = uniform(100);
    const std::size_t terms = termRoll < 45 ? 1 : termRoll < 85 ? 2 : 3;
    const std::vector<Word>& doc = segmented[uniform(segmented.size())];
    const std::vector<std::string> zh = candidates(doc, Script::Chinese);
    const std::vector<std::string> latin = candidates(doc, Script::Latin);
    std::vector<std::string> picked;
    SampledQuery::Kind base = kind;
    // A miss query is built as Chinese when the text has Chinese candidates, else as Latin; it is
    // never mixed.
    if (kind == SampledQuery::Kind::Miss) base = zh.empty() ? SampledQuery::Kind::Latin : SampledQuery::Kind::Chinese;
    if (base == SampledQuery::Kind::Chinese) {
      if (zh.empty()) continue;
      pickDistinct(zh, terms, picked);
    } else if (base == SampledQuery::Kind::Latin) {
      if (latin.empty()) continue;
      pickDistinct(latin, terms, picked);
    } else {
      if (zh.empty() || latin.empty()) continue;
      pickDistinct(zh, 1, picked);
      // Mixed queries hold one Chinese word and one Latin word, or two Latin words when three
      // terms were drawn.
      pickDistinct(latin, terms > 2 ? 2 : 1, picked);
      // Half the time the Chinese word moves to the end: [zh, en1, en2] becomes [en1, en2, zh].
      if (uniform(2) == 0) std::rotate(picked.begin(), picked.begin() + 1, picked.end());
    }
    if (picked.empty()) continue;
    if (kind == SampledQuery::Kind::Miss) {
      // Only one randomly chosen term is misspelt; the others stay real words of the text.
      std::string& victim = picked[uniform(picked.size())];
      victim = misspelt(victim);
    }
    std::string q;
    for (const std::string& t : picked) q += (q.empty() ? "" : " ") + t;
    out.push_back(SampledQuery{q, kind});
  }
  return out;
}

}  // namespace tessaron::bench
