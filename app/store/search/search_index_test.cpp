#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/store/search/search_index.h"

namespace tessaron::store {
namespace {

using Strings = std::vector<std::string>;

IndexedDocument doc(std::string id, std::string title, Strings tags, std::string text) {
  return IndexedDocument{id, "slug-" + id, std::move(title), std::move(tags), std::move(text)};
}

Strings pageIds(const std::vector<SearchResult>& results) {
  Strings out;
  for (const SearchResult& r : results) out.push_back(r.pageId);
  return out;
}

// A small library where each page shows one matching rule.
class SearchIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    index.upsert(doc("ml", "机器学习入门", {}, "机器学习是人工智能的一个分支"), "t:1");
    index.upsert(doc("apart", "散记", {}, "学而时习之，不亦说乎"), "t:1");
    index.upsert(doc("gpu", "GPU-4 benchmark", {"hardware"}, "Numbers for the card."), "t:1");
    index.upsert(doc("gpus", "Clusters", {}, "Many GPUs in racks."), "t:1");
    index.upsert(doc("split", "graph notes", {}, "Some theory here."), "t:1");
    index.upsert(doc("body", "Notes", {}, "An intro to graph theory for beginners."), "t:1");
    index.upsert(doc("tags", "Misc", {"Graph", "theory-of-things"}, "nothing relevant"), "t:1");
  }
  SearchIndex index;
};

TEST_F(SearchIndexTest, QueriesTable) {
  struct Case {
    const char* query;
    Strings ids;
  };
  const Case cases[] = {
      {"学习", {"ml"}},            // the pair 学习 is needed; 学 and 习 apart do not make it
      {"学", {"ml", "apart"}},     // a single character matches both
      {"学 习", {"ml", "apart"}},  // two terms: each may sit anywhere in the field
      {"gpu", {"gpu"}},            // 'GPUs' holds the token 'gpus', not 'gpu'
      {"GPU", {"gpu"}},
      {"gp", {}},                  // word runs are whole tokens
      {"gpus", {"gpus"}},
      {"graph theory", {"body", "tags"}},  // both terms in one field
      {"  graph\t\n theory  ", {"body", "tags"}},
      {"graph\xE3\x80\x80theory", {"body", "tags"}},  // ideographic space separates terms too
      {"!!!", {}},
      {"", {}},
      {"   ", {}},
      {"graph -", {}},  // a term without tokens empties the search
      {"unknownword", {}},
      {"机器 gpu", {}},  // each token present somewhere, but never in one page
  };
  for (const Case& c : cases) EXPECT_EQ(pageIds(index.search(c.query)), c.ids) << c.query;
}

TEST_F(SearchIndexTest, FieldsAreReportedInOrderWithSnippetOnlyForBody) {
  struct Case {
    const char* query;
    const char* id;
    Strings fields;
    bool snippet;
  };
  const Case cases[] = {
      {"gpu", "gpu", {"title"}, false},
      {"hardware", "gpu", {"tag"}, false},
      {"card", "gpu", {"body"}, true},
      {"机器学习", "ml", {"title", "body"}, true},
      {"graph theory", "tags", {"tag"}, false},  // the two terms hit different tags
      {"graph", "split", {"title"}, false},
  };
  for (const Case& c : cases) {
    const auto results = index.search(c.query);
    const auto it = std::find_if(results.begin(), results.end(), [&](const SearchResult& r) { return r.pageId == c.id; });
    ASSERT_NE(it, results.end()) << c.query;
    EXPECT_EQ(it->fields, c.fields) << c.query;
    EXPECT_EQ(it->snippet.has_value(), c.snippet) << c.query;
    EXPECT_EQ(it->snippetRanges.empty(), !c.snippet) << c.query;
    EXPECT_EQ(it->slug, std::string("slug-") + c.id);
  }
}

TEST_F(SearchIndexTest, PageWithTermsSplitAcrossFieldsIsNotReturned) {
  // 'split' has 'graph' in its title and 'theory' in its body: its postings hold both
  // tokens, yet no single field holds both terms.
  EXPECT_EQ(index.postingCount("graph"), 3u);
  EXPECT_EQ(pageIds(index.search("graph")), (Strings{"split", "body", "tags"}));
  const Strings ids = pageIds(index.search("graph theory"));
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "split"), 0);
}

TEST_F(SearchIndexTest, BodySnippetMarksTheTerms) {
  const auto results = index.search("graph theory");
  ASSERT_EQ(results.front().pageId, "body");
  EXPECT_EQ(*results.front().snippet, "An intro to graph theory for beginners.");
  using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(results.front().snippetRanges, (Ranges{{12, 17}, {18, 24}}));
}

TEST(SearchIndex, ResultsFollowSlotOrderAndLimit) {
  SearchIndex index;
  for (const char* id : {"a", "b", "c", "d"}) index.upsert(doc(id, "common", {}, ""));
  EXPECT_EQ(pageIds(index.search("common")), (Strings{"a", "b", "c", "d"}));
  // Re-indexing moves a page to a new slot at the end; removal empties a slot for good.
  index.upsert(doc("b", "common again", {}, ""));
  index.remove("c");
  index.remove("never-indexed");
  EXPECT_EQ(pageIds(index.search("common")), (Strings{"a", "d", "b"}));
  EXPECT_EQ(pageIds(index.search("common", 2)), (Strings{"a", "d"}));
  EXPECT_TRUE(index.search("common", 0).empty());
  EXPECT_EQ(index.size(), 3u);
  EXPECT_EQ(index.slotCount(), 5u);  // emptied slots are not reclaimed
  EXPECT_EQ(index.ids(), (Strings{"a", "d", "b"}));
  index.clear();
  EXPECT_EQ(index.size(), 0u);
  EXPECT_EQ(index.slotCount(), 0u);
  EXPECT_TRUE(index.search("common").empty());
}

TEST(SearchIndex, UpsertReplacesTokensAndFingerprint) {
  SearchIndex index;
  index.upsert(doc("p", "Alpha", {"x"}, "深度学习"), "2026-01-01T00:00:00.000Z:1");
  EXPECT_EQ(index.fingerprintOf("p"), "2026-01-01T00:00:00.000Z:1");
  EXPECT_EQ(index.fingerprintOf("q"), std::nullopt);
  index.upsert(doc("p", "Beta", {}, "other"));
  EXPECT_EQ(index.fingerprintOf("p"), "");  // the default fingerprint is the empty text
  EXPECT_EQ(index.size(), 1u);
  // Old tokens lose their postings, new ones gain them.
  for (const char* gone : {"alpha", "x", "深度", "学"}) {
    EXPECT_EQ(index.postingCount(gone), 0u) << gone;
    EXPECT_TRUE(index.search(gone).empty()) << gone;
  }
  EXPECT_EQ(index.postingCount("beta"), 1u);
  EXPECT_EQ(pageIds(index.search("beta")), (Strings{"p"}));
  index.remove("p");
  EXPECT_EQ(index.postingCount("beta"), 0u);
  EXPECT_EQ(index.size(), 0u);
  EXPECT_TRUE(index.ids().empty());
}

TEST(SearchIndex, RepeatedTokensAreListedOncePerPage) {
  SearchIndex index;
  // 'gpu' occurs in title, tag and body; the pair 哈哈 twice in one run.
  index.upsert(doc("p", "gpu", {"gpu"}, "gpu gpu 哈哈哈"));
  EXPECT_EQ(index.postingCount("gpu"), 1u);
  EXPECT_EQ(index.postingCount("哈哈"), 1u);
  EXPECT_EQ(index.search("哈哈哈").size(), 1u);
  index.remove("p");
  EXPECT_EQ(index.postingCount("gpu"), 0u);
  EXPECT_EQ(index.postingCount("哈"), 0u);
}

TEST(SearchIndex, LongBodyHitGetsShiftedSnippet) {
  SearchIndex index;
  std::string text(100, ' ');
  text += "GPU cluster";
  text += std::string(100, ' ');
  index.upsert(doc("p", "t", {}, text));
  const auto results = index.search("gpu");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(*results[0].snippet, "…" + std::string(30, ' ') + "GPU cluster" + std::string(22, ' ') + "…");
  using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(results[0].snippetRanges, (Ranges{{31, 34}}));
}

TEST(SearchIndex, MalformedUtf8IsStoredCleanAndSearchable) {
  SearchIndex index;
  index.upsert(doc("p", "bad\xFF title", {"\xC0tag"}, "body \xE4\xB8 gpu"));
  const auto results = index.search("gpu");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].title, "bad\xEF\xBF\xBD title");
  EXPECT_EQ(*results[0].snippet, "body \xEF\xBF\xBD\xEF\xBF\xBD gpu");
  using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(results[0].snippetRanges, (Ranges{{8, 11}}));
  EXPECT_EQ(pageIds(index.search("tag")), (Strings{"p"}));
}

// A body lent by its owner (a cached page file) must search, match and snip exactly like
// an owned copy, be kept by reference rather than copied, and be cleaned when malformed.
TEST(SearchIndex, SharedBodyBehavesLikeAnOwnedOne) {
  const std::vector<std::pair<std::string, std::string>> bodies = {
      {"mixed", "Deep Learning 深度学习 on GPU-4 cards, long enough to be cut for the snippet window here."},
      {"lower", "plain lower case text about graphs"},
      {"broken", "caf\xC3 au lait \xFF GPU"},
  };
  SearchIndex owned;
  SearchIndex shared;
  std::vector<std::shared_ptr<const std::string>> lent;
  for (const auto& [id, body] : bodies) {
    owned.upsert(doc(id, "Title " + id, {"tag"}, body), "f");
    IndexedDocument d = doc(id, "Title " + id, {"tag"}, "");
    lent.push_back(std::make_shared<const std::string>(body));
    d.sharedText = lent.back();
    shared.upsert(std::move(d), "f");
  }
  EXPECT_EQ(lent[0].use_count(), 2);  // held by the index, not copied
  EXPECT_EQ(lent[1].use_count(), 2);
  EXPECT_EQ(lent[2].use_count(), 1);  // malformed: the index keeps a cleaned copy
  for (const char* query : {"学习", "gpu", "deep learning", "graphs", "caf", "lait gpu", "title", "window", "missing"}) {
    const auto a = owned.search(query);
    const auto b = shared.search(query);
    ASSERT_EQ(a.size(), b.size()) << query;
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].pageId, b[i].pageId) << query;
      EXPECT_EQ(a[i].fields, b[i].fields) << query;
      EXPECT_EQ(a[i].snippet, b[i].snippet) << query;
      EXPECT_EQ(a[i].snippetRanges, b[i].snippetRanges) << query;
    }
  }
  EXPECT_EQ(pageIds(shared.search("gpu")), (Strings{"mixed", "broken"}));
}

}  // namespace
}  // namespace tessaron::store
