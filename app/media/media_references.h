#pragma once
// Which media files a page body refers to, and reading every page of a library for it.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::media {

// Every text insert that as a whole starts with "media/", every `image` value, `pdf`
// path and `localVideo` path that starts with "media/", in document order without
// duplicates. Pure; never throws.
std::vector<std::string> referencedMediaNames(const Json& doc);

// The union of referencedMediaNames over every page file of the library's pages/ and
// trash/ folders. A file that cannot be read or parsed is skipped. Throws when a
// folder exists but cannot be listed, so that callers never mistake an unread library
// for one without references.
std::set<std::string> referencedMediaOfLibrary(core::Context& ctx, const std::string& library);

}  // namespace tessaron::media
