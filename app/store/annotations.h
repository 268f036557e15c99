#pragma once
// Page annotations ("outdated", "conflict", "note") written by the consistency check.
#include <string>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::store {

// Label of an annotation kind: "可能过时", "存在冲突", "提示" ("" for unknown kinds).
std::string annotationKindLabel(const std::string& kind);

// {pageId, kind, text, sourcePageId?, sourcePageSlug?, sourcePageTitle?} → the record.
// An annotation with the same text and source page is stored once. Fails with
// "找不到档案: " + page id.
Json addAnnotation(core::Context& ctx, const Json& input);
// {pageId, annotationId} → the record (unchanged when nothing matched).
Json removeAnnotation(core::Context& ctx, const Json& input);

}  // namespace tessaron::store
