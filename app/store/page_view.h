#pragma once
// What the page view needs to show a page, in one call: the record without its body,
// the body already rendered as the reader's safe HTML (a large body is rendered where it
// is read instead of travelling to the interface and back), the effective types and the
// group. Also the page a click on a link to a missing page creates.
#include <optional>
#include <string>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::store {

// For a slug:
//   {state:"live", page, bodyHtml, effectiveTypes, group} — the live page (readPageBySlug);
//   {state:"merged-away", page, bodyHtml, effectiveTypes, group:null} — no live page, but a
//     page in the recycle bin with that slug that was merged into another;
//   {state:"missing"} — neither.
// `page` is the record without `content`; `group` the page's GroupRecord or null (also
// when groups.json cannot be read).
Json readPageView(core::Context& ctx, const std::string& slug);

// Creates the page a link names but that does not exist yet: title `name` (trimmed),
// an empty body, pageTypes ["note"], no tags, no summary; then stores the relation from
// `fromPageId` to it (type "related", confidence 1, reason "manual wikilink: [[" + name
// + "]]", source "manual"), and points the links of the source page's body whose target
// is `linkTarget` at the new page, so that the next save of the source keeps the
// relation instead of recording the old target as unresolved. Returns the new record.
// Fails with "页面名称不能为空" for a blank name.
Json createPageForLink(core::Context& ctx, const std::string& fromPageId, const std::string& name,
                       const std::optional<std::string>& linkTarget);

}  // namespace tessaron::store
