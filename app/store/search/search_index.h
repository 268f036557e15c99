#pragma once
// The in-memory full-text index over page titles, tags and body text. Postings (token →
// ascending slot numbers) narrow the candidates; a plain substring test on each field then
// decides, so a result always has every query term inside one of its fields.
//
// Documents live in slots: an inserted document takes a new slot at the end, removal
// empties its slot, and slots are reused only after `clear`. Results come in slot order
// (the order in which documents were last indexed), not ranked.
//
// Thread-safety: every member may be called from several threads; searches run
// concurrently with each other and see either the state before or after a write.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/store/search/search_token_table.h"
#include "app/text/text_hash.h"

namespace tessaron::store {

struct IndexedDocument {
  std::string id;
  std::string slug;
  std::string title;
  std::vector<std::string> tags;
  std::string text;  // the page's plain text (content.text)
  // The page's `updatedAt` as stored ("" when absent): orders title and tag matches.
  std::string updatedAt = {};
  // When set, the page's text as another owner holds it (a cached page file), used in
  // place of `text`: the index then keeps no copy of its own of every page body.
  std::shared_ptr<const std::string> sharedText = {};
};

// A page whose title or one of whose tags holds a text (see SearchIndex::matchTitlesAndTags).
struct TitleTagMatch {
  std::string pageId;
  std::string slug;
  std::string title;
  std::string updatedAt;
  bool inTitle = false;
  bool inTag = false;
};

struct SearchResult {
  std::string pageId;
  std::string slug;
  std::string title;
  // Those of "title", "tag", "body" that match, in that order.
  std::vector<std::string> fields;
  // Present only when "body" matches.
  std::optional<std::string> snippet;
  // [start, end) code-point offsets into `snippet`, sorted by start; empty without a body match.
  std::vector<std::pair<std::size_t, std::size_t>> snippetRanges;
};

class SearchIndex {
 public:
  SearchIndex() = default;
  SearchIndex(const SearchIndex&) = delete;
  SearchIndex& operator=(const SearchIndex&) = delete;

  // Replaces any document with the same id; the document goes to a new slot at the end.
  // Malformed UTF-8 in the fields is stored with U+FFFD in place of the bad bytes.
  void upsert(IndexedDocument doc, std::string fingerprint = {});
  // Ids not in the index are ignored.
  void remove(std::string_view id);
  // Empties everything, slots included.
  void clear();
  // Room for this many more documents (a first fill knows how many come).
  void reserve(std::size_t documents);
  // Gives back the room the lists grew by and did not fill (after a first fill: grown
  // by doubling, they hold about a quarter more than they use).
  void shrinkToFit();

  // At most `limit` results. The query is trimmed, lower-cased and split at white space
  // into terms; every term must be a substring of the title (title match), of some tag
  // (tag match, terms may hit different tags) or of the body (body match). A term that
  // yields no index tokens (e.g. "-" or "!!!") makes the result empty.
  std::vector<SearchResult> search(std::string_view query, std::size_t limit = 50) const;

  // Every indexed page whose lower-cased title, or one of whose lower-cased tags, holds
  // `needle` as a plain substring (no tokens: "gp" finds "GPU"). The needle is
  // lower-cased here; an empty needle matches nothing. Newest `updatedAt` first, then in
  // slot order.
  std::vector<TitleTagMatch> matchTitlesAndTags(std::string_view needle) const;

  std::optional<std::string> fingerprintOf(std::string_view id) const;
  // Ids of all indexed documents, in slot order.
  std::vector<std::string> ids() const;
  std::size_t size() const;

  // Number of slots, emptied ones included (they are reclaimed only by `clear`).
  std::size_t slotCount() const;
  // Number of slots listed under the token (its text as `indexTokens` spells it); 0 for
  // unknown tokens. For diagnostics and tests.
  std::size_t postingCount(std::string_view token) const;

 private:
  // What a slot keeps of its document besides the body (results name these).
  struct SlotDocument {
    std::string id;
    std::string slug;
    std::string title;
    std::string updatedAt;
  };
  struct Slot {
    bool live = false;
    SlotDocument doc;
    std::shared_ptr<const std::string> text;
    std::string fingerprint;
    // Empty with `titleIsLower` when the title has nothing to lower-case.
    std::string lowerTitle;
    bool titleIsLower = false;
    std::vector<std::string> lowerTags;
    // Empty with `textIsLower` when the text has nothing to lower-case (saves a copy).
    std::string lowerText;
    bool textIsLower = false;
    std::string_view bodyLower() const { return textIsLower ? std::string_view(*text) : std::string_view(lowerText); }
    std::string_view titleLower() const { return titleIsLower ? std::string_view(doc.title) : std::string_view(lowerTitle); }
  };

  template <class Fn>
  void forEachTokenOf(const Slot& slot, Fn&& fn) const;
  void removeLocked(std::string_view id);

  mutable std::shared_mutex mutex_;
  std::vector<Slot> slots_;
  std::unordered_map<std::string, std::uint32_t, text::TextHash, std::equal_to<>> slotOf_;
  SearchTokenTable tokens_;
  std::vector<std::vector<std::uint32_t>> postings_;  // by token id
  std::size_t count_ = 0;
};

}  // namespace tessaron::store
