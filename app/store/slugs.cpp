#include "app/store/slugs.h"

#include <unordered_set>

#include "app/core/clock.h"
#include "app/store/library_files.h"
#include "app/store/page_cache.h"
#include "app/store/page_record_view.h"
#include "app/text/char_classes.h"
#include "app/text/lower_case.h"
#include "app/text/trim.h"
#include "app/text/utf16.h"
#include "app/text/utf8.h"

namespace tessaron::store {

std::string slugFromTitle(const std::string& title) {
  const std::u32string lowered = text::toLowerFull(text::decodeUtf8(text::trim(title)));
  std::u32string slug;
  slug.reserve(lowered.size());
  for (char32_t c : lowered) {
    char32_t out = 0;
    if (text::isWhiteSpace(c) || c == U'-') out = U'-';
    else if (text::isLetter(c) || text::isNumber(c)) out = c;
    else continue;  // removed characters do not separate the runs around them
    if (out == U'-' && !slug.empty() && slug.back() == U'-') continue;
    slug.push_back(out);
  }
  slug = text::utf16Prefix(slug, 80);
  if (slug.empty()) return "untitled";
  return text::encodeUtf8(slug);
}

std::string uniqueSlug(core::Context& ctx, const std::string& title, const std::string& library,
                       const std::optional<std::string>& ignoreId) {
  const std::string base = slugFromTitle(title);
  const FolderSnapshot pages = scanFolder(ctx, pagesDirOf(library));
  // Only slugs that share the base as a prefix can collide; collecting just those keeps
  // the set small on large libraries.
  std::unordered_set<std::string> taken;
  for (const auto& entry : pages) {
    if (!entry->parsed) continue;
    const std::string& slug = entry->slug;  // "" when not text, which never has the prefix
    if (slug.compare(0, base.size(), base) != 0) continue;
    if (ignoreId && entry->id == *ignoreId && PageRecordView(entry->light).idIsText()) continue;
    taken.insert(slug);
  }
  if (!taken.count(base)) return base;
  for (int n = 2; n <= 999; ++n) {
    std::string candidate = base + "-" + std::to_string(n);
    if (!taken.count(candidate)) return candidate;
  }
  return base + "-" + std::to_string(ctx.clock.nowMs());
}

}  // namespace tessaron::store
