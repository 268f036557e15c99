/*
 * Tests for the wikilink helpers, link ranking and Chinese collation. Each test builds its pages
 * from JSON literals through pageRefsFromJson and checks the results against expectations worked
 * out by hand. MatchScores walks a case table against one shared catalogue. The other tests build
 * their own inputs, from page lists to a delta document and a relation list.
 */
#include "app/content/wikilinks.h"

#include <gtest/gtest.h>

#include "app/content/collation.h"
#include "app/content/link_ranking.h"

namespace tessaron::content {
namespace {

// Shared pages for the wikilink tests. Pages 1 and 6 share the title "Rust" to show that the first
// page wins a tie. Page 4 is the one MatchScores excludes. Page 3 holds Chinese title and tag
// text, and page 5's two-letter title "AB" is used to show the short-title case.
std::vector<PageRef> catalogue() {
  return pageRefsFromJson(Json::parse(R"([
    {"id":"1","slug":"rust-lang","title":"Rust","tags":["programming"]},
    {"id":"2","slug":"go","title":"Go Language","tags":["golang"]},
    {"id":"3","slug":"ml","title":"机器学习","tags":["AI","深度学习入门"]},
    {"id":"4","slug":"self","title":"Self","tags":[]},
    {"id":"5","slug":"ab-slug","title":"AB"},
    {"id":"6","slug":"rust-2","title":"Rust","tags":[]}
  ])"));
}

TEST(Wikilinks, ExtractAnchors) {
  const std::string sixty(60, 'x');
  // Traced: " b " is trimmed to "b". The second "[[A]]" is a duplicate and is dropped. "[[ ]]" and
  // "[[]]" are empty. "[[x]y]]" has a "]" before its closing pair. In "[[[c]]" only the inner
  // "[[c]]" counts. Sixty characters pass, and sixty plus "y" is one too many. A newline inside
  // the brackets is kept.
  const std::string text = "see [[A]] and [[ b ]] again [[A]], empty [[ ]] [[]] bracket [[x]y]] [[[c]] [[" + sixty +
                           "]] [[" + sixty + "y]] [[多\n行]]";
  EXPECT_EQ(extractWikilinkAnchors(text), (std::vector<std::string>{"A", "b", "c", sixty, "多\n行"}));
  // A "[[" with no closing pair yields nothing.
  EXPECT_TRUE(extractWikilinkAnchors("no links [[").empty());
}

TEST(Wikilinks, MatchScores) {
  struct Case {
    const char* anchor;
    const char* id;  // nullptr: no match
    int score;
  };
  const Case cases[] = {
      {"rust", "1", 100},                 // title equal, first page wins the tie
      {"RUST-LANG", "1", 95},             // slug equal
      {"Go", "2", 95},
      {"golang", "2", 90},                // tag equal
      {"ai", "3", 90},
      {"language", "2", 80},              // title contains
      {"学习", "3", 80},
      {"I love Go Language a lot", "2", 70},  // contains the title
      {"深度", "3", 60},                  // tag contains
      {"self", nullptr, 0},               // the excluded page
      {"xaby", nullptr, 0},               // "AB" is too short to be contained
  };
  std::vector<std::string> anchors;
  for (const auto& c : cases) anchors.emplace_back(c.anchor);
  // Page "4" is excluded, so the "self" anchor finds no page.
  const auto matches = matchAnchorsToPages(anchors, catalogue(), "4");
  // The cursor only advances on cases that expect a match, so this checks two things. Matches come
  // back in anchor order, and anchors without a score leave no entry.
  std::size_t next = 0;
  for (const auto& c : cases) {
    if (c.id == nullptr) {
      // An anchor without a match must not appear anywhere in the results.
      for (const auto& m : matches) EXPECT_NE(m.anchor, c.anchor);
      continue;
    }
    ASSERT_LT(next, matches.size()) << c.anchor;
    const auto& m = matches[next++];
    EXPECT_EQ(m.anchor, c.anchor);
    EXPECT_EQ(m.id, c.id) << c.anchor;
    EXPECT_EQ(m.score, c.score) << c.anchor;
  }
  EXPECT_EQ(next, matches.size());
  // Either an empty anchor list or an empty page list yields no matches.
  EXPECT_TRUE(matchAnchorsToPages({}, catalogue(), "").empty());
  EXPECT_TRUE(matchAnchorsToPages({"rust"}, {}, "").empty());
}

TEST(Wikilinks, RelationsAndMerge) {
  // "Go" matches page 2 (slug "go") by slug, and "rust" matches page 1 (slug "rust-lang") by
  // title.
  const auto matches = matchAnchorsToPages({"Go", "rust"}, catalogue(), "");
  const Json relations = wikilinkRelations(matches);
  ASSERT_EQ(relations.size(), 2u);
  EXPECT_EQ(relations[0], Json::parse(R"({"slug":"go","relationType":"related","confidence":0.92,"reason":"wikilink: [[Go]]"})"));

  // The model already proposes "go" with its own type, so the merge keeps that entry first and
  // adds only the "rust-lang" proposal.
  const Json model = Json::parse(R"([{"slug":"go","relationType":"extends","confidence":0.7,"reason":"model"}])");
  const Json merged = mergeWikilinkRelations(model, matches, catalogue());
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0], model[0]);
  EXPECT_EQ(merged[1]["slug"], "rust-lang");

  struct Case {
    std::vector<int> scores;
    bool strong;
  };
  // A strong result needs two scores of 80 or more. A single 100 is not enough, and 79 falls below
  // the bar.
  const Case cases[] = {{{80, 95}, true}, {{80, 70}, false}, {{100}, false}, {{}, false}, {{60, 70, 79}, false}};
  for (const auto& c : cases) {
    std::vector<WikilinkMatch> ms;
    // Aggregate order is anchor, id, slug, title, score; only the score matters here.
    for (int s : c.scores) ms.push_back(WikilinkMatch{"a", "i", "s", "t", s});
    EXPECT_EQ(hasStrongWikilinkHits(ms), c.strong);
  }
}

TEST(Wikilinks, DocumentLinksAndDiff) {
  const Json doc = Json::parse(R"({"ops":[
    {"insert":"Page A\n","attributes":{"link":"wikilink://a"}},
    {"insert":"again","attributes":{"link":"wikilink://a"}},
    {"insert":{"image":"x.png"},"attributes":{"link":"wikilink://b"}},
    {"insert":"ext","attributes":{"link":"https://x.example/"}},
    {"insert":"c","attributes":{"link":"wikilink://c"}},
    {"insert":"empty","attributes":{"link":"wikilink://"}}]})");
  const auto links = collectDeltaWikilinks(doc);
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0].target, "a");
  EXPECT_EQ(links[0].text, "Page A");
  EXPECT_EQ(links[1].target, "b");
  EXPECT_EQ(links[1].text, "b");
  EXPECT_TRUE(collectDeltaWikilinks(Json()).empty());

  // Traced: r1 keeps "a" linked. r2 is manual and "z" is gone, so it is removed. r3 and r4 come
  // from "llm", so they are never removed. r4 still counts as an existing target, so "b" is not
  // added. "junk" is ignored. Only "c" remains to add.
  const Json relations = Json::parse(R"([
    {"id":"r1","targetSlug":"a","source":"manual"},
    {"id":"r2","targetSlug":"z","source":"manual"},
    {"id":"r3","targetSlug":"y","source":"llm"},
    {"id":"r4","targetSlug":"b","source":"llm"},
    "junk"])");
  const auto diff = diffManualWikilinks(links, relations);
  EXPECT_EQ(diff.add, std::vector<std::string>{"c"});
  EXPECT_EQ(diff.remove, std::vector<std::string>{"r2"});
}

TEST(LinkRanking, ScoresAndOrder) {
  const auto pages = pageRefsFromJson(Json::parse(R"([
    {"id":"h","slug":"h","title":"Unrelated"},
    {"id":"e","slug":"y","title":"Y","tags":["rusty"]},
    {"id":"d","slug":"my-rust","title":"X"},
    {"id":"c","slug":"t","title":"Trust"},
    {"id":"b","slug":"r2","title":"Rustacean"},
    {"id":"g","slug":"w","title":"W","tags":["Rust"]},
    {"id":"f","slug":"rust","title":"Z"},
    {"id":"a","slug":"r1","title":"Rust"},
    {"id":"x","slug":"rust-self","title":"rust"}
  ])"));
  auto ids = [&](const std::vector<RankedPage>& ranked) {
    std::string out;
    for (const auto& r : ranked) out += pages[r.index].id;
    return out;
  };
  // The query is trimmed and lower-cased, and "x" is excluded. "h" contains no form of the query,
  // so it is absent.
  EXPECT_EQ(ids(rankPagesForLink("  RUST ", pages, "x")), "afgbcde");
  // A limit of 3 keeps the three best-ranked pages.
  EXPECT_EQ(ids(rankPagesForLink("rust", pages, "x", 3)), "afg");
  const auto ranked = rankPagesForLink("rust", pages, "x");
  EXPECT_EQ(ranked[0].score, 100);
  EXPECT_EQ(ranked.back().score, 60);
}

TEST(LinkRanking, EmptyQueryOrdersByLengthThenChineseCollation) {
  const auto pages = pageRefsFromJson(Json::parse(R"([
    {"id":"1","title":"中国"},{"id":"2","title":"北京"},{"id":"3","title":"阿里"},
    {"id":"4","title":"ab"},{"id":"5","title":"长标题页面"},{"id":"6","title":"x"},{"id":"7","title":"self"}
  ])"));
  std::string order;
  // With an empty query every page except the excluded "7" scores 1. The expected order shows
  // titles sorted by character length. The four two-character titles tie, so collation puts the
  // three Chinese ones before "ab".
  for (const auto& r : rankPagesForLink("", pages, "7")) {
    EXPECT_EQ(r.score, 1);
    order += pages[r.index].id;
  }
  EXPECT_EQ(order, "632145");
}

// Only the first `limit` of a long list are ordered; equal pages must still come in the
// library's order, as a full stable sort would give them.
TEST(LinkRanking, EqualPagesBeyondTheLimitKeepTheirOrder) {
  // Both titles contain "同名", so all 40 pages tie on score. The shorter title "同名页" belongs to the
  // even ids.
  std::vector<PageRef> pages;
  for (int i = 0; i < 40; ++i) {
    PageRef p;
    p.id = std::to_string(i);
    p.slug = "s" + std::to_string(i);
    p.title = i % 2 == 0 ? "同名页" : "同名页面";  // two tie groups, interleaved
    pages.push_back(p);
  }
  std::string order;
  for (const auto& r : rankPagesForLink("同名", pages, "", 8)) order += pages[r.index].id + " ";
  // The eight results are the first eight even ids in library order, even though the group runs to
  // twenty pages past the limit.
  EXPECT_EQ(order, "0 2 4 6 8 10 12 14 ");
}

TEST(Collation, Chinese) {
  struct Case {
    const char* a;
    const char* b;
  };
  const Case ordered[] = {{"阿", "北"}, {"北京", "中国"}, {"阿", "Zebra"}, {"apple", "Banana"}, {"张三", "赵四"}};
  for (const auto& c : ordered) {
    // Each pair is checked in both directions, so the order must be antisymmetric, not merely
    // negative one way.
    EXPECT_LT(compareChinese(c.a, c.b), 0) << c.a << " < " << c.b;
    EXPECT_GT(compareChinese(c.b, c.a), 0) << c.b << " > " << c.a;
  }
  EXPECT_EQ(compareChinese("同", "同"), 0);
}

}  // namespace
}  // namespace tessaron::content
