#pragma once
// Slugs: short names derived from titles, unique among live pages when assigned.
#include <optional>
#include <string>

#include "app/core/context.h"

namespace tessaron::store {

// trim, lower-case, drop everything but letters, digits, white space and "-", collapse
// white space and "-" runs into one "-", keep 80 UTF-16 units; "untitled" when empty.
std::string slugFromTitle(const std::string& title);

// slugFromTitle(title), or the first of base-2 … base-999 not used by another live
// page (the page `ignoreId` does not count), or base-<now ms> when all are taken.
// Trash records are not considered. Uses the slug index of the cached `pages` folder.
std::string uniqueSlug(core::Context& ctx, const std::string& title, const std::string& library,
                       const std::optional<std::string>& ignoreId);

}  // namespace tessaron::store
