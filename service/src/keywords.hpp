#pragma once
// Words of a text and the few that describe it. Words come from ICU's word break
// iterator, which segments Chinese with its dictionary; where that dictionary lacks a
// word, ICU leaves single characters (所|有权, 服务|器), so single characters that
// are not function words are glued to their neighbours when the glued form recurs.
// Key words are scored by position and frequency: title words, the first paragraph and
// repeated words; stop words and broad category words never become key words.
// All functions are safe to call concurrently.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::service {

enum class WordKind { Alpha, Number, Ideo };

// A word of a text: byte offsets into it. Spaces and punctuation are not words.
struct WordToken {
  std::size_t begin = 0;
  std::size_t end = 0;
  WordKind kind = WordKind::Alpha;
};

std::vector<WordToken> segmentWords(std::string_view text);

// One block of text (a paragraph, list item or heading) of the material.
struct TextBlock {
  std::string text;
  bool heading = false;
};

// Up to `limit` key words of a page, best first: words a person would choose as tags
// (names such as SQLite or RSA, topic words such as 所有权), never fragments, stop
// words or broad categories (金融, AI, 技术, 优化 …). A capitalised word at the start
// of an English sentence counts as a name only when it also appears capitalised
// elsewhere mid-sentence or is not spelled like a dictionary word (all capitals,
// inner capitals, digits). Empty when the material offers nothing.
std::vector<std::string> extractKeywords(std::string_view title, const std::vector<TextBlock>& blocks,
                                         std::size_t limit);

// extractKeywords over a plain text whose lines are blocks.
std::vector<std::string> salientTerms(std::string_view title, std::string_view text, std::size_t limit);

// The content words of a text (lower-cased Latin words, Chinese words and glued
// compounds, without stop words), for overlap scoring between short texts.
std::set<std::string> keywordSet(std::string_view text);

// Whether `word` (lower-cased) is a stop word or a broad category word.
bool isStopWord(std::string_view word);

}  // namespace tessaron::service
