/*
 * Checks group names and tree moves against the groups JSON alone, with no writes. checkGroupName
 * trims the name, then measures it in code points. groupMoveRefusal runs the cycle test first,
 * then the depth test, which adds the subtree height to the parent's depth.
 */
#include "app/store/group_rules.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "app/store/group_views.h"
#include "app/store/groups.h"
#include "app/text/trim.h"
#include "app/text/utf8.h"

namespace tessaron::store {

GroupNameCheck checkGroupName(std::string_view name) {
  // The trimmed name is returned even when it is refused.
  GroupNameCheck check{text::trimWellFormed(name), std::nullopt};
  if (check.name.empty()) {
    check.error = kGroupNameBlank;
  } else if (text::decodeUtf8(check.name).size() > kMaxGroupNameLength) {
    check.error = kGroupNameTooLong;
  }
  return check;
}

int subtreeHeight(const Json& groups, const std::string& groupId) {
  std::unordered_map<std::string, std::vector<std::string>> children;
  if (groups.is_array()) {
    for (const Json& g : groups) {
      const GroupRecordView group(g);
      // Groups whose parentId is not a text get no parent entry and so count as roots.
      if (auto parent = group.parentId()) children[*parent].push_back(group.id());
    }
  }
  // Breadth first, one level at a time; a loop cannot run past the level cap.
  constexpr int kLevelCap = 10;
  std::vector<std::string> level{groupId};
  int height = 0;
  // The cap stops loops: a↔b gives 10.
  while (height < kLevelCap) {
    std::vector<std::string> next;
    for (const std::string& id : level) {
      const auto it = children.find(id);
      if (it != children.end()) next.insert(next.end(), it->second.begin(), it->second.end());
    }
    if (next.empty()) break;
    ++height;
    level = std::move(next);
  }
  return height;
}

std::optional<std::string> groupMoveRefusal(const Json& groups, const std::string& groupId,
                                            const std::optional<std::string>& parentId) {
  // A move to the top is never refused.
  if (!parentId) return std::nullopt;
  if (wouldCreateCycle(groups, groupId, parentId)) return std::string(kGroupMoveIntoItself);
  // The deepest descendant lands at the parent's depth + 1 + the subtree height.
  if (groupDepth(groups, parentId) + 1 + subtreeHeight(groups, groupId) >= kMaxGroupLevels) return std::string(kGroupTooDeep);
  return std::nullopt;
}

}  // namespace tessaron::store
