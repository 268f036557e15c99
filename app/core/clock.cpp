/*
 * Reads the system time and converts epoch milliseconds to and from ISO 8601 UTC text. The two
 * static helpers map between a day count since 1970-01-01 and a civil date, counting years from
 * March so the leap day falls last. formatIsoUtc splits the milliseconds into a day number and a
 * time of day. parseIsoUtc reverses this and checks each field's range.
 */
#include "app/core/clock.h"

#include <chrono>
#include <cstdio>

namespace tessaron::core {

namespace {
// Days since 1970-01-01 for a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February belong to the previous year in this scheme. Traced for 1970-01-01:
  // y=1969, era=4, yoe=369, doy=306, doe=135080, and 4*146097+135080-719468=0.
  y -= m <= 2;
  // Floors the division for negative years, since integer division truncates toward zero.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}
}  // namespace

std::string Clock::nowIso() const { return formatIsoUtc(nowMs()); }

std::int64_t SystemClock::nowMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string formatIsoUtc(std::int64_t epochMs) {
  std::int64_t days = epochMs / 86400000;
  std::int64_t rem = epochMs % 86400000;
  // Truncating division leaves a negative remainder before the epoch. For -1 ms, days=0 and rem=-1
  // become -1 and 86399999, which formats as 1969-12-31T23:59:59.999Z.
  if (rem < 0) {
    rem += 86400000;
    days -= 1;
  }
  std::int64_t y = 0;
  unsigned m = 0, d = 0;
  civilFromDays(days, y, m, d);
  const auto ms = static_cast<int>(rem % 1000);
  const auto secs = static_cast<int>(rem / 1000);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<long long>(y), m, d,
                secs / 3600, (secs / 60) % 60, secs % 60, ms);
  return buf;
}

bool parseIsoUtc(const std::string& text, std::int64_t& epochMs) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  int consumed = 0;
  // %n is not counted in sscanf's result, so 6 means every date and time field was read.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &consumed) != 6) return false;
  std::size_t pos = static_cast<std::size_t>(consumed);
  if (pos < text.size() && text[pos] == '.') {
    int digits = 0;
    ++pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits past the third are consumed but dropped, so ".12345" gives 123 ms.
      if (digits < 3) ms = ms * 10 + (text[pos] - '0');
      ++digits;
      ++pos;
    }
    if (digits == 0) return false;
    // A short fraction is scaled to milliseconds, so ".5" gives 500.
    for (int i = digits; i < 3; ++i) ms *= 10;
  }
  // Exactly one "Z" must end the text; anything after it fails.
  if (pos + 1 != text.size() || text[pos] != 'Z') return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return false;
  epochMs = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400000LL +
            (h * 3600LL + mi * 60LL + s) * 1000LL + ms;
  return true;
}

}  // namespace tessaron::core
