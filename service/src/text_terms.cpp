/*
 * Converts UTF-8 to and from code points, and builds every other helper on that conversion.
 * Sentence splitting, term extraction, overlap scores and slugs all decode first, work on
 * char32_t, then re-encode. Invalid input never throws: bad bytes become U+FFFD and pass through
 * as non-word characters.
 */
#include "text_terms.hpp"

#include <algorithm>
#include <cctype>

namespace tessaron::service {

std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    char32_t cp = 0;
    if (c < 0x80) { len = 1; cp = c; }
    else if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
    // A lead byte of the form 10xxxxxx or 11111xxx leaves len at 0, and a sequence that runs past
    // the end also fails here. Either way only one byte is consumed below. Example: a trailing E4
    // B8 yields two U+FFFD, one per byte.
    bool ok = len > 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Surrogate halves and values above U+10FFFF are rejected even when their bytes are well
    // formed.
    if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD);
      i += 1;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::string encodeUtf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t cp : s) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      // Example for U+4E2D: shifting right by 12 gives 4, so E4; the middle six bits 0x38 give B8;
      // the low six bits 0x2D give AD.
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// Covers the CJK Unified Ideographs block, extensions A and B, and the compatibility ideographs.
// Kana, hangul and CJK punctuation fall outside, so terms() treats them as separators.
bool isCjk(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2A6DF) ||
         (c >= 0xF900 && c <= 0xFAFF);
}

std::size_t charCount(std::string_view s) { return decodeUtf8(s).size(); }

std::string truncateChars(std::string_view s, std::size_t n) {
  const auto u = decodeUtf8(s);
  // Even when nothing is cut the text is re-encoded, so invalid bytes come back as U+FFFD.
  if (u.size() <= n) return encodeUtf8(u);
  return encodeUtf8(std::u32string_view(u).substr(0, n));
}

std::string collapseSpace(std::string_view s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      // Example: "  a \t b  " becomes "a b". Leading white space never sets the flag because out
      // is still empty. Trailing white space is dropped because a space is only written before the
      // next non-space character.
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(c);
  }
  return out;
}

std::vector<std::string> splitSentences(std::string_view text) {
  std::vector<std::string> out;
  const auto u = decodeUtf8(text);
  std::u32string cur;
  auto flush = [&] {
    std::string s = collapseSpace(encodeUtf8(cur));
    if (!s.empty()) out.push_back(std::move(s));
    cur.clear();
  };
  for (std::size_t i = 0; i < u.size(); ++i) {
    const char32_t c = u[i];
    if (c == U'\n') {
      flush();
      continue;
    }
    cur.push_back(c);
    const bool cjkEnd = c == U'。' || c == U'！' || c == U'？' || c == U'；';
    // A Latin mark ends a sentence only at the end of the text or before a plain space, so a
    // decimal like 3.14 stays intact. The full-width CJK marks end a sentence wherever they
    // appear.
    const bool latinEnd = (c == U'.' || c == U'!' || c == U'?' || c == U';') && (i + 1 == u.size() || u[i + 1] == U' ');
    if (cjkEnd || latinEnd) flush();
  }
  flush();
  return out;
}

namespace {

bool isLatinWordChar(char32_t c) { return (c < 0x80 && std::isalnum(static_cast<int>(c))) || c == U'_'; }

const std::set<std::string>& latinStopwords() {
  static const std::set<std::string> s{"the", "and", "for", "with", "that", "this", "from", "are", "was", "were",
                                       "has", "have", "not", "but", "you", "your", "its", "into", "can", "will",
                                       "a", "an", "of", "to", "in", "on", "is", "it", "as", "by", "or", "be", "at"};
  return s;
}

// Function characters that rarely belong to a content word; pairs with them are skipped.
bool isCjkFunctionChar(char32_t c) {
  static const std::u32string f = U"的了是在和与也就都而及或着过吗呢吧啊这那个一有我你他她它们上下中不为以于把被从对到说要会";
  return f.find(c) != std::u32string::npos;
}

std::string lowerAscii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return s;
}

}  // namespace

std::vector<std::string> terms(std::string_view text) {
  std::vector<std::string> out;
  const auto u = decodeUtf8(text);
  std::size_t i = 0;
  while (i < u.size()) {
    if (isLatinWordChar(u[i])) {
      std::size_t j = i;
      while (j < u.size() && isLatinWordChar(u[j])) ++j;
      std::string w = lowerAscii(encodeUtf8(std::u32string_view(u).substr(i, j - i)));
      // Example: "The C API is new" yields "api" and "new". Here "the" and "is" are stopwords, and
      // "c" is shorter than two bytes.
      if (w.size() >= 2 && !latinStopwords().count(w)) out.push_back(std::move(w));
      i = j;
    } else if (isCjk(u[i])) {
      std::size_t j = i;
      while (j < u.size() && isCjk(u[j])) ++j;
      // A lone ideograph is a term by itself; longer runs yield only overlapping pairs. Example: a
      // run of three content ideographs ABC gives AB and BC. Any pair touching a function
      // character is skipped, so a run can yield nothing.
      if (j - i == 1 && !isCjkFunctionChar(u[i])) out.push_back(encodeUtf8(std::u32string_view(u).substr(i, 1)));
      for (std::size_t k = i; k + 1 < j; ++k) {
        if (isCjkFunctionChar(u[k]) || isCjkFunctionChar(u[k + 1])) continue;
        out.push_back(encodeUtf8(std::u32string_view(u).substr(k, 2)));
      }
      i = j;
    } else {
      ++i;
    }
  }
  return out;
}

std::set<std::string> termSet(std::string_view text) {
  const auto t = terms(text);
  return {t.begin(), t.end()};
}

double jaccard(const std::set<std::string>& a, const std::set<std::string>& b) {
  if (a.empty() && b.empty()) return 0.0;
  std::size_t inter = 0;
  for (const auto& x : a) inter += b.count(x);
  // The union size is |a| + |b| minus the shared count. Example: {x,y} and {y,z} share 1, the
  // union is 3, and the score is 0.333.
  return static_cast<double>(inter) / static_cast<double>(a.size() + b.size() - inter);
}

double coverage(const std::set<std::string>& needles, const std::set<std::string>& hay) {
  if (needles.empty()) return 0.0;
  std::size_t hit = 0;
  for (const auto& x : needles) hit += hay.count(x);
  // Example: needles {a,b,c} against hay {a,c,d} give 2/3.
  return static_cast<double>(hit) / static_cast<double>(needles.size());
}

std::string slugify(std::string_view title) {
  const auto u = decodeUtf8(title);
  std::u32string out;
  for (char32_t c : u) {
    if (c < 0x80 && std::isalnum(static_cast<int>(c))) {
      out.push_back(static_cast<char32_t>(std::tolower(static_cast<int>(c))));
    } else if (isCjk(c)) {
      out.push_back(c);
    } else if (!out.empty() && out.back() != U'-') {
      out.push_back(U'-');
    }
  }
  while (!out.empty() && out.back() == U'-') out.pop_back();
  std::string s = encodeUtf8(out);
  // An empty result becomes "page"; otherwise the slug is cut to 80 code points.
  return s.empty() ? std::string("page") : truncateChars(s, 80);
}

}  // namespace tessaron::service
