#pragma once
// The titles of a user's existing pages, as the offline engine last saw them.
//
// The compile prompt carries no page list, but the ingest decision prompt, which the
// client sends for the same material about 150 ms earlier, lists every existing page
// as "[id] title" with its slug. PageTitleMemory keeps, per account and in memory
// only, the titles of the latest decision prompt, so that the compile that follows can
// mark those titles as [[wikilinks]]. Accounts never see each other's titles.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessaron::service {

struct KnownPage {
  std::string title;
  std::string slug;
};

// Titles looked up by their first two characters. Titles shorter than two characters
// (three for Latin-only titles), longer than 200 bytes, or without any letter are
// left out: they would match everywhere or nowhere. Immutable once built.
class TitleIndex {
 public:
  explicit TitleIndex(std::vector<KnownPage> pages);

  const std::vector<KnownPage>& pages() const { return pages_; }
  // Indexes into pages() of titles whose first two characters are `first` and
  // `second`, longest title first; nullptr when none.
  const std::vector<std::uint32_t>* startingWith(char32_t first, char32_t second) const;
  std::size_t size() const { return pages_.size(); }

 private:
  std::vector<KnownPage> pages_;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> byPrefix_;
};

class PageTitleMemory {
 public:
  explicit PageTitleMemory(std::size_t maxTitlesPerAccount = 10000, std::size_t maxAccounts = 256);

  // A number that orders requests by arrival; take it when a request comes in.
  std::uint64_t ticket();
  // Replaces the account's titles, unless a later request (higher ticket) already did.
  // Keeps the last `maxTitlesPerAccount` pages of the list; when more than
  // `maxAccounts` accounts are remembered, the one used longest ago is forgotten.
  void remember(const std::string& accountId, std::uint64_t ticket, std::vector<KnownPage> pages);
  // The account's titles, or nullptr when none are remembered.
  std::shared_ptr<const TitleIndex> recall(const std::string& accountId);

 private:
  struct Slot {
    std::uint64_t ticket = 0;
    std::uint64_t lastUse = 0;
    std::shared_ptr<const TitleIndex> index;
  };

  const std::size_t maxTitles_;
  const std::size_t maxAccounts_;
  std::mutex mutex_;
  std::uint64_t nextTicket_ = 1;
  std::uint64_t useClock_ = 0;
  std::unordered_map<std::string, Slot> slots_;
};

}  // namespace tessaron::service
