#pragma once
// The page record format: normalisation of parsed files, the legacy merged-text rules,
// page types and the list items built from records (summary, graph, trash).
#include <string>
#include <vector>

#include "app/core/json.h"
#include "app/store/record_view.h"

namespace tessaron::store {

inline constexpr int kPageSchemaVersion = 2;
inline constexpr const char* kLegacyMergeComment = "<!-- BEGIN-MERGED-FROM:";
inline constexpr const char* kMergeBeginMarker = "--- BEGIN-MERGED-FROM:";
inline constexpr const char* kMergeEndMarker = "--- END-MERGED-FROM:";

struct PageTypeInfo {
  const char* key;
  const char* label;
  const char* colour;  // badge colour family
};
// The known page types in their defined order.
const std::vector<PageTypeInfo>& pageTypeTable();

// Known types of `value` in order (duplicates kept); `fallback` when `value` is not a
// non-empty list or none of its elements is a known type.
Json normalizeTypes(const Json& value, const Json& fallback);
// The record's pageTypes, or ["note"] when empty or absent.
Json effectiveTypes(const Json& record);
// {type, label, colour, variant: "primary"|"secondary"}; an unknown type shows its key.
Json typeDisplay(const std::string& type, bool primary);

// Keeps every field, sets schemaVersion 2 and fills the defaults of missing fields.
Json migratePageFileIfNeeded(const Json& object, const std::string& nowIso);

// Text inserts of a Delta concatenated, each embed counted as one space, trimmed.
std::string rebuildTextFromDelta(const Json& delta);
// Rebuilds content.text from the body when it holds only the old comment-framed
// merged material; true when the text was replaced.
bool repairLegacyText(Json& record);

// The 200-unit preview of a PageSummary (legacy merged blocks hidden).
std::string summaryPreview(const Json& record);
// The same from the record's content.text and content.delta (the delta is read only
// when the text holds the old comment-framed merged material).
std::string summaryPreviewOf(const std::string& text, const Json& delta);
// True when repairLegacyText would rebuild a record with this content.text.
bool needsLegacyTextRepair(const std::string& text);
// The first 200 units of content.text (trash listing).
std::string plainPreview(const Json& record);

// List items. `record` may be a cached record's fields (no content, no relations);
// previews and the graph's relations are passed.
Json buildPageSummary(const Json& record, const std::string& preview);
Json buildGraphPage(const Json& record, Json outgoingRelations);
Json buildTrashItem(const Json& record, const std::string& preview);

}  // namespace tessaron::store
