#pragma once
// Chinese (pinyin) collation for title ordering. Thread-safe.
#include <string_view>

namespace tessaron::content {

// <0, 0 or >0 as `a` sorts before, with or after `b` under Chinese collation: Han
// characters by pinyin and ahead of Latin letters; letters compare case-insensitively
// first. When the collator is unavailable, by bytes.
int compareChinese(std::string_view a, std::string_view b);

}  // namespace tessaron::content
