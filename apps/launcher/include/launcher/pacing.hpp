#pragma once

// Real time in steps of the handheld's frame time.

#include <chrono>
#include <cstdint>

namespace launcher {

using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

// A monotonic clock and a way to wait on it.
class TimeSource {
 public:
  virtual ~TimeSource() = default;
  virtual TimePoint now() = 0;
  virtual void sleep_for(Duration d) = 0;
};

class FramePacer {
 public:
  // The handheld's frame time, about 59.73 frames a second.
  static constexpr Duration kPeriod{16'743'000};
  // Steps one turn may run to catch up; more lost time is dropped.
  static constexpr std::uint32_t kMaxSteps = 4;

  explicit FramePacer(TimePoint start) : deadline_(start) {}

  // Waits until the deadline, then moves it on: the number of game steps of this turn (1 to 4).
  std::uint32_t pace(TimeSource& clock);
  // The deadline moved past `now` one period at a time, at most four times; when that is not
  // enough it starts afresh one period from `now`. Gives the number of periods moved.
  std::uint32_t advance(TimePoint now);

  TimePoint deadline() const { return deadline_; }

 private:
  TimePoint deadline_;
};

}  // namespace launcher
