#pragma once
// Time seam: everything that reads "now" goes through a Clock so tests can move time.
#include <atomic>
#include <cstdint>
#include <string>

namespace tessaron::core {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the Unix epoch, UTC.
  virtual std::int64_t nowMs() const = 0;
  // ISO 8601 UTC with milliseconds, "1970-01-01T00:00:00.000Z" form.
  std::string nowIso() const;
};

class SystemClock final : public Clock {
 public:
  std::int64_t nowMs() const override;
};

// A clock that only moves when told to; safe to read from several threads.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t startMs = 0) : now_(startMs) {}
  std::int64_t nowMs() const override { return now_.load(); }
  void set(std::int64_t ms) { now_.store(ms); }
  void advance(std::int64_t ms) { now_.fetch_add(ms); }

 private:
  std::atomic<std::int64_t> now_;
};

// Formats epoch milliseconds as ISO 8601 UTC with milliseconds.
std::string formatIsoUtc(std::int64_t epochMs);
// Parses the ISO form written by formatIsoUtc (and "...Z" without milliseconds);
// returns false on anything else.
bool parseIsoUtc(const std::string& text, std::int64_t& epochMs);

}  // namespace tessaron::core
