/*
 * Keeps a full-text index that upsert, removeLocked and search share under one shared_mutex:
 * writers take it exclusively and readers take it shared. upsert cleans the document's fields and
 * lower-cases them before taking the lock. Under the lock it empties any older slot with the same
 * id, appends a new slot and adds its number to the posting list of every token in its fields.
 * search collects the posting lists of every query term's tokens and walks their intersection from
 * the shortest list, using galloping seeks. Each candidate is then checked by plain substring
 * tests on its title, its tags and its body, and a snippet is built when the body matches.
 */
#include "app/store/search/search_index.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "app/store/search/search_snippet.h"
#include "app/text/char_classes.h"
#include "app/text/lower_case.h"
#include "app/text/utf8.h"

namespace tessaron::store {
namespace {

// Compares bytes only. Both sides are lower-cased UTF-8, and a well-formed UTF-8 needle can only
// match at a code-point boundary, so a byte match is a character match. The size check returns
// early when the needle cannot fit.
bool contains(std::string_view haystack, std::string_view needle) {
  if (needle.size() > haystack.size()) return false;
  // glibc's memmem switches to a two-way search for longer needles; string_view::find
  // would stop at every byte equal to the first one, which is slow on CJK lead bytes.
  return ::memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

// Copies the string only when it is malformed; well-formed input is left as it is.
void sanitizeInPlace(std::string& s) {
  if (!text::isWellFormedUtf8(s)) s = text::sanitizeUtf8(s);
}

// Splits the lower-cased query at runs of white space.
std::vector<std::string> splitTerms(std::string_view query) {
  const std::string lower = text::toLowerSimple(query);
  std::vector<std::string> terms;
  std::string current;
  const char* p = lower.data();
  const char* end = p + lower.size();
  while (p < end) {
    const char* start = p;
    // decodeUtf8 moves `p` past one code point, and the bytes [start, p) are appended unchanged,
    // so multi-byte characters stay whole inside a term.
    const char32_t cp = text::decodeUtf8(p, end);
    // isWhiteSpace is not limited to ASCII: an ideographic space also ends a term.
    if (text::isWhiteSpace(cp)) {
      if (!current.empty()) terms.push_back(std::move(current));
      current.clear();
    } else {
      current.append(start, static_cast<std::size_t>(p - start));
    }
  }
  // Keeps the last term, which no white space follows.
  if (!current.empty()) terms.push_back(std::move(current));
  return terms;
}

// Moves `i` forward to the first element of `list` that is >= target (galloping first,
// because candidate lists are usually far shorter than the lists they are checked against).
std::size_t seek(const std::vector<std::uint32_t>& list, std::size_t i, std::uint32_t target) {
  // Returns `i` unchanged when it is already at or past the end, or at an element that is not
  // below the target.
  if (i >= list.size() || list[i] >= target) return i;
  std::size_t step = 1;
  std::size_t lo = i;
  std::size_t hi = i + 1;
  // Probes i+1, i+2, i+4, i+8 and so on. `lo` stays the last probe known to be below the target.
  // Example: list 1,3,5,7,9,11 with i=0 and target 9 probes 3 and 5, then stops at index 4 (value
  // 9); lower_bound over [3, 4) returns 4.
  while (hi < list.size() && list[hi] < target) {
    lo = hi;
    step *= 2;
    hi = i + step;
  }
  // The last probe may lie past the end when the gallop overshoots.
  hi = std::min(hi, list.size());
  return static_cast<std::size_t>(std::lower_bound(list.begin() + static_cast<std::ptrdiff_t>(lo) + 1,
                                                   list.begin() + static_cast<std::ptrdiff_t>(hi), target) -
                                  list.begin());
}

}  // namespace

template <class Fn>
void SearchIndex::forEachTokenOf(const Slot& slot, Fn&& fn) const {
  // Scanning the fields one by one gives the same tokens as scanning
  // title + "\n" + tags joined by "\n" + "\n" + text: a newline always ends a run.
  TokenScratch scratch;
  scanIndexTokens(slot.titleLower(), scratch, fn);
  for (const std::string& tag : slot.lowerTags) scanIndexTokens(tag, scratch, fn);
  scanIndexTokens(slot.bodyLower(), scratch, fn);
}

// The new slot's number is larger than every number already in any posting list. Appending it
// keeps each list ascending, which seek and lower_bound in removeLocked and search rely on.
void SearchIndex::upsert(IndexedDocument doc, std::string fingerprint) {
  sanitizeInPlace(doc.id);
  sanitizeInPlace(doc.slug);
  sanitizeInPlace(doc.title);
  for (std::string& tag : doc.tags) sanitizeInPlace(tag);
  sanitizeInPlace(doc.updatedAt);

  // Lower-casing and the copies happen before taking the lock so searches wait less.
  Slot slot;
  slot.live = true;
  // A lent body is kept by reference only when it is well-formed. Otherwise the index owns a
  // cleaned copy, and `doc.text` is ignored.
  if (doc.sharedText && text::isWellFormedUtf8(*doc.sharedText)) {
    slot.text = std::move(doc.sharedText);
  } else {
    if (doc.sharedText) doc.text = text::sanitizeUtf8(*doc.sharedText);
    else sanitizeInPlace(doc.text);
    slot.text = std::make_shared<const std::string>(std::move(doc.text));
  }
  // Drops the argument's own reference, so the slot's pointer is the only one this call leaves
  // behind.
  doc.sharedText.reset();
  doc.text.clear();
  slot.lowerTitle = text::toLowerSimple(doc.title);
  // When lower-casing changes nothing, titleLower reads doc.title instead and no second copy is
  // kept. For example, "graph notes" sets the flag, while "GPU" keeps "gpu".
  if (slot.lowerTitle == doc.title) {
    slot.lowerTitle = {};
    slot.titleIsLower = true;
  }
  slot.lowerTags.reserve(doc.tags.size());
  for (const std::string& tag : doc.tags) slot.lowerTags.push_back(text::toLowerSimple(tag));
  slot.lowerText = text::toLowerSimple(*slot.text);
  if (slot.lowerText == *slot.text) {
    slot.lowerText.clear();
    // clear alone would keep the buffer; shrink_to_fit gives the copy's memory back.
    slot.lowerText.shrink_to_fit();
    slot.textIsLower = true;
  }
  slot.doc = SlotDocument{std::move(doc.id), std::move(doc.slug), std::move(doc.title), std::move(doc.updatedAt)};
  slot.fingerprint = std::move(fingerprint);

  std::unique_lock lock(mutex_);
  // The old slot is emptied in the same locked step as the insert, so no reader sees the id twice.
  // removeLocked never shrinks slots_, so the size is still a fresh number.
  removeLocked(slot.doc.id);
  const auto number = static_cast<std::uint32_t>(slots_.size());
  slotOf_.emplace(slot.doc.id, number);
  slots_.push_back(std::move(slot));
  ++count_;
  // Tokens are scanned from the slot already stored in slots_, not from the local that was moved
  // from.
  forEachTokenOf(slots_.back(), [&](const TokenView& t) {
    const std::uint32_t id = tokens_.intern(t);
    // A newly interned token can have an id beyond the current table; the table grows and the gap
    // is filled with empty lists.
    if (id >= postings_.size()) postings_.resize(id + 1);
    std::vector<std::uint32_t>& list = postings_[id];
    // The new slot is the largest number, so a duplicate token is always at the back.
    if (list.empty() || list.back() != number) list.push_back(number);
  });
}

void SearchIndex::remove(std::string_view id) {
  std::unique_lock lock(mutex_);
  removeLocked(id);
}

// The caller must hold the unique lock. Rescanning the slot's own stored lower-cased fields yields
// exactly the tokens its upsert added.
void SearchIndex::removeLocked(std::string_view id) {
  const auto it = slotOf_.find(id);
  if (it == slotOf_.end()) return;
  const std::uint32_t number = it->second;
  Slot& slot = slots_[number];
  forEachTokenOf(slot, [&](const TokenView& t) {
    const auto tokenId = tokens_.find(t);
    if (!tokenId) return;
    std::vector<std::uint32_t>& list = postings_[*tokenId];
    const auto pos = std::lower_bound(list.begin(), list.end(), number);
    if (pos == list.end() || *pos != number) return;  // a repeated token, already removed
    list.erase(pos);
    // The token stays interned with an empty list. For this reason, search treats an empty list
    // the same as an unknown token.
    if (list.empty()) std::vector<std::uint32_t>().swap(list);
  });
  // The emptied slot keeps its number and still counts in slotCount, until clear.
  slot = Slot{};
  slotOf_.erase(it);
  --count_;
}

void SearchIndex::clear() {
  std::unique_lock lock(mutex_);
  slots_.clear();
  // Slot numbers start again at 0 after this.
  slots_.shrink_to_fit();
  slotOf_.clear();
  tokens_.clear();
  postings_.clear();
  postings_.shrink_to_fit();
  count_ = 0;
}

std::vector<SearchResult> SearchIndex::search(std::string_view query, std::size_t limit) const {
  std::vector<SearchResult> results;
  const std::vector<std::string> terms = splitTerms(query);
  // Returns before taking the lock when there is nothing to look for.
  if (terms.empty() || limit == 0) return results;

  std::shared_lock lock(mutex_);
  // The postings every candidate must appear in: one list per token of every term.
  std::vector<const std::vector<std::uint32_t>*> lists;
  bool missing = false;
  // One absent or empty list means no document can hold every token. After that, later calls do
  // nothing, and the check after each term ends the search.
  auto require = [&](const TokenView& t) {
    if (missing) return;
    const auto id = tokens_.find(t);
    if (!id || *id >= postings_.size() || postings_[*id].empty()) {
      missing = true;
      return;
    }
    lists.push_back(&postings_[*id]);
  };
  TokenScratch scratch;
  for (const std::string& term : terms) {
    const std::size_t before = lists.size();
    // "学" looks up the single character. "机器学" looks up the pairs 机器 and 器学. No single characters
    // are looked up for longer runs.
    if (isAllCjk(term)) {
      // A lone character is looked up itself; longer runs only by their pairs.
      const char* p = term.data();
      const char* end = p + term.size();
      char32_t prev = text::decodeUtf8(p, end);
      if (p == end) require(TokenView{TokenView::Kind::CjkChar, prev, 0, {}});
      while (p < end) {
        const char32_t cur = text::decodeUtf8(p, end);
        require(TokenView{TokenView::Kind::CjkPair, prev, cur, {}});
        prev = cur;
      }
    } else {
      scanIndexTokens(term, scratch, require);
    }
    // Also stops when a term yields no tokens at all, such as "-".
    if (missing || lists.size() == before) return results;
  }

  // The intersection is walked lazily from the shortest list and stops at `limit`
  // results; the result is the same as intersecting everything first.
  std::sort(lists.begin(), lists.end(), [](const auto* a, const auto* b) { return a->size() < b->size(); });
  lists.erase(std::unique(lists.begin(), lists.end()), lists.end());
  // cursor[0] is unused, because the driver list is walked by the for loop. The other cursors only
  // move forward, since the driver is ascending.
  std::vector<std::size_t> cursor(lists.size(), 0);
  const std::vector<std::uint32_t>& driver = *lists.front();

  for (const std::uint32_t number : driver) {
    bool inAll = true;
    for (std::size_t k = 1; k < lists.size(); ++k) {
      cursor[k] = seek(*lists[k], cursor[k], number);
      // That list holds nothing at or above this number, so it cannot hold any larger driver
      // number either.
      if (cursor[k] == lists[k]->size()) return results;  // no later candidate can match
      if ((*lists[k])[cursor[k]] != number) {
        inAll = false;
        break;
      }
    }
    if (!inAll) continue;
    const Slot& slot = slots_[number];
    if (!slot.live) continue;

    // Postings only show that each token occurs somewhere in the slot's fields. For example, a
    // page with "graph" in its title and "theory" in its body passes the intersection for "graph
    // theory", but no single field holds both terms, so it is dropped here.
    const bool titleHit = std::all_of(terms.begin(), terms.end(), [&](const std::string& term) {
      return contains(slot.titleLower(), term);
    });
    const bool tagHit = std::all_of(terms.begin(), terms.end(), [&](const std::string& term) {
      return std::any_of(slot.lowerTags.begin(), slot.lowerTags.end(),
                         [&](const std::string& tag) { return contains(tag, term); });
    });
    const std::string_view body = slot.bodyLower();
    const bool bodyHit = std::all_of(terms.begin(), terms.end(), [&](const std::string& term) {
      return contains(body, term);
    });
    if (!titleHit && !tagHit && !bodyHit) continue;

    SearchResult& r = results.emplace_back();
    r.pageId = slot.doc.id;
    r.slug = slot.doc.slug;
    r.title = slot.doc.title;
    if (titleHit) r.fields.emplace_back("title");
    if (tagHit) r.fields.emplace_back("tag");
    if (bodyHit) {
      r.fields.emplace_back("body");
      // The snippet text comes from the original body, while `body` supplies the lower-cased bytes
      // that are searched.
      Snippet s = buildSnippet(*slot.text, body, terms);
      r.snippet = std::move(s.text);
      r.snippetRanges = std::move(s.ranges);
    }
    // Only verified results count toward the limit.
    if (results.size() >= limit) break;
  }
  return results;
}

std::vector<TitleTagMatch> SearchIndex::matchTitlesAndTags(std::string_view needle) const {
  std::vector<TitleTagMatch> out;
  std::string lower = text::toLowerSimple(needle);
  if (lower.empty()) return out;
  {
    std::shared_lock lock(mutex_);
    // Scans every slot instead of postings, so partial words such as "gp" inside "GPU" are found.
    for (const Slot& slot : slots_) {
      if (!slot.live) continue;
      const bool inTitle = contains(slot.titleLower(), lower);
      const bool inTag = std::any_of(slot.lowerTags.begin(), slot.lowerTags.end(),
                                     [&](const std::string& tag) { return contains(tag, lower); });
      if (!inTitle && !inTag) continue;
      out.push_back(TitleTagMatch{slot.doc.id, slot.doc.slug, slot.doc.title, slot.doc.updatedAt, inTitle, inTag});
    }
  }
  // Sorts outside the lock. updatedAt is compared as a string, so "" sorts last; stable_sort keeps
  // slot order among equal values.
  std::stable_sort(out.begin(), out.end(),
                   [](const TitleTagMatch& a, const TitleTagMatch& b) { return a.updatedAt > b.updatedAt; });
  return out;
}

std::optional<std::string> SearchIndex::fingerprintOf(std::string_view id) const {
  std::shared_lock lock(mutex_);
  const auto it = slotOf_.find(id);
  if (it == slotOf_.end()) return std::nullopt;
  // A document upserted without a fingerprint gives the empty string, not nullopt.
  return slots_[it->second].fingerprint;
}

std::vector<std::string> SearchIndex::ids() const {
  std::shared_lock lock(mutex_);
  std::vector<std::string> out;
  out.reserve(count_);
  for (const Slot& slot : slots_) {
    if (slot.live) out.push_back(slot.doc.id);
  }
  return out;
}

std::size_t SearchIndex::size() const {
  std::shared_lock lock(mutex_);
  return count_;
}

void SearchIndex::shrinkToFit() {
  std::unique_lock lock(mutex_);
  slots_.shrink_to_fit();
  for (auto& list : postings_) list.shrink_to_fit();
  postings_.shrink_to_fit();
}

void SearchIndex::reserve(std::size_t documents) {
  std::unique_lock lock(mutex_);
  slots_.reserve(slots_.size() + documents);
  slotOf_.reserve(slotOf_.size() + documents);
}

std::size_t SearchIndex::slotCount() const {
  std::shared_lock lock(mutex_);
  return slots_.size();
}

// One CJK code point is looked up as a CjkChar token and two as a CjkPair. Anything else must be
// all lower-case ASCII letters and digits to count as a Word. Other text, such as "GPU", returns 0
// without taking the lock.
std::size_t SearchIndex::postingCount(std::string_view token) const {
  const std::u32string cps = text::decodeUtf8(token);
  TokenView view{TokenView::Kind::Word, 0, 0, token};
  if (cps.size() == 1 && text::isCjk(cps[0])) {
    view = TokenView{TokenView::Kind::CjkChar, cps[0], 0, {}};
  } else if (cps.size() == 2 && text::isCjk(cps[0]) && text::isCjk(cps[1])) {
    view = TokenView{TokenView::Kind::CjkPair, cps[0], cps[1], {}};
  } else if (cps.empty() || !std::all_of(cps.begin(), cps.end(), [](char32_t c) { return text::isLowerAsciiAlnum(c); })) {
    return 0;
  }
  std::shared_lock lock(mutex_);
  const auto id = tokens_.find(view);
  return id && *id < postings_.size() ? postings_[*id].size() : 0;
}

}  // namespace tessaron::store
