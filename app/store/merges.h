#pragma once
// Merging one page into another (the source goes to the recycle bin, both sides keep a
// merge record) and splitting such a merge again.
#include <functional>
#include <optional>
#include <string>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::store {

// Stages reported in order: "preparing", "merging", "archiving".
using MergeStageCallback = std::function<void(const std::string& stage)>;

// → {source, target, relationId}. Fails with "不能合并到自己", "Source page not found: ",
// "Target page not found: " or "Source page 已在 trash,无法合并".
Json mergePageInto(core::Context& ctx, const std::string& sourcePageId, const std::string& targetPageId,
                   const std::optional<std::string>& reason, const MergeStageCallback& onStageChange = {});

// → {source, main}. Fails with "找不到这条合并关系" or "找不到被合并的源 page".
Json splitPageFromMerge(core::Context& ctx, const std::string& mergeRelationId);

// A merge cut short after writing the target leaves a `mergedFrom` record for a source
// that is still live. Removes such records of `sourcePageId` from the target, but only
// while the source is live (a finished merge keeps its record). Returns how many.
int dropUnfinishedMergeRecords(core::Context& ctx, const std::string& targetPageId, const std::string& sourcePageId);

// Removes the block framed by the begin/end markers of `absorbedId` (both present, end
// after begin); the rest joined and trimmed. Unchanged text otherwise.
std::string stripMergedBlock(const std::string& text, const std::string& absorbedId);

}  // namespace tessaron::store
