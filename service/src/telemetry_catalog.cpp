/*
 * Answers whether an event name is one of nineteen fixed names, using a linear search over a
 * compile-time array.
 */
#include "telemetry_catalog.hpp"

#include <algorithm>
#include <array>

namespace tessaron::service {

bool isCatalogEvent(std::string_view name) {
  static constexpr std::array<std::string_view, 19> kEvents{
      "search.execute", "export.markdown_page", "export.markdown_library", "wikilink.insert",
      "backup.import_zip", "backup.export_zip", "import.start", "import.complete", "palette.open",
      "palette.action", "shortcut.used", "theme.change", "theme.resolved", "diary.open", "template.use",
      "pdf.attach", "pdf.open", "video.attach", "video.open"};
  // Matching is exact and byte-for-byte, so a name in different case or with trailing space is not
  // found.
  return std::find(kEvents.begin(), kEvents.end(), name) != kEvents.end();
}

}  // namespace tessaron::service
