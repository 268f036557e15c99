#pragma once
// The word lists of the offline engine's key words: what is never a tag.

#include <string_view>

namespace tessaron::service {

// Words of grammar and words every text has (这个, 可以, the, which …), lower-cased
// Latin: never a key word, never part of one.
bool isGrammarWord(std::string_view word);
// Nouns too broad to be a tag (金融, 技术, 数据, 笔记, ai, saas …) that still form words
// with a glued character (数据|库, 服务|器).
bool isBroadWord(std::string_view word);
// Single characters of grammar (的, 了, 在 …): never glued into a word.
bool isFunctionChar(char32_t c);
// Numerals and ordinal marks (一, 二, 第 …).
bool isNumeralChar(char32_t c);

}  // namespace tessaron::service
