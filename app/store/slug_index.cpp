/*
 * Groups cached pages by slug so a slug can be tested for use. The map keys are views into the
 * slug text of one of the listed pages, so a removal must re-key the entry when the departing
 * page's text backs the key. Pages are held by pointer and must outlive their entries.
 */
#include "app/store/slug_index.h"

#include <algorithm>

#include "app/store/page_record_view.h"

namespace tessaron::store {

void SlugIndex::add(const CachedPage& page) {
  // Pages that indexed() rejects are neither added nor removed, so both calls must get the same
  // answer for a given page.
  if (!indexed(page)) return;
  bySlug_[page.slug].push_back(&page);
}

void SlugIndex::remove(const CachedPage& page) {
  if (!indexed(page)) return;
  auto it = bySlug_.find(page.slug);
  if (it == bySlug_.end()) return;
  auto& list = it->second;
  const auto at = std::find(list.begin(), list.end(), &page);
  if (at == list.end()) return;
  list.erase(at);
  if (list.empty()) {
    bySlug_.erase(it);
  } else if (it->first.data() == page.slug.data()) {
    // The key viewed the departing page's text.
    auto node = bySlug_.extract(it);
    // Points the key at the slug text of the page now first in the list, so the key stays backed
    // by a page that is still listed.
    node.key() = node.mapped().front()->slug;
    bySlug_.insert(std::move(node));
  }
}

bool SlugIndex::taken(std::string_view slug, const std::optional<std::string>& ignoreId) const {
  const auto it = bySlug_.find(slug);
  if (it == bySlug_.end()) return false;
  for (const CachedPage* page : it->second) {
    // A page is skipped only when its id equals ignoreId and PageRecordView reports that id as
    // text; any other page with this slug makes the slug taken.
    const bool ignored = ignoreId && page->id == *ignoreId && PageRecordView(page->light).idIsText();
    if (!ignored) return true;
  }
  return false;
}

}  // namespace tessaron::store
