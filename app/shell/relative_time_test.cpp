/*
 * Checks every threshold of relativeTimeLabel one millisecond on each side, a time in the future,
 * the local-date fallback and unparsable input. All cases run against one fixed now, with the zone
 * pinned to UTC+8 for the date cases.
 */
#include "app/shell/relative_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tessaron::shell {
namespace {

// 2026-03-10T12:00:00.000Z
constexpr std::int64_t kNow = 1773144000000;

TEST(RelativeTime, Thresholds) {
  ::setenv("TZ", "Asia/Shanghai", 1);
  ::tzset();
  const struct {
    const char* at;
    const char* label;
  } cases[] = {
      {"2026-03-10T12:00:00.000Z", "刚刚"},
      {"2026-03-10T11:59:00.001Z", "刚刚"},
      {"2026-03-10T12:05:00.000Z", "刚刚"},  // a clock of another device running ahead
      {"2026-03-10T11:59:00.000Z", "1 分钟前"},
      {"2026-03-10T11:00:00.001Z", "59 分钟前"},
      {"2026-03-10T11:00:00.000Z", "1 小时前"},
      {"2026-03-09T12:00:00.001Z", "23 小时前"},
      {"2026-03-09T12:00:00.000Z", "1 天前"},
      {"2026-03-03T12:00:00.001Z", "6 天前"},
      {"2026-03-03T12:00:00.000Z", "2026/3/3"},
      {"2025-12-31T16:00:00.000Z", "2026/1/1"},  // the local calendar day (UTC+8)
      {"2024-02-29T01:02:03Z", "2024/2/29"},
      {"not a time", ""},
      {"", ""},
  };
  // Every case uses the same kNow, so each label follows only from the difference to it.
  for (const auto& c : cases) EXPECT_EQ(relativeTimeLabel(c.at, kNow), c.label) << c.at;
  ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace tessaron::shell
