/*
 * Builds light ListedPage views of pages from two sources: summary JSON objects, or entries of the
 * page cache. A view stores pointers to its source record and tags, so the source must outlive the
 * view. summaryOf turns a view back into a summary object. pageRefsOf and matchAnchorsToListed
 * hand the views to the content module's link matching. That matching takes the faster precomputed
 * path only when every view came from the cache.
 */
#include "app/llm/listed_pages.h"

#include <algorithm>

#include "app/store/cached_page.h"
#include "app/store/page_record.h"

namespace tessaron::llm {

namespace {

// One pass over the object's members: its keys are kept in order, not hashed, so looking
// each field up on its own would compare every key for every field.
ListedPage viewOf(const Json& object, std::string_view preview, bool isSummary) {
  // A value that is not an object yields a view with only the preview and the record pointer set.
  ListedPage page;
  page.preview = preview;
  page.record = &object;
  page.recordIsSummary = isSummary;
  if (!object.is_object()) return page;
  for (const auto& [key, value] : object.items()) {
    // Fields whose value is not a string are skipped. For example, a numeric "id" leaves the
    // view's id empty.
    if (!value.is_string()) continue;
    const std::string_view text = value.get_ref<const std::string&>();
    if (key == "id") page.id = text;
    else if (key == "slug") page.slug = text;
    else if (key == "title") page.title = text;
    else if (key == "groupId") page.groupId = text;
    else if (key == "sourceUrl") page.sourceUrl = text;
    else if (key == "createdAt") page.createdAt = text;
    else if (key == "updatedAt") page.updatedAt = text;
  }
  return page;
}

}  // namespace

std::vector<ListedPage> listedPagesFromSummaries(const Json& summaries) {
  std::vector<ListedPage> out;
  if (!summaries.is_array()) return out;
  out.reserve(summaries.size());
  for (const auto& s : summaries) {
    ListedPage page = viewOf(s, {}, true);
    // The summary's own "preview" string, if it has one, replaces the empty preview passed to
    // viewOf.
    if (auto it = s.find("preview"); it != s.end() && it->is_string()) page.preview = it->get_ref<const std::string&>();
    out.push_back(page);
  }
  return out;
}

// Copies the fields the cache already extracted. It also sets the lowered title, slug and tags,
// which matchAnchorsToListed needs for its precomputed path.
std::vector<ListedPage> listedPagesFromCache(const std::vector<std::shared_ptr<const store::CachedPage>>& entries) {
  std::vector<ListedPage> out;
  out.reserve(entries.size());
  // The cache extracted these fields when it read each file.
  for (const auto& e : entries) {
    ListedPage page;
    page.id = e->id;
    page.slug = e->slug;
    page.title = e->title;
    page.preview = e->summaryPreview();
    page.groupId = e->groupId;
    page.sourceUrl = e->sourceUrl;
    page.createdAt = e->createdAt;
    page.updatedAt = e->updatedAt;
    page.tags = &e->tags;
    page.titleLower = e->titleLower;
    page.slugLower = e->slugLower;
    page.tagsLower = &e->tagsLower();
    page.record = &e->fields;
    out.push_back(page);
  }
  return out;
}

// With no record this returns an empty object. A record that is already a summary is returned as
// it is; a full record is summarised with the view's preview.
Json summaryOf(const ListedPage& page) {
  if (!page.record) return Json::object();
  if (page.recordIsSummary) return *page.record;
  return store::buildPageSummary(*page.record, std::string(page.preview));
}

// Tags come from the cached tag list when the view has one. Otherwise they come from the string
// entries of the record's "tags" array, and other entries are dropped.
std::vector<content::PageRef> pageRefsOf(const std::vector<ListedPage>& pages) {
  std::vector<content::PageRef> refs;
  refs.reserve(pages.size());
  for (const auto& p : pages) {
    content::PageRef ref{std::string(p.id), std::string(p.slug), std::string(p.title), {}};
    if (p.tags) ref.tags = *p.tags;
    else if (p.record && p.record->is_object())
      if (auto it = p.record->find("tags"); it != p.record->end() && it->is_array())
        for (const auto& tag : *it)
          if (tag.is_string()) ref.tags.push_back(tag.get<std::string>());
    refs.push_back(std::move(ref));
  }
  return refs;
}

std::vector<content::WikilinkMatch> matchAnchorsToListed(const std::vector<std::string>& anchors,
                                                         const std::vector<ListedPage>& pages, std::string_view excludeId) {
  if (anchors.empty() || pages.empty()) return {};
  // One view built from summaries lacks lowered tags. That sends the whole list through the
  // PageRef path, which works from the plain title, slug and tags.
  const bool lowered = std::all_of(pages.begin(), pages.end(), [](const ListedPage& p) { return p.tagsLower != nullptr; });
  if (!lowered) return content::matchAnchorsToPages(anchors, pageRefsOf(pages), excludeId);
  std::vector<content::LinkTarget> targets;
  targets.reserve(pages.size());
  for (const auto& p : pages) targets.push_back({p.id, p.slug, p.title, p.titleLower, p.slugLower, p.tagsLower});
  return content::matchAnchorsToTargets(anchors, targets, excludeId);
}

// Keeps, in the pages' own order, each page whose id equals the id of any match. This compares
// every page with every match.
std::vector<content::PageRef> pageRefsOfMatched(const std::vector<ListedPage>& pages,
                                                const std::vector<content::WikilinkMatch>& matches) {
  std::vector<ListedPage> named;
  for (const auto& p : pages)
    if (std::any_of(matches.begin(), matches.end(), [&p](const auto& m) { return m.id == p.id; })) named.push_back(p);
  return pageRefsOf(named);
}

}  // namespace tessaron::llm
