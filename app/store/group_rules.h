#pragma once
// The rules a group must keep, checked before anything is written: a name that is not
// blank and not too long, and a place in the tree that makes no loop and no level
// beyond the fifth. The group dialogs and the tree's drag and drop ask these first, so
// the interface shows the same messages the store refuses with.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/json.h"

namespace tessaron::store {

// Longest group name, in characters (code points), after trimming.
inline constexpr std::size_t kMaxGroupNameLength = 40;

inline constexpr const char* kGroupNameBlank = "名称不能为空";
inline constexpr const char* kGroupNameTooLong = "名称不能超过 40 个字符";
inline constexpr const char* kGroupTooDeep = "分组嵌套不能超过 5 层";
// The interface's wording for a move into the group's own subtree (the store's own
// refusal keeps its defined English text).
inline constexpr const char* kGroupMoveIntoItself = "不能把分组移到它自己或它的子分组里";

struct GroupNameCheck {
  std::string name;                  // trimmed, malformed bytes replaced
  std::optional<std::string> error;  // set when the name is refused
};
GroupNameCheck checkGroupName(std::string_view name);

// Levels below a group: 0 without children, 1 with children only, … (loops and
// more than 10 levels stop the count).
int subtreeHeight(const Json& groups, const std::string& groupId);

// Whether moving `groupId` under `parentId` (nullopt: to the top) keeps the tree sound:
// nullopt when it does, else the message. The group's whole subtree must stay within
// five levels, not only the group itself.
std::optional<std::string> groupMoveRefusal(const Json& groups, const std::string& groupId,
                                            const std::optional<std::string>& parentId);

}  // namespace tessaron::store
