#pragma once
// Media files no page refers to any more. Deleting a page never deletes its media (a
// page restored from the trash keeps its files); only the purge here frees them.
#include <set>
#include <string>
#include <vector>

#include "app/core/context.h"

namespace tessaron::media {

// Files stored less than this long ago are never orphans: an editor may hold an unsaved
// page that refers to a file it has just stored.
inline constexpr std::int64_t kOrphanGraceMs = 3600 * 1000;

// The names not in `referenced` (which holds references "media/" + name). Pure.
std::vector<std::string> findOrphanMedia(const std::vector<std::string>& fileNames, const std::set<std::string>& referenced);

// The media folder's file names that no page of pages/ or trash/ refers to, leaving out
// files younger than kOrphanGraceMs. Empty when the folder is missing and on any failure.
std::vector<std::string> listOrphanMedia(core::Context& ctx);

// Removes the orphans (a file that cannot be removed is skipped), clears the usage
// cache and returns how many were removed. Holds the library lock meanwhile, so no save
// through the store interleaves with it.
std::size_t purgeOrphanMedia(core::Context& ctx);

}  // namespace tessaron::media
