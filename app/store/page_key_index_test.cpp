#include "app/store/page_key_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace tessaron::store {
namespace {

std::shared_ptr<const CachedPage> page(const std::string& id, const std::string& slug, bool parsed = true) {
  if (!parsed) return parseCachedPage(id + ".json", std::nullopt);
  return parseCachedPage(id + ".json", Json{{"id", id}, {"slug", slug}}.dump());
}

// Pages sharing a key leave in either order; the index must not keep a view of a page
// that has gone (the sanitizers see one that does).
TEST(PageKeyIndex, PagesSharingAKeyLeaveInEitherOrder) {
  for (const bool firstLeavesFirst : {true, false}) {
    PageKeyIndex index(PageKey::kSlug);
    auto a = page("a", "same");
    auto b = page("b", "same");
    auto unparsed = page("c", "same", false);
    index.add(*a);
    index.add(*b);
    index.add(*unparsed);
    EXPECT_EQ(index.find("same").size(), 2u);
    auto& leaving = firstLeavesFirst ? a : b;
    const CachedPage* stays = firstLeavesFirst ? b.get() : a.get();
    index.remove(*leaving);
    leaving.reset();
    EXPECT_EQ(index.find("same"), std::vector<const CachedPage*>{stays});
    index.remove(*stays);
    EXPECT_TRUE(index.find("same").empty());
  }
}

}  // namespace
}  // namespace tessaron::store
