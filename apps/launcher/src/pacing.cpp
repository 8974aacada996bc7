#include "launcher/pacing.hpp"

namespace launcher {

std::uint32_t FramePacer::pace(TimeSource& clock) {
  TimePoint now = clock.now();
  // A sleep may end early; it is simply repeated for what is left.
  while (now < deadline_) {
    clock.sleep_for(deadline_ - now);
    now = clock.now();
  }
  return advance(now);
}

std::uint32_t FramePacer::advance(TimePoint now) {
  std::uint32_t steps = 0;
  do {
    deadline_ += kPeriod;
    ++steps;
  } while (deadline_ <= now && steps < kMaxSteps);
  if (deadline_ <= now) deadline_ = now + kPeriod;
  return steps;
}

}  // namespace launcher
