#include "keywords.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "stop_words.hpp"
#include "text_terms.hpp"

namespace tessaron::service {
namespace {

// ICU iterators are not thread-safe, but cloning a prototype that nobody changes is,
// and much cheaper than creating one (which loads the rules).
std::unique_ptr<icu::BreakIterator> wordIterator() {
  static const std::unique_ptr<icu::BreakIterator> prototype = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> bi(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) bi.reset();
    return bi;
  }();
  static std::mutex cloneMutex;
  if (!prototype) return nullptr;
  std::lock_guard lock(cloneMutex);
  return std::unique_ptr<icu::BreakIterator>(prototype->clone());
}

struct CodePoint {
  char32_t c = 0;
  std::size_t next = 0;  // byte offset after it
};

CodePoint decodeAt(std::string_view s, std::size_t i) {
  int32_t pos = static_cast<int32_t>(i);
  UChar32 c = 0;
  U8_NEXT(s.data(), pos, static_cast<int32_t>(s.size()), c);
  return {c < 0 ? U'\uFFFD' : static_cast<char32_t>(c), static_cast<std::size_t>(pos)};
}

std::size_t codePoints(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i = decodeAt(s, i).next) ++n;
  return n;
}

// Without ICU data: Latin runs as words, each CJK character on its own (the glue
// step below then rebuilds recurring words).
std::vector<WordToken> fallbackSegment(std::string_view text) {
  std::vector<WordToken> out;
  for (std::size_t i = 0; i < text.size();) {
    const CodePoint cp = decodeAt(text, i);
    if (isCjk(cp.c)) {
      out.push_back({i, cp.next, WordKind::Ideo});
      i = cp.next;
    } else if (cp.c < 0x80 && std::isalnum(static_cast<int>(cp.c))) {
      std::size_t j = i;
      bool letter = false;
      while (j < text.size() && static_cast<unsigned char>(text[j]) < 0x80 &&
             (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) {
        letter = letter || std::isalpha(static_cast<unsigned char>(text[j]));
        ++j;
      }
      out.push_back({i, j, letter ? WordKind::Alpha : WordKind::Number});
      i = j;
    } else {
      i = cp.next;
    }
  }
  return out;
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A single character that ICU left alone but that is most likely part of a word.
bool isGlueChar(char32_t c) { return isCjk(c) && !isFunctionChar(c) && !isNumeralChar(c); }

enum class Role { Title, Heading, FirstParagraph, Body };

struct Candidate {
  int titleCount = 0;
  int bodyCount = 0;
  bool inFirst = false;
  bool quoted = false;
  bool nameShape = false;       // all capitals, inner capitals or digits: not a dictionary spelling
  bool capitalisedMid = false;  // capitalised where English grammar would not capitalise it
  bool ideo = false;
  std::map<std::string, int> capForms;  // capitalised spellings seen
  std::string display;                  // for quoted phrases and Chinese words
  std::uint64_t firstSeen = 0;

  int total() const { return titleCount + bodyCount; }
};

// A run of 2–3 touching ideographic tokens that may be one word.
struct Compound {
  int count = 0;       // occurrences as a span, title included
  bool glued = false;  // holds a single character (else: two whole words)
  std::vector<std::string> parts;  // its whole words
};

struct Block {
  std::string text;
  Role role;
  std::uint64_t index = 0;
  std::vector<WordToken> tokens;

  std::uint64_t where(std::size_t offset) const { return (index << 32) | offset; }
};

struct Analysis {
  std::unordered_map<std::string, Candidate> cands;
  std::unordered_map<std::string, Compound> spans;     // every candidate span seen
  std::unordered_map<std::string, int> wordCounts;     // every whole ideographic word seen
  std::unordered_map<std::string, int> accepted;       // spans taken as words, with their count

  // `where`: block index and byte offset, so that ties go to the word seen first.
  Candidate& cand(const std::string& key, std::uint64_t where) {
    auto [it, fresh] = cands.try_emplace(key);
    if (fresh || where < it->second.firstSeen) it->second.firstSeen = where;
    return it->second;
  }
};

void count(Candidate& c, Role role) {
  if (role == Role::Title) {
    ++c.titleCount;
  } else {
    ++c.bodyCount;
    if (role == Role::FirstParagraph) c.inFirst = true;
  }
}

bool isSentenceEnd(std::string_view gap) {
  for (const char* p : {".", "!", "?", ":", ";", "。", "！", "？", "：", "；", "…"}) {
    if (gap.find(p) != std::string_view::npos) return true;
  }
  return false;
}

// A Latin word usable as a key word: strips a possessive, refuses paths, file names,
// identifiers with dots or underscores, and numbers. Empty when unusable.
std::string_view latinWord(std::string_view text, const WordToken& t) {
  std::string_view w = text.substr(t.begin, t.end - t.begin);
  for (std::string_view suffix : {std::string_view("'s"), std::string_view("\xE2\x80\x99s")}) {
    if (w.size() > suffix.size() && w.substr(w.size() - suffix.size()) == suffix) w.remove_suffix(suffix.size());
  }
  if (w.find_first_of("._") != std::string_view::npos) return {};
  const char before = t.begin > 0 ? text[t.begin - 1] : ' ';
  const char after = t.end < text.size() ? text[t.end] : ' ';
  if (std::string_view("/\\$~.@").find(before) != std::string_view::npos || after == '/' || after == '\\' ||
      after == '@') {
    return {};
  }
  return w;
}

struct Shape {
  bool capitalised = false;  // first letter upper case
  bool odd = false;          // all capitals, inner capitals, or letters with digits
};

Shape shapeOf(std::string_view w) {
  Shape s;
  int upper = 0;
  bool digit = false;
  bool letter = false;
  bool first = true;
  for (std::size_t i = 0; i < w.size();) {
    const CodePoint cp = decodeAt(w, i);
    const auto c = static_cast<UChar32>(cp.c);
    if (u_isdigit(c)) digit = true;
    if (u_isalpha(c)) letter = true;
    if (u_isupper(c)) {
      ++upper;
      if (first) s.capitalised = true;
    }
    first = false;
    i = cp.next;
  }
  s.odd = upper >= 2 || (digit && letter);
  return s;
}

// Helpers over one block's tokens.
struct Tokens {
  const Block& b;
  std::string_view word(std::size_t k) const { return std::string_view(b.text).substr(b.tokens[k].begin, b.tokens[k].end - b.tokens[k].begin); }
  bool ideo(std::size_t k) const { return b.tokens[k].kind == WordKind::Ideo; }
  bool single(std::size_t k) const { return ideo(k) && decodeAt(b.text, b.tokens[k].begin).next == b.tokens[k].end; }
  bool glue(std::size_t k) const { return single(k) && isGlueChar(decodeAt(b.text, b.tokens[k].begin).c); }
  bool touching(std::size_t k) const { return k + 1 < b.tokens.size() && b.tokens[k].end == b.tokens[k + 1].begin && ideo(k) && ideo(k + 1); }
  // A whole word that may be a key word.
  bool contentWord(std::size_t k) const {
    return ideo(k) && !single(k) && !isStopWord(word(k)) && !isNumeralChar(decodeAt(word(k), 0).c);
  }
  // A whole word that may be part of a longer one: broad nouns too (数据 in 数据库).
  bool spanPart(std::size_t k) const {
    return ideo(k) && !single(k) && !isGrammarWord(word(k)) && !isNumeralChar(decodeAt(word(k), 0).c);
  }
  std::string span(std::size_t i, std::size_t j) const {
    return b.text.substr(b.tokens[i].begin, b.tokens[j].end - b.tokens[i].begin);
  }
};

void countLatin(const Block& b, Analysis& a) {
  const Tokens tk{b};
  const auto& tokens = b.tokens;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != WordKind::Alpha) continue;
    const std::string_view w = latinWord(b.text, tokens[i]);
    if (codePoints(w) < 2) continue;
    const std::string key = lowerAscii(w);
    if (isStopWord(key)) continue;
    Candidate& c = a.cand(key, b.where(tokens[i].begin));
    count(c, b.role);
    const Shape shape = shapeOf(w);
    c.nameShape = c.nameShape || shape.odd;
    if (!shape.capitalised) continue;
    ++c.capForms[std::string(w)];
    const bool prevIdeo = i > 0 && tk.ideo(i - 1);
    const bool nextIdeo = i + 1 < tokens.size() && tk.ideo(i + 1);
    bool englishCapital = false;  // capitalised because English grammar says so
    if (b.role == Role::Title || b.role == Role::Heading) {
      // Titles and headings are often written in Title Case, except among Chinese words.
      englishCapital = !prevIdeo && !nextIdeo;
    } else {
      const std::size_t gapStart = i == 0 ? 0 : tokens[i - 1].end;
      const bool sentenceStart = i == 0 || isSentenceEnd(std::string_view(b.text).substr(gapStart, tokens[i].begin - gapStart));
      englishCapital = sentenceStart && i + 1 < tokens.size() && tokens[i + 1].kind == WordKind::Alpha;
    }
    if (!englishCapital) c.capitalisedMid = true;
  }
}

// Pass 1: every span that may be one word, and every whole word, counted.
void countSpans(const Block& b, Analysis& a) {
  const Tokens tk{b};
  for (std::size_t i = 0; i < b.tokens.size(); ++i) {
    if (!tk.ideo(i)) continue;
    if (!tk.single(i)) ++a.wordCounts[std::string(tk.word(i))];
    // At most one whole word with glued single characters (所|有权, 服务|器, 密|钥|对),
    // or exactly two whole words; at most 6 characters.
    if (!tk.glue(i) && !tk.spanPart(i)) continue;
    std::size_t chars = codePoints(tk.word(i));
    int whole = tk.single(i) ? 0 : 1;
    bool glued = tk.single(i);
    for (std::size_t j = i + 1; j < b.tokens.size() && j < i + 3 && tk.touching(j - 1); ++j) {
      if (!tk.glue(j) && !tk.spanPart(j)) break;
      whole += tk.single(j) ? 0 : 1;
      glued = glued || tk.single(j);
      chars += codePoints(tk.word(j));
      if (chars > 6 || (whole > 1 && (glued || j > i + 1))) break;
      Compound& c = a.spans[tk.span(i, j)];
      ++c.count;
      if (c.count == 1) {
        c.glued = glued;
        for (std::size_t k = i; k <= j; ++k) {
          if (!tk.single(k)) c.parts.emplace_back(tk.word(k));
        }
      }
    }
  }
}

// Which spans are words: glued spans that recur (the title counts once), and pairs of
// whole words that almost never occur apart (黑暗|森林). A span inside a longer
// accepted one that occurs as often is the same word cut short.
void acceptSpans(Analysis& a) {
  std::vector<std::pair<std::string, int>> taken;
  for (const auto& [key, c] : a.spans) {
    if (c.count < 2 || isStopWord(key)) continue;
    bool take = c.glued;
    if (!c.glued && c.parts.size() == 2) {
      if (isStopWord(c.parts[0]) || isStopWord(c.parts[1])) continue;
      const int p0 = a.wordCounts[c.parts[0]];
      const int p1 = a.wordCounts[c.parts[1]];
      take = c.count * 5 >= p0 * 4 && c.count * 5 >= p1 * 4;
    }
    if (take) taken.emplace_back(key, c.count);
  }
  for (const auto& span : taken) {
    const bool cutShort = std::any_of(taken.begin(), taken.end(), [&span](const auto& longer) {
      return longer.first.size() > span.first.size() && longer.second >= span.second &&
             longer.first.find(span.first) != std::string::npos;
    });
    if (!cutShort) a.accepted.emplace(span.first, span.second);
  }
}

// Pass 2: reads each run of ideographic tokens as accepted spans and words. Where two
// accepted spans compete for one character (数据|库|索引), the more frequent one wins,
// the left one on a tie. A whole word is counted only where no stray single character
// touches it: next to one it is likely mis-segmented (有权 in 所|有权).
void countIdeo(const Block& b, Analysis& a) {
  const Tokens tk{b};
  const std::size_t n = b.tokens.size();
  std::vector<bool> absorbed(n, false);
  auto bestAt = [&](std::size_t i, std::size_t& end) {
    int best = 0;
    for (std::size_t j = i + 1; j < n && j < i + 3 && tk.touching(j - 1); ++j) {
      const auto it = a.accepted.find(tk.span(i, j));
      if (it != a.accepted.end() && it->second >= best) {
        best = it->second;
        end = j;
      }
    }
    return best;
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (!tk.ideo(i)) continue;
    std::size_t end = i;
    const int here = bestAt(i, end);
    if (here == 0) continue;
    std::size_t end2 = i + 1;
    if (i + 1 < n && tk.touching(i) && bestAt(i + 1, end2) > here) continue;
    const std::string key = tk.span(i, end);
    Candidate& c = a.cand(key, b.where(b.tokens[i].begin));
    c.ideo = true;
    c.display = key;
    count(c, b.role);
    for (std::size_t k = i; k <= end; ++k) absorbed[k] = true;
    i = end;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (absorbed[i] || !tk.contentWord(i)) continue;
    const bool strayLeft = i > 0 && tk.touching(i - 1) && tk.glue(i - 1) && !absorbed[i - 1];
    const bool strayRight = tk.touching(i) && tk.glue(i + 1) && !absorbed[i + 1];
    if (strayLeft || strayRight) continue;
    const std::string key(tk.word(i));
    Candidate& c = a.cand(key, b.where(b.tokens[i].begin));
    c.ideo = true;
    c.display = key;
    count(c, b.role);
  }
}

// Names written between 《》 「」 “” or as [[anchors]].
void addQuoted(const Block& b, Analysis& a) {
  const std::u32string u = decodeUtf8(b.text);
  static const std::pair<std::u32string, std::u32string> quotes[] = {
      {U"《", U"》"}, {U"「", U"」"}, {U"“", U"”"}, {U"[[", U"]]"}};
  static const std::u32string sentencePunct = U"。，,.!?！？；;：:、";
  for (const auto& [open, close] : quotes) {
    std::size_t pos = 0;
    while ((pos = u.find(open, pos)) != std::u32string::npos) {
      const auto end = u.find(close, pos + open.size());
      if (end == std::u32string::npos) break;
      const std::u32string inner = u.substr(pos + open.size(), end - pos - open.size());
      pos = end + close.size();
      const std::string phrase = collapseSpace(encodeUtf8(inner));
      const std::size_t chars = codePoints(phrase);
      if (chars < 2 || chars > 12 || inner.find_first_of(sentencePunct) != std::u32string::npos) continue;
      if (std::all_of(phrase.begin(), phrase.end(), [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)) || ch == ' '; })) {
        continue;
      }
      const std::string key = lowerAscii(phrase);
      if (isStopWord(key)) continue;
      // A quoted word is also counted as a word; a quoted phrase ICU splits is counted here.
      const bool known = a.cands.count(key) > 0;
      Candidate& c = a.cand(key, b.where(pos));
      c.quoted = true;
      if (c.display.empty()) c.display = phrase;
      if (!known) count(c, b.role);
    }
  }
}

// "checkpoints" and "checkpoint" are one word.
void foldPlurals(Analysis& a) {
  std::vector<std::string> plurals;
  for (const auto& [key, c] : a.cands) {
    if (!c.ideo && key.size() >= 4 && key.back() == 's' && key[key.size() - 2] != 's' &&
        a.cands.count(key.substr(0, key.size() - 1))) {
      plurals.push_back(key);
    }
  }
  for (const auto& key : plurals) {
    Candidate& from = a.cands[key];
    Candidate& to = a.cands[key.substr(0, key.size() - 1)];
    to.titleCount += from.titleCount;
    to.bodyCount += from.bodyCount;
    to.inFirst = to.inFirst || from.inFirst;
    to.quoted = to.quoted || from.quoted;
    to.nameShape = to.nameShape || from.nameShape;
    to.capitalisedMid = to.capitalisedMid || from.capitalisedMid;
    for (const auto& [form, k] : from.capForms) to.capForms[form] += k;
    to.firstSeen = std::min(to.firstSeen, from.firstSeen);
    a.cands.erase(key);
  }
}

Analysis analyse(std::string_view title, const std::vector<TextBlock>& textBlocks) {
  std::vector<Block> blocks;
  const std::string titleNorm = collapseSpace(title);
  if (!titleNorm.empty()) blocks.push_back({titleNorm, Role::Title, 0, {}});
  bool firstParagraphSeen = false;
  for (const auto& tb : textBlocks) {
    std::string text = collapseSpace(tb.text);
    if (text.empty()) continue;
    // The title repeated as the first heading is not a second occurrence of its words.
    if (blocks.size() == (titleNorm.empty() ? 0u : 1u) && text == titleNorm) continue;
    Role role = tb.heading ? Role::Heading : Role::Body;
    if (!tb.heading && !firstParagraphSeen && codePoints(text) >= 8) {
      role = Role::FirstParagraph;
      firstParagraphSeen = true;
    }
    blocks.push_back({std::move(text), role, blocks.size(), {}});
  }
  Analysis a;
  for (auto& b : blocks) {
    b.tokens = segmentWords(b.text);
    countLatin(b, a);
    countSpans(b, a);
  }
  acceptSpans(a);
  for (const auto& b : blocks) countIdeo(b, a);
  for (const auto& b : blocks) addQuoted(b, a);
  foldPlurals(a);
  return a;
}

struct Ranked {
  std::string display;
  double score = 0;
  std::uint64_t firstSeen = 0;
  bool strong = false;  // in the title, repeated, or quoted
};

std::vector<Ranked> rank(const Analysis& a) {
  std::vector<Ranked> out;
  for (const auto& [key, c] : a.cands) {
    if (c.total() == 0 || isStopWord(key)) continue;
    const std::size_t n = codePoints(key);
    const bool name = !c.ideo && (c.nameShape || c.capitalisedMid);
    if (c.ideo ? (n < 2 || n > 12) : (n > 30 || n < (name || c.quoted ? 2u : 3u))) continue;
    Ranked r;
    r.firstSeen = c.firstSeen;
    r.strong = c.titleCount > 0 || c.bodyCount >= 2 || c.quoted;
    r.score = (c.bodyCount > 0 ? 1.0 + std::log2(static_cast<double>(c.bodyCount)) : 0.0) +
              (c.titleCount > 0 ? 2.5 : 0.0) + (c.inFirst ? 1.0 : 0.0);
    if (name || c.quoted) r.score *= 1.5;
    if (c.ideo && n >= 3) r.score *= 1.1;
    if (name) {
      // The spelling used most often among the capitalised ones ("SQLite", "RSA").
      int best = -1;
      for (const auto& [form, k] : c.capForms) {
        if (k > best) {
          best = k;
          r.display = form;
        }
      }
    } else {
      r.display = c.display.empty() ? key : c.display;
    }
    out.push_back(std::move(r));
  }
  std::sort(out.begin(), out.end(), [](const Ranked& x, const Ranked& y) {
    if (x.score != y.score) return x.score > y.score;
    return x.firstSeen < y.firstSeen;
  });
  return out;
}

}  // namespace

bool isStopWord(std::string_view word) { return isGrammarWord(word) || isBroadWord(word); }

std::vector<WordToken> segmentWords(std::string_view text) {
  std::vector<WordToken> out;
  if (text.empty() || text.size() > static_cast<std::size_t>(INT32_MAX)) return out;
  std::unique_ptr<icu::BreakIterator> bi = wordIterator();
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (bi && U_SUCCESS(status)) bi->setText(ut, status);
  if (!bi || U_FAILURE(status)) {
    if (ut) utext_close(ut);
    return fallbackSegment(text);
  }
  out.reserve(text.size() / 3);
  int32_t start = bi->first();
  for (int32_t end = bi->next(); end != icu::BreakIterator::DONE; start = end, end = bi->next()) {
    const int32_t status2 = bi->getRuleStatus();
    if (status2 < UBRK_WORD_NONE_LIMIT) continue;
    WordToken t{static_cast<std::size_t>(start), static_cast<std::size_t>(end), WordKind::Alpha};
    if (status2 < UBRK_WORD_NUMBER_LIMIT) {
      // "X11" is a number to ICU; a token with a letter is a word here.
      const std::string_view w = text.substr(t.begin, t.end - t.begin);
      t.kind = std::any_of(w.begin(), w.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); })
                   ? WordKind::Alpha
                   : WordKind::Number;
    } else if (status2 >= UBRK_WORD_LETTER_LIMIT) {
      t.kind = WordKind::Ideo;  // kana and ideographs
    }
    out.push_back(t);
  }
  bi.reset();
  utext_close(ut);
  return out;
}

std::vector<std::string> extractKeywords(std::string_view title, const std::vector<TextBlock>& blocks,
                                         std::size_t limit) {
  const std::vector<Ranked> ranked = rank(analyse(title, blocks));
  std::vector<std::string> out;
  auto overlaps = [&](const std::string& s) {
    const std::string l = lowerAscii(s);
    return std::any_of(out.begin(), out.end(), [&](const std::string& o) {
      const std::string ol = lowerAscii(o);
      return ol.find(l) != std::string::npos || l.find(ol) != std::string::npos;
    });
  };
  for (const Ranked& r : ranked) {
    if (out.size() >= limit) break;
    if (r.strong && !overlaps(r.display)) out.push_back(r.display);
  }
  // Short material may repeat nothing: then its best single word is still better than none.
  if (out.empty() && !ranked.empty() && limit > 0) out.push_back(ranked.front().display);
  return out;
}

std::vector<std::string> salientTerms(std::string_view title, std::string_view text, std::size_t limit) {
  std::vector<TextBlock> blocks;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto end = text.find('\n', start);
    const std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty()) blocks.push_back({std::string(line), false});
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return extractKeywords(title, blocks, limit);
}

std::set<std::string> keywordSet(std::string_view text) {
  std::set<std::string> out;
  const std::vector<WordToken> tokens = segmentWords(text);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const WordToken& t = tokens[i];
    if (t.kind == WordKind::Number) continue;
    const std::string_view w = text.substr(t.begin, t.end - t.begin);
    if (t.kind == WordKind::Alpha) {
      const std::string_view lw = latinWord(text, t);
      std::string key = lowerAscii(lw);
      if (key.size() >= 4 && key.back() == 's' && key[key.size() - 2] != 's') key.pop_back();
      if (codePoints(key) >= 2 && !isStopWord(key)) out.insert(std::move(key));
      continue;
    }
    const CodePoint first = decodeAt(w, 0);
    const bool single = first.next == w.size();
    if (!single && !isStopWord(w)) out.emplace(w);
    // Glue a stray character to its right neighbour (检查|点 → 检查点, 公|钥 → 公钥).
    if (i + 1 < tokens.size() && tokens[i + 1].kind == WordKind::Ideo && tokens[i + 1].begin == t.end) {
      const std::string_view next = text.substr(tokens[i + 1].begin, tokens[i + 1].end - tokens[i + 1].begin);
      const CodePoint nf = decodeAt(next, 0);
      const bool nextSingle = nf.next == next.size();
      const bool glue = (single && isGlueChar(first.c)) || (nextSingle && isGlueChar(nf.c));
      const bool blocked = (single && !isGlueChar(first.c)) || (nextSingle && !isGlueChar(nf.c));
      if (glue && !blocked) out.emplace(text.substr(t.begin, tokens[i + 1].end - t.begin));
    }
  }
  return out;
}

}  // namespace tessaron::service
