/*
 * Answers the screens' page questions from a snapshot of the library's pages folder, taken under
 * the library lock and then read without it. livePages narrows the snapshot to live pages newest
 * first, optionally without the template group. The listing, the text filter and link resolution
 * build their answers from that list on each call. The link picker keeps prepared candidates in
 * per-context state and rebuilds them only when the library or the snapshot's identity changes.
 */
#include "app/store/page_queries.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "app/content/link_ranking.h"
#include "app/content/links.h"
#include "app/content/wikilinks.h"
#include "app/fs/library_locks.h"
#include "app/store/library_files.h"
#include "app/store/page_cache.h"
#include "app/store/page_record.h"
#include "app/store/page_record_view.h"
#include "app/store/pages.h"
#include "app/text/lower_case.h"
#include "app/text/trim.h"

namespace tessaron::store {
namespace {

// The live pages of the library newest first, as listAllPages orders them; without the
// template group's pages when `withoutTemplates`. Valid while `snapshot` lives.
std::vector<const CachedPage*> livePages(core::Context& ctx, const std::string& library, const FolderSnapshot& snapshot,
                                         bool withoutTemplates) {
  std::vector<const CachedPage*> items = livePagesNewestFirst(snapshot);
  // The template group is looked up only when templates are excluded; when none is found, nothing
  // is erased.
  const auto templateGroup = withoutTemplates ? findTemplateGroupId(ctx, library) : std::nullopt;
  if (templateGroup)
    std::erase_if(items, [&](const CachedPage* page) { return PageRecordView(page->fields).groupId() == templateGroup; });
  return items;
}

// The pages folder as it is now. The library's lock is held only while the folder is
// read: a snapshot never changes, so the queries below work on it without blocking the
// writers (or the sidebar and the search index, which read at the same moments).
FolderSnapshot snapshotOf(core::Context& ctx, const std::string& library) {
  auto guard = ctx.locks.lock(library);
  // The guard is destroyed once the scan returns, so the lock covers only the folder read.
  return scanFolder(ctx, pagesDirOf(library));
}

Json summaryOf(const CachedPage& page) { return buildPageSummary(page.fields, page.summaryPreview()); }

bool hasType(const Json& types, const std::string& type) {
  return std::any_of(types.begin(), types.end(), [&](const Json& t) { return t.is_string() && t.get_ref<const std::string&>() == type; });
}

bool containsLower(const std::string& haystack, const std::string& lowerNeedle) {
  // Only the haystack is lower-cased here, so callers must pass a needle that is already
  // lower-cased, as filterPagesByText does.
  return text::toLowerIcu(haystack).find(lowerNeedle) != std::string::npos;
}

bool matchesText(const CachedPage& page, const std::string& q, bool matchTags) {
  if (q.empty()) return true;
  const PageRecordView view(page.fields);
  if (containsLower(view.title(), q) || containsLower(view.slug(), q)) return true;
  if (!matchTags) return false;
  for (const auto& tag : view.tags())
    if (tag.is_string() && containsLower(tag.get_ref<const std::string&>(), q)) return true;
  return false;
}

content::PageRef refOf(const CachedPage& page) {
  const PageRecordView view(page.fields);
  content::PageRef ref{std::string(page.id), std::string(page.slug), view.title(), {}};
  for (const auto& tag : view.tags())
    if (tag.is_string()) ref.tags.push_back(tag.get<std::string>());
  return ref;
}

// The [[ picker's candidates, prepared once per state of the pages folder: the picker
// asks on every keystroke, and lower-casing ten thousand titles each time would be most
// of the answer's time.
struct LinkCandidateCache {
  std::mutex mutex;
  std::string library;
  // The identity of the snapshot the candidates were built from; together with library, it decides
  // whether a fresh snapshot needs a rebuild.
  const void* identity = nullptr;
  FolderSnapshot snapshot;                 // keeps `pages` alive
  std::vector<const CachedPage*> pages;    // live pages, newest first
  std::vector<content::LinkCandidate> candidates;  // same order
};

}  // namespace

Json listRecentPages(core::Context& ctx, const std::optional<std::string>& pageType, std::size_t limit) {
  const std::string library = libraryOf(ctx);
  const FolderSnapshot snapshot = snapshotOf(ctx, library);
  const auto items = livePages(ctx, library, snapshot, true);
  std::size_t live = 0;
  // Counts over the whole snapshot, so the template group's pages that items leaves out are
  // included; the test expects 4 here against a total of 3.
  for (const auto& page : snapshot) live += page->parsed && !page->deleted && page->safeId ? 1 : 0;
  Json pages = Json::array();
  std::size_t matched = 0;
  for (const CachedPage* page : items) {
    if (pageType && !hasType(effectiveTypes(page->fields), *pageType)) continue;
    // matched counts every match, while only the first `limit` matches are summarised: with limit
    // 2 and 3 matches, matched is 3 and pages holds 2.
    if (matched++ < limit) pages.push_back(summaryOf(*page));
  }
  return Json{{"total", items.size()}, {"matched", matched}, {"pages", std::move(pages)}, {"livePages", live}};
}

Json filterPagesByText(core::Context& ctx, const PageTextFilter& filter) {
  const std::string library = libraryOf(ctx);
  const FolderSnapshot snapshot = snapshotOf(ctx, library);
  const auto items = livePages(ctx, library, snapshot, true);
  const std::string q = text::toLowerIcu(text::trim(filter.query));
  Json pages = Json::array();
  std::size_t total = 0;
  std::size_t matched = 0;
  for (const CachedPage* page : items) {
    // The excluded page is skipped before total is counted, so total covers the other pages, and a
    // blank query gives matched equal to total.
    if (filter.excludeId && page->id == *filter.excludeId) continue;
    ++total;
    if (!matchesText(*page, q, filter.matchTags)) continue;
    if (matched++ < filter.limit) pages.push_back(summaryOf(*page));
  }
  return Json{{"total", total}, {"matched", matched}, {"pages", std::move(pages)}};
}

Json rankLibraryPagesForLink(core::Context& ctx, const std::string& query, const std::optional<std::string>& excludeId,
                             std::size_t limit) {
  const std::string library = libraryOf(ctx);
  const FolderSnapshot snapshot = snapshotOf(ctx, library);
  auto& cache = ctx.state->get<LinkCandidateCache>();
  // The mutex stays held through the check, the rebuild and the ranking, because the ranking reads
  // pages and candidates that another caller could replace.
  std::lock_guard lock(cache.mutex);
  if (cache.library != library || cache.identity != snapshot.identity()) {
    cache.pages = livePages(ctx, library, snapshot, false);
    cache.candidates.clear();
    cache.candidates.reserve(cache.pages.size());
    for (const CachedPage* page : cache.pages) cache.candidates.push_back(content::prepareLinkCandidate(refOf(*page)));
    // Storing the snapshot keeps the pointers in cache.pages valid after this call returns.
    cache.snapshot = snapshot;
    cache.identity = snapshot.identity();
    cache.library = library;
  }
  Json out = Json::array();
  for (const auto& ranked : content::rankLinkCandidates(query, cache.candidates, excludeId.value_or(std::string()), limit))
    out.push_back(summaryOf(*cache.pages[ranked.index]));
  return out;
}

Json resolveWikilinkTarget(core::Context& ctx, const std::string& target, const std::string& linkText,
                           const std::optional<std::string>& currentPageId) {
  if (!target.empty()) {
    // An exact slug match returns at once, without decoding and without excluding currentPageId;
    // name is the raw target.
    if (auto page = findPageBySlug(ctx, target)) return Json{{"slug", PageRecordView(*page).slug()}, {"name", target}};
  }
  // For example, "Graph%20Theory" becomes "Graph Theory", "bad%E0%A4" fails to decode and stays as
  // written, and an empty target uses the link text.
  std::string name = target.empty() ? linkText : content::percentDecodeComponent(target).value_or(target);
  const std::string library = libraryOf(ctx);
  const FolderSnapshot snapshot = snapshotOf(ctx, library);
  const auto items = livePages(ctx, library, snapshot, false);
  std::vector<content::PageRef> refs;
  refs.reserve(items.size());
  for (const CachedPage* page : items) refs.push_back(refOf(*page));
  // Only the first match is used; an absent currentPageId is passed as an empty string.
  const auto matches = content::matchAnchorsToPages({name}, refs, currentPageId.value_or(std::string()));
  Json slug = matches.empty() ? Json(nullptr) : Json(matches.front().slug);
  return Json{{"slug", std::move(slug)}, {"name", std::move(name)}};
}

Json pageTypeCatalogue() {
  Json out = Json::array();
  for (const auto& t : pageTypeTable()) out.push_back(Json{{"type", t.key}, {"label", t.label}, {"colour", t.colour}});
  return out;
}

}  // namespace tessaron::store
