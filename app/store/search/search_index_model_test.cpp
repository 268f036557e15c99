// Differential test: the index against a direct, slow transcription of the matching rules
// (string token sets, whole posting lists intersected eagerly, lower-casing per query).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/store/search/search_index.h"
#include "app/store/search/search_snippet.h"
#include "app/text/lower_case.h"
#include "app/store/search/search_tokens.h"

namespace tessaron::store {
namespace {

// A reference for SearchIndex: it stores whole documents, keys postings by token text and
// lower-cases fields on every query. It must return the same ids, order, fields and snippets as
// the index.
class ModelIndex {
 public:
  void upsert(const IndexedDocument& d) {
    remove(d.id);
    // Joins the fields with newlines so indexTokens sees one string. This is the join that
    // forEachTokenOf's per-field scan is said to match.
    std::string all = d.title + "\n";
    for (std::size_t i = 0; i < d.tags.size(); ++i) all += (i ? "\n" : "") + d.tags[i];
    all += "\n" + d.text;
    // A slot's number is its position in slots_. Removed slots stay as nullopt, so numbers are
    // never reused, just as in SearchIndex.
    slots_.push_back(Slot{d, indexTokens(all)});
    for (const std::string& t : slots_.back()->tokens) postings_[t].push_back(slots_.size() - 1);
  }
  void remove(const std::string& id) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (!slots_[i] || slots_[i]->doc.id != id) continue;
      for (const std::string& t : slots_[i]->tokens) {
        auto& list = postings_[t];
        list.erase(std::remove(list.begin(), list.end(), i), list.end());
        // Erasing the empty entry makes the later find fail, which corresponds to the index
        // treating empty lists as missing.
        if (list.empty()) postings_.erase(t);
      }
      slots_[i].reset();
    }
  }
  std::vector<SearchResult> search(const std::string& query, std::size_t limit) const {
    std::vector<SearchResult> out;
    std::vector<std::string> terms;
    std::string cur;
    // Splits only at ' '. That is enough here, because the generator's only white space is a plain
    // space.
    for (const char c : text::toLowerSimple(query)) {
      if (c == ' ') {
        if (!cur.empty()) terms.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    if (!cur.empty()) terms.push_back(cur);
    if (terms.empty()) return out;
    std::optional<std::vector<std::size_t>> cand;
    for (const std::string& term : terms) {
      const auto tokens = queryTokens(term);
      // A term without tokens empties the whole result, as in SearchIndex::search.
      if (tokens.empty()) return {};
      for (const std::string& tok : tokens) {
        const auto it = postings_.find(tok);
        if (it == postings_.end()) return {};
        if (!cand) {
          cand = it->second;
        } else {
          std::vector<std::size_t> both;
          std::set_intersection(cand->begin(), cand->end(), it->second.begin(), it->second.end(),
                                std::back_inserter(both));
          // Whole lists are intersected eagerly, unlike the index's lazy walk from the shortest
          // list.
          cand = both;
        }
        if (cand->empty()) return {};
      }
    }
    for (const std::size_t i : *cand) {
      if (!slots_[i]) continue;
      const IndexedDocument& d = slots_[i]->doc;
      // Lower-cases the haystack on every test instead of keeping lower-cased copies.
      auto in = [](const std::string& hay, const std::string& t) { return text::toLowerSimple(hay).find(t) != std::string::npos; };
      bool title = true, tag = true, body = true;
      for (const std::string& t : terms) {
        title = title && in(d.title, t);
        tag = tag && std::any_of(d.tags.begin(), d.tags.end(), [&](const std::string& g) { return in(g, t); });
        body = body && in(d.text, t);
      }
      if (!title && !tag && !body) continue;
      SearchResult r;
      r.pageId = d.id;
      if (title) r.fields.push_back("title");
      if (tag) r.fields.push_back("tag");
      if (body) {
        r.fields.push_back("body");
        // Builds the snippet from the raw text and the terms only, without the index's lower-cased
        // body.
        Snippet s = buildSnippet(d.text, terms);
        r.snippet = s.text;
        r.snippetRanges = s.ranges;
      }
      out.push_back(r);
      // The limit counts verified results, in slot order, the same as in the index.
      if (out.size() >= limit) break;
    }
    return out;
  }

 private:
  struct Slot {
    IndexedDocument doc;
    std::vector<std::string> tokens;
  };
  std::vector<std::optional<Slot>> slots_;
  std::map<std::string, std::vector<std::size_t>> postings_;
};

TEST(SearchIndexModel, MatchesDirectTranscriptionOnRandomLibraries) {
  // Mixed case, CJK characters, spaces, "-" and É/é exercise case folding beyond ASCII, CJK pairs
  // and terms without tokens.
  const std::vector<std::string> alphabet = {"a", "b", "ab", "A", "学", "习", "机", "器", " ", " ", "-", "É", "é"};
  // The fixed seed makes every run produce the same libraries and queries.
  std::mt19937 rng(7);
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  auto randomText = [&](std::size_t maxLen) {
    std::string s;
    const std::size_t len = pick(maxLen + 1);
    for (std::size_t i = 0; i < len; ++i) s += alphabet[pick(alphabet.size())];
    return s;
  };
  std::size_t nonEmpty = 0;  // guards against a generator that never produces hits
  for (int round = 0; round < 30; ++round) {
    SearchIndex index;
    ModelIndex model;
    for (int op = 0; op < 60; ++op) {
      // Only 20 ids across 60 operations, so pages are often re-indexed into new slots.
      const std::string id = "p" + std::to_string(pick(20));
      // About one operation in five is a removal, which can also hit ids that were never indexed.
      if (pick(5) == 0) {
        index.remove(id);
        model.remove(id);
        continue;
      }
      std::vector<std::string> tags;
      for (std::size_t t = pick(3); t > 0; --t) tags.push_back(randomText(4));
      IndexedDocument d{id, id, randomText(6), tags, randomText(90)};
      index.upsert(d);
      model.upsert(d);
    }
    for (int q = 0; q < 40; ++q) {
      const std::string query = randomText(5);
      const std::size_t limit = 1 + pick(8);
      const auto got = index.search(query, limit);
      const auto want = model.search(query, limit);
      ASSERT_EQ(got.size(), want.size()) << "query '" << query << "' round " << round;
      nonEmpty += !got.empty();
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].pageId, want[i].pageId) << query;
        EXPECT_EQ(got[i].fields, want[i].fields) << query;
        EXPECT_EQ(got[i].snippet, want[i].snippet) << query;
        EXPECT_EQ(got[i].snippetRanges, want[i].snippetRanges) << query;
      }
    }
  }
  // Fails if too few queries return anything, which would leave the comparisons above with nothing
  // to check.
  EXPECT_GT(nonEmpty, 300u);
}

}  // namespace
}  // namespace tessaron::store
