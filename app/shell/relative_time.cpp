/*
 * Labels how long ago an ISO UTC time was, for the home screen. It parses the time to epoch
 * milliseconds, subtracts it from the given now and picks the first threshold the difference is
 * under, using whole units by integer division. Past seven days it prints the local calendar date.
 */
#include "app/shell/relative_time.h"

#include <ctime>

#include "app/core/clock.h"

namespace tessaron::shell {

namespace {

constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kHourMs = 60 * kMinuteMs;
constexpr std::int64_t kDayMs = 24 * kHourMs;

// The zh-CN short date of the local calendar day: year/month/day without padding.
std::string localShortDate(std::int64_t epochMs) {
  // Milliseconds are cut to whole seconds; localtime_r converts in the process's time zone, so the
  // date shown follows TZ.
  const std::time_t seconds = static_cast<std::time_t>(epochMs / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  return std::to_string(local.tm_year + 1900) + "/" + std::to_string(local.tm_mon + 1) + "/" + std::to_string(local.tm_mday);
}

}  // namespace

std::string relativeTimeLabel(const std::string& iso, std::int64_t nowMs) {
  std::int64_t at = 0;
  if (!core::parseIsoUtc(iso, at)) return {};
  const std::int64_t ago = nowMs - at;
  // A negative difference, a time in the future, also falls under the first threshold.
  if (ago < kMinuteMs) return "刚刚";
  // Integer division rounds down: 59 minutes 59.999 seconds ago shows "59 分钟前".
  if (ago < kHourMs) return std::to_string(ago / kMinuteMs) + " 分钟前";
  if (ago < kDayMs) return std::to_string(ago / kHourMs) + " 小时前";
  if (ago < 7 * kDayMs) return std::to_string(ago / kDayMs) + " 天前";
  return localShortDate(at);
}

}  // namespace tessaron::shell
