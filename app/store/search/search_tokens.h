#pragma once
// Tokenisation for the in-memory search index. Chinese has no word boundaries, so runs of
// CJK characters are indexed as single characters plus adjacent pairs; everything else is
// indexed as runs of ASCII letters and digits; all other characters only separate tokens.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/text/char_classes.h"
#include "app/text/lower_case.h"
#include "app/text/utf8.h"

namespace tessaron::store {

// The token set of a text, in first-insertion order: the text is lower-cased and walked
// by code point; each CJK run adds its single characters then its adjacent pairs, each
// word run ("a"–"z", "0"–"9") adds itself. '深度学习GPU-4' yields
// 深 度 学 习 深度 度学 学习 gpu 4.
std::vector<std::string> indexTokens(std::string_view text);

// The tokens a query term must find: a term made only of CJK characters yields itself
// when it is one character and its adjacent pairs otherwise; any other term yields
// `indexTokens(term)` (possibly nothing, e.g. for "-").
std::vector<std::string> queryTokens(std::string_view term);

// A token without its text: a CJK character, a pair of CJK characters, or a word run.
// `word` points into a buffer owned by the scanner and is valid only during the callback.
struct TokenView {
  enum class Kind : std::uint8_t { CjkChar, CjkPair, Word };
  Kind kind;
  char32_t first = 0;
  char32_t second = 0;
  std::string_view word;
};

// Reusable buffers so that scanning many texts allocates nothing once warmed up.
struct TokenScratch {
  std::u32string cjkRun;
  std::string wordRun;
};

// Calls `emit(const TokenView&)` for every token occurrence of `indexTokens(text)` in the
// same order, without removing duplicates and without building strings.
template <class Emit>
void scanIndexTokens(std::string_view text, TokenScratch& scratch, Emit&& emit) {
  std::u32string& cjk = scratch.cjkRun;
  std::string& word = scratch.wordRun;
  cjk.clear();
  word.clear();
  auto flushCjk = [&] {
    if (cjk.empty()) return;
    for (const char32_t c : cjk) emit(TokenView{TokenView::Kind::CjkChar, c, 0, {}});
    for (std::size_t i = 1; i < cjk.size(); ++i) emit(TokenView{TokenView::Kind::CjkPair, cjk[i - 1], cjk[i], {}});
    cjk.clear();
  };
  auto flushWord = [&] {
    if (word.empty()) return;
    emit(TokenView{TokenView::Kind::Word, 0, 0, std::string_view(word)});
    word.clear();
  };
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const auto b = static_cast<unsigned char>(*p);
    char32_t cp;
    if (b < 0x80) {
      cp = (b >= 'A' && b <= 'Z') ? b + 32u : b;
      ++p;
    } else {
      cp = text::simpleLower(text::decodeUtf8(p, end));
    }
    if (text::isCjk(cp)) {
      flushWord();
      cjk.push_back(cp);
    } else if (text::isLowerAsciiAlnum(cp)) {
      flushCjk();
      word.push_back(static_cast<char>(cp));
    } else {
      flushCjk();
      flushWord();
    }
  }
  flushCjk();
  flushWord();
}

// True when the lower-cased term is non-empty and made only of CJK characters.
bool isAllCjk(std::string_view loweredTerm) noexcept;

// The text form of a token (UTF-8).
std::string tokenText(const TokenView& token);

}  // namespace tessaron::store
