/*
 * Derives a slug from a page title and, when assigning one, makes it unique among the live pages
 * of a library. slugFromTitle only works on the text. uniqueSlug builds its base with
 * slugFromTitle, then checks each candidate in turn against the slug index of the library's pages
 * folder, which withPageIndex hands to a callback, and stops at the first one not taken.
 */
#include "app/store/slugs.h"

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
    // Runs collapse, but a leading "-" from the title, or a trailing one left when characters are
    // removed, stays: "a !" gives "a-".
    if (out == U'-' && !slug.empty() && slug.back() == U'-') continue;
    slug.push_back(out);
  }
  // The cut counts UTF-16 units, so a character outside the Basic Multilingual Plane takes two of
  // the 80.
  slug = text::utf16Prefix(slug, 80);
  if (slug.empty()) return "untitled";
  return text::encodeUtf8(slug);
}

std::string uniqueSlug(core::Context& ctx, const std::string& title, const std::string& library,
                       const std::optional<std::string>& ignoreId) {
  const std::string base = slugFromTitle(title);
  std::string result;
  withPageIndex(ctx, pagesDirOf(library), PageKey::kSlug, [&](const PageKeyIndex& slugs) {
    auto taken = [&](const std::string& slug) {
      for (const CachedPage* page : slugs.find(slug)) {
        // A page is skipped only when its id equals ignoreId and its record holds that id as text.
        const bool ignored = ignoreId && page->id == *ignoreId && PageRecordView(page->fields).idIsText();
        if (!ignored) return true;
      }
      return false;
    };
    if (!taken(base)) {
      result = base;
      return;
    }
    for (int n = 2; n <= 999; ++n) {
      std::string candidate = base + "-" + std::to_string(n);
      if (!taken(candidate)) {
        result = std::move(candidate);
        return;
      }
    }
    // Reached only when base and base-2 through base-999 are all taken; the time-based name is not
    // checked against the index.
    result = base + "-" + std::to_string(ctx.clock.nowMs());
  });
  return result;
}

}  // namespace tessaron::store
