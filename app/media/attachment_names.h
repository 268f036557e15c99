#pragma once
// Display names of attachments (PDFs, videos): cleaned so that they are one short line
// of text. Pure; safe to call concurrently.
#include <optional>
#include <string>
#include <string_view>

#include "app/core/json.h"

namespace tessaron::media {

// A non-text value gives nothing. "/" and "\" and control characters become spaces,
// white-space runs one space, trimmed, cut to 100 characters and trimmed again; an empty
// result gives nothing. Malformed UTF-8 bytes become U+FFFD.
std::optional<std::string> sanitizeAttachmentName(const Json& value);
// The text after the last "/" or "\" of a path, cleaned the same way.
std::optional<std::string> attachmentNameFromPath(std::string_view path);

}  // namespace tessaron::media
