/*
 * Cleans attachment display names: sanitizeAttachmentName does the cleaning, and
 * attachmentNameFromPath feeds it the last component of a path.
 */
#include "app/media/attachment_names.h"

#include "app/media/media_limits.h"
#include "app/text/collapse.h"
#include "app/text/trim.h"
#include "app/text/utf8.h"

namespace tessaron::media {

std::optional<std::string> sanitizeAttachmentName(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string s = text::sanitizeUtf8(value.get_ref<const std::string&>());
  for (char& c : s) {
    const auto u = static_cast<unsigned char>(c);
    // Only single bytes are tested; after sanitizing, every byte of a multibyte character is 0x80
    // or above, so it is left alone.
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) c = ' ';
  }
  s = text::trim(text::collapseWhitespace(s));
  // Trimmed again because the cut can end on a space.
  s = text::trim(text::codePointPrefix(s, kAttachmentNameMax));
  if (s.empty()) return std::nullopt;
  return s;
}

std::optional<std::string> attachmentNameFromPath(std::string_view path) {
  const auto cut = path.find_last_of("/\\");
  const std::string_view last = cut == std::string_view::npos ? path : path.substr(cut + 1);
  return sanitizeAttachmentName(Json(std::string(last)));
}

}  // namespace tessaron::media
