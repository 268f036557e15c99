#include "app/store/slug_index.h"

#include <gtest/gtest.h>

#include <memory>

namespace tessaron::store {
namespace {

std::shared_ptr<CachedPage> page(const std::string& id, const std::string& slug) {
  auto p = std::make_shared<CachedPage>();
  p->parsed = true;
  p->id = id;
  p->slug = slug;
  p->light = Json{{"id", id}, {"slug", slug}};
  return p;
}

// Pages sharing a slug leave in either order; the index must not keep a view of a page
// that has gone (the sanitizers see one that does).
TEST(SlugIndex, PagesSharingASlugLeaveInEitherOrder) {
  for (const bool firstLeavesFirst : {true, false}) {
    SlugIndex index;
    auto a = page("a", "same");
    auto b = page("b", "same");
    index.add(*a);
    index.add(*b);
    EXPECT_TRUE(index.taken("same", "a"));
    EXPECT_TRUE(index.taken("same", "b"));
    auto& leaving = firstLeavesFirst ? a : b;
    const std::string stays = firstLeavesFirst ? "b" : "a";
    index.remove(*leaving);
    leaving.reset();
    EXPECT_TRUE(index.taken("same", std::nullopt));
    EXPECT_FALSE(index.taken("same", stays));
    index.remove(*(firstLeavesFirst ? b : a));
    EXPECT_FALSE(index.taken("same", std::nullopt));
  }
}

}  // namespace
}  // namespace tessaron::store
