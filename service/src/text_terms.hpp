#pragma once
// Language-light text tools for the offline engine: UTF-8 handling, sentences, and
// "terms" — lower-cased Latin words plus overlapping CJK character pairs, which
// approximate words well enough for overlap scoring without a dictionary.

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::service {

std::u32string decodeUtf8(std::string_view s);  // invalid bytes become U+FFFD
std::string encodeUtf8(std::u32string_view s);
bool isCjk(char32_t c);

std::size_t charCount(std::string_view s);
// At most `n` code points; when cut, the cut is made before `n` and nothing is appended.
std::string truncateChars(std::string_view s, std::size_t n);
// Collapses runs of white space into one space and trims.
std::string collapseSpace(std::string_view s);

// Sentences split after 。！？!?；; and ". ", and at line breaks; trimmed, non-empty.
std::vector<std::string> splitSentences(std::string_view text);

// Terms of a text (see above); duplicates kept, in order.
std::vector<std::string> terms(std::string_view text);
std::set<std::string> termSet(std::string_view text);
// |a ∩ b| / |a ∪ b|; 0 for two empty sets.
double jaccard(const std::set<std::string>& a, const std::set<std::string>& b);
// Share of `needles` found in `hay`; 0 when `needles` is empty.
double coverage(const std::set<std::string>& needles, const std::set<std::string>& hay);

// Lower-case kebab-case slug; CJK characters are kept, other symbols become "-".
std::string slugify(std::string_view title);

}  // namespace tessaron::service
