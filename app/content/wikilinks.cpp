/*
 * Finds [[anchor]] markers in text and scores each anchor against pages by title, slug and tags.
 * The best matches become relation proposals that can be merged with model proposals.
 * matchAnchorsToPages lower-cases the pages once and hands non-owning LinkTarget views to
 * matchAnchorsToTargets, so those views live only for that call. Separately, collectDeltaWikilinks
 * reads wikilink URLs from a delta's link attributes, and diffManualWikilinks compares them with a
 * page's outgoing relations.
 */
#include "app/content/wikilinks.h"

#include <algorithm>
#include <set>

#include "app/content/delta.h"
#include "app/content/links.h"
#include "app/text/lower_case.h"
#include "app/text/trim.h"
#include "app/text/utf8.h"

namespace tessaron::content {

std::vector<std::string> extractWikilinkAnchors(std::string_view s) {
  std::vector<std::string> anchors;
  std::set<std::string> seen;
  std::size_t from = 0;
  while (true) {
    const std::size_t open = s.find("[[", from);
    if (open == std::string_view::npos) break;
    // Inner text: 1–60 characters, none of them a bracket, then "]]".
    std::size_t pos = open + 2;
    // Counts code points and stops at a bracket or past 60. On failure the search resumes one byte
    // after the opening, so "[[[a]]" fails at offset 0 and then finds "a" at offset 1.
    std::size_t count = 0;
    bool matched = false;
    while (pos < s.size() && count <= 60) {
      if (s[pos] == ']') {
        matched = count >= 1 && pos + 1 < s.size() && s[pos + 1] == ']';
        break;
      }
      if (s[pos] == '[') break;
      text::nextCodePoint(s, pos);
      ++count;
    }
    if (!matched || count > 60) {
      from = open + 1;
      continue;
    }
    const std::string inner = text::trim(s.substr(open + 2, pos - open - 2));
    // Anchors are deduplicated by trimmed text, case-sensitively, and keep first-seen order.
    // Whitespace-only inner text is dropped.
    if (!inner.empty() && seen.insert(inner).second) anchors.push_back(inner);
    from = pos + 2;
  }
  return anchors;
}

namespace {

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

// Tiers are tried in order and the first hit wins. Anchor "rust" scores 100 against title "rust"
// and 80 against "learning rust". Anchor "rust basics" scores 70 against title "rust". The
// three-code-point minimum keeps an empty or very short title from matching every anchor.
int anchorScore(const std::string& a, const LinkTarget& p) {
  static const std::vector<std::string> kNoTags;
  const auto& tags = p.tagsLower != nullptr ? *p.tagsLower : kNoTags;
  if (p.titleLower == a) return 100;
  if (p.slugLower == a) return 95;
  for (const auto& t : tags) {
    if (t == a) return 90;
  }
  if (contains(p.titleLower, a)) return 80;
  if (contains(a, p.titleLower) && text::codePointCount(p.titleLower) >= 3) return 70;
  for (const auto& t : tags) {
    if (contains(t, a)) return 60;
  }
  return 0;
}

}  // namespace

std::vector<WikilinkMatch> matchAnchorsToTargets(const std::vector<std::string>& anchors,
                                                 const std::vector<LinkTarget>& targets, std::string_view excludeId) {
  std::vector<WikilinkMatch> matches;
  for (const auto& anchor : anchors) {
    const std::string a = text::toLowerIcu(anchor);
    const LinkTarget* best = nullptr;
    int bestScore = 0;
    for (const auto& target : targets) {
      if (target.id == excludeId) continue;
      const int score = anchorScore(a, target);
      // Strict comparison keeps the first target among equal scores, and a score of 0 never
      // produces a match.
      if (score > bestScore) {
        bestScore = score;
        best = &target;
      }
    }
    if (best != nullptr)
      matches.push_back(WikilinkMatch{anchor, std::string(best->id), std::string(best->slug), std::string(best->title), bestScore});
  }
  return matches;
}

std::vector<WikilinkMatch> matchAnchorsToPages(const std::vector<std::string>& anchors,
                                               const std::vector<PageRef>& pages, std::string_view excludeId) {
  if (anchors.empty() || pages.empty()) return {};
  struct Lowered {
    std::string title;
    std::string slug;
    std::vector<std::string> tags;
  };
  // targets hold pointers into lowered. So lowered is filled completely before any pointer is
  // taken, and reserve keeps it from reallocating. Both loops skip the same pages, which keeps i
  // aligned with the page.
  std::vector<Lowered> lowered;
  lowered.reserve(pages.size());
  std::vector<LinkTarget> targets;
  targets.reserve(pages.size());
  for (const auto& p : pages) {
    if (p.id == excludeId) continue;
    Lowered& l = lowered.emplace_back(Lowered{text::toLowerIcu(p.title), text::toLowerIcu(p.slug), {}});
    for (const auto& t : p.tags) l.tags.push_back(text::toLowerIcu(t));
  }
  std::size_t i = 0;
  for (const auto& p : pages) {
    if (p.id == excludeId) continue;
    const Lowered& l = lowered[i++];
    targets.push_back(LinkTarget{p.id, p.slug, p.title, l.title, l.slug, &l.tags});
  }
  return matchAnchorsToTargets(anchors, targets, excludeId);
}

Json wikilinkRelations(const std::vector<WikilinkMatch>& matches) {
  Json out = Json::array();
  for (const auto& m : matches) {
    out.push_back(Json{{"slug", m.slug},
                       {"relationType", "related"},
                       {"confidence", 0.92},
                       {"reason", "wikilink: [[" + m.anchor + "]]"}});
  }
  return out;
}

// Model proposals are copied unchanged and in order. A wikilink proposal is appended only when no
// model proposal object names the same slug.
Json mergeWikilinkRelations(const Json& modelProposals, const std::vector<WikilinkMatch>& matches,
                            const std::vector<PageRef>& pages) {
  Json out = Json::array();
  std::set<std::string> modelTargets;
  if (modelProposals.is_array()) {
    for (const Json& r : modelProposals) {
      out.push_back(r);
      if (r.is_object()) {
        auto slug = r.find("slug");
        if (slug != r.end() && slug->is_string()) modelTargets.insert(slug->get<std::string>());
      }
    }
  }
  for (const Json& proposal : wikilinkRelations(matches)) {
    const std::string& slug = proposal["slug"].get_ref<const std::string&>();
    // The target page as listed; a model proposal naming the page by slug already covers it.
    const PageRef* page = nullptr;
    for (const auto& p : pages) {
      if (p.slug == slug) {
        page = &p;
        break;
      }
    }
    const std::string& target = page != nullptr ? page->slug : slug;
    if (modelTargets.count(target) != 0) continue;
    out.push_back(proposal);
  }
  return out;
}

// True when at least two matches score 80 or more, meaning an exact title, slug or tag, or a title
// containing the anchor.
bool hasStrongWikilinkHits(const std::vector<WikilinkMatch>& matches) {
  int strong = 0;
  for (const auto& m : matches) {
    if (m.score >= 80) ++strong;
  }
  return strong >= 2;
}

// Only the first op linking to a given target is kept. Its label is the inserted text without
// trailing newlines, or the target itself when insert is not a string.
std::vector<DocumentLink> collectDeltaWikilinks(const Json& doc) {
  std::vector<DocumentLink> links;
  std::set<std::string> seen;
  for (const Json& op : opsOf(doc)) {
    if (!op.is_object()) continue;
    auto attrs = op.find("attributes");
    if (attrs == op.end()) continue;
    auto link = linkAttribute(*attrs);
    if (!link) continue;
    auto target = parseWikilinkUrl(*link);
    if (!target || !seen.insert(*target).second) continue;
    auto ins = op.find("insert");
    std::string label = *target;
    if (ins != op.end() && ins->is_string()) label = text::stripTrailingNewlines(ins->get<std::string>());
    links.push_back(DocumentLink{*target, label});
  }
  return links;
}

// add lists linked targets that have no outgoing relation of any source, once each, in link order.
// remove lists the ids of manual relations whose target is no longer linked, so relations from
// other sources are never removed.
WikilinkDiff diffManualWikilinks(const std::vector<DocumentLink>& links, const Json& outgoingRelations) {
  WikilinkDiff diff;
  std::set<std::string> related;
  if (outgoingRelations.is_array()) {
    for (const Json& r : outgoingRelations) {
      if (!r.is_object()) continue;
      auto t = r.find("targetSlug");
      if (t != r.end() && t->is_string()) related.insert(t->get<std::string>());
    }
  }
  std::set<std::string> linked;
  for (const auto& l : links) {
    linked.insert(l.target);
    if (related.count(l.target) == 0 &&
        std::find(diff.add.begin(), diff.add.end(), l.target) == diff.add.end()) {
      diff.add.push_back(l.target);
    }
  }
  if (outgoingRelations.is_array()) {
    for (const Json& r : outgoingRelations) {
      if (!r.is_object()) continue;
      auto source = r.find("source");
      auto t = r.find("targetSlug");
      auto id = r.find("id");
      if (source == r.end() || !source->is_string() || source->get<std::string>() != "manual") continue;
      if (t == r.end() || !t->is_string() || id == r.end() || !id->is_string()) continue;
      if (linked.count(t->get<std::string>()) == 0) diff.remove.push_back(id->get<std::string>());
    }
  }
  return diff;
}

}  // namespace tessaron::content
