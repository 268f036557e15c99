#pragma once
// How long ago a time was, as the home screen's cards say it. Pure; safe to call
// concurrently.
#include <cstdint>
#include <string>

namespace tessaron::shell {

// For an ISO 8601 UTC time and "now" (epoch milliseconds): under a minute (or in the
// future) "刚刚"; under an hour the whole minutes + " 分钟前"; under a day the whole
// hours + " 小时前"; under seven days the whole days + " 天前"; else the local date in
// the zh-CN short form "2025/3/7". "" for a time that does not parse.
std::string relativeTimeLabel(const std::string& iso, std::int64_t nowMs);

}  // namespace tessaron::shell
