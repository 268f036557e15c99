/*
 * Turns texts and query terms into the token strings the index stores. indexTokens runs the shared
 * scanner and keeps each token's first occurrence. queryTokens uses that same path, except for
 * terms made wholly of CJK characters, which get their own path.
 */
#include "app/store/search/search_tokens.h"

#include <unordered_set>

namespace tessaron::store {

std::string tokenText(const TokenView& token) {
  std::string out;
  switch (token.kind) {
    case TokenView::Kind::CjkChar:
      text::appendUtf8(out, token.first);
      break;
    case TokenView::Kind::CjkPair:
      text::appendUtf8(out, token.first);
      text::appendUtf8(out, token.second);
      break;
    case TokenView::Kind::Word:
      out.assign(token.word);
      break;
  }
  return out;
}

std::vector<std::string> indexTokens(std::string_view text) {
  std::vector<std::string> tokens;
  // The set drops repeats, while the vector keeps first-seen order.
  std::unordered_set<std::string> seen;
  TokenScratch scratch;
  scanIndexTokens(text, scratch, [&](const TokenView& t) {
    std::string s = tokenText(t);
    if (seen.insert(s).second) tokens.push_back(std::move(s));
  });
  return tokens;
}

bool isAllCjk(std::string_view loweredTerm) noexcept {
  if (loweredTerm.empty()) return false;
  const char* p = loweredTerm.data();
  const char* end = p + loweredTerm.size();
  while (p < end) {
    // A single non-CJK code point sends the term down the general path.
    if (!text::isCjk(text::decodeUtf8(p, end))) return false;
  }
  return true;
}

std::vector<std::string> queryTokens(std::string_view term) {
  const std::string lower = text::toLowerSimple(term);
  if (!isAllCjk(lower)) return indexTokens(lower);
  const std::u32string cps = text::decodeUtf8(lower);
  std::vector<std::string> tokens;
  // A single character is looked up as itself. Longer terms use only their pairs, so 深度学习 needs
  // 深度, 度学 and 学习, which are the pairs stored for any text that contains it.
  if (cps.size() == 1) {
    tokens.push_back(lower);
    return tokens;
  }
  for (std::size_t i = 1; i < cps.size(); ++i) {
    std::string pair;
    text::appendUtf8(pair, cps[i - 1]);
    text::appendUtf8(pair, cps[i]);
    tokens.push_back(std::move(pair));
  }
  return tokens;
}

}  // namespace tessaron::store
