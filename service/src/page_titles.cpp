/*
 * Builds per-account indexes of page titles and keeps the latest index per account in memory.
 * TitleIndex collapses spacing and drops unusable and duplicate titles. It buckets the rest by
 * their first two code points, longest first. PageTitleMemory hands out arrival tickets and stores
 * an index only when no higher ticket got there first. It evicts the least recently used account,
 * all under one mutex.
 */
#include "page_titles.hpp"

#include <algorithm>
#include <unordered_set>

#include "text_terms.hpp"

namespace tessaron::service {
namespace {

// Code points fit in 21 bits, so each pair of first two characters gets its own key.
std::uint64_t prefixKey(char32_t a, char32_t b) { return (static_cast<std::uint64_t>(a) << 21) | b; }

bool usableTitle(const std::u32string& u, std::size_t bytes) {
  if (u.size() < 2 || bytes > 200) return false;
  bool cjk = false;
  bool letter = false;
  for (char32_t c : u) {
    if (isCjk(c)) cjk = true;
    if (isCjk(c) || (c < 0x80 && std::isalpha(static_cast<int>(c))) || c >= 0x80) letter = true;
  }
  // A CJK title needs two code points, any other three: "AB" fails and "ABC" passes.
  return letter && (cjk || u.size() >= 3);
}

}  // namespace

TitleIndex::TitleIndex(std::vector<KnownPage> pages) {
  std::unordered_set<std::string> seen;
  for (auto& p : pages) {
    p.title = collapseSpace(p.title);
    const std::u32string u = decodeUtf8(p.title);
    if (!usableTitle(u, p.title.size()) || !seen.insert(p.title).second) continue;
    byPrefix_[prefixKey(u[0], u[1])].push_back(static_cast<std::uint32_t>(pages_.size()));
    pages_.push_back(std::move(p));
  }
  for (auto& [key, list] : byPrefix_) {
    std::stable_sort(list.begin(), list.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return pages_[a].title.size() > pages_[b].title.size(); });
  }
}

const std::vector<std::uint32_t>* TitleIndex::startingWith(char32_t first, char32_t second) const {
  const auto it = byPrefix_.find(prefixKey(first, second));
  return it == byPrefix_.end() ? nullptr : &it->second;
}

PageTitleMemory::PageTitleMemory(std::size_t maxTitlesPerAccount, std::size_t maxAccounts)
    : maxTitles_(maxTitlesPerAccount), maxAccounts_(std::max<std::size_t>(1, maxAccounts)) {}

std::uint64_t PageTitleMemory::ticket() {
  std::lock_guard lock(mutex_);
  return nextTicket_++;
}

void PageTitleMemory::remember(const std::string& accountId, std::uint64_t ticket, std::vector<KnownPage> pages) {
  if (accountId.empty()) return;
  // Keeps the tail of the list: 12000 pages under the default 10000 drops the first 2000.
  if (pages.size() > maxTitles_) pages.erase(pages.begin(), pages.end() - static_cast<std::ptrdiff_t>(maxTitles_));
  // Built outside the lock: an index of thousands of titles takes a few milliseconds.
  auto index = std::make_shared<const TitleIndex>(std::move(pages));
  std::lock_guard lock(mutex_);
  Slot& slot = slots_[accountId];
  // A lower ticket is ignored only when an index already exists, so an account's first write
  // always lands.
  if (slot.index && slot.ticket > ticket) return;  // a later decision prompt already answered
  slot.ticket = ticket;
  slot.lastUse = ++useClock_;
  slot.index = std::move(index);
  while (slots_.size() > maxAccounts_) {
    auto oldest = slots_.begin();
    for (auto it = slots_.begin(); it != slots_.end(); ++it) {
      if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    }
    slots_.erase(oldest);
  }
}

std::shared_ptr<const TitleIndex> PageTitleMemory::recall(const std::string& accountId) {
  std::lock_guard lock(mutex_);
  const auto it = slots_.find(accountId);
  if (it == slots_.end()) return nullptr;
  it->second.lastUse = ++useClock_;
  return it->second.index;
}

}  // namespace tessaron::service
