// The library as the ingest reads it from the page cache: the same pages as the
// summaries, and link matching on the kept lower-case forms agreeing with matching on
// the summaries.
#include <gtest/gtest.h>

#include "app/llm/ingest_test_support.h"
#include "app/llm/listed_pages.h"
#include "app/store/cached_page.h"
#include "app/store/test_support.h"

namespace tessaron::llm {
namespace {

TEST(ListedPages, CacheAndSummariesMatchLinksAlike) {
  store::testing::StoreFixture f;
  store::createPage(f.ctx(), Json{{"id", "p-rust"}, {"title", "Rust 所有权"}, {"delta", testing::documentOf("规则")},
                                  {"llmResponse", Json{{"pageTypes", {"concept"}}, {"tags", {"Borrow-Checker", "内存"}}}}});
  testing::addPage(f.ctx(), "p-go", "Go 调度器 GMP", "GMP 模型");
  testing::addPage(f.ctx(), "p-sigma", "ΣΊΣΥΦΟΣ 笔记", "希腊字母");

  const auto entries = store::listPageEntries(f.ctx());
  const auto cached = listedPagesFromCache(entries);
  const Json summaries = store::listPages(f.ctx());
  const auto listed = listedPagesFromSummaries(summaries);
  ASSERT_EQ(cached.size(), listed.size());

  const std::vector<std::string> anchors{"rust 所有权", "RUST", "borrow-checker", "go 调度器 gmp 的实现", "σίσυφος",
                                         "调度器", "内存", "不存在"};
  const auto fromCache = matchAnchorsToListed(anchors, cached, "p-go");
  const auto fromSummaries = matchAnchorsToListed(anchors, listed, "p-go");
  ASSERT_EQ(fromCache.size(), fromSummaries.size());
  for (std::size_t i = 0; i < fromCache.size(); ++i) {
    EXPECT_EQ(fromCache[i].anchor, fromSummaries[i].anchor);
    EXPECT_EQ(fromCache[i].id, fromSummaries[i].id);
    EXPECT_EQ(fromCache[i].score, fromSummaries[i].score) << fromCache[i].anchor;
  }
  // The excluded page is never named; the others by title, tag or containment.
  std::vector<std::pair<std::string, int>> got;
  for (const auto& m : fromCache) got.emplace_back(m.id, m.score);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{
                     {"p-rust", 100}, {"p-rust", 80}, {"p-rust", 90}, {"p-sigma", 80}, {"p-rust", 90}}));
  EXPECT_EQ(pageRefsOfMatched(cached, fromCache).size(), 2u);
}

}  // namespace
}  // namespace tessaron::llm
