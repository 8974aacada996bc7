#include "launcher/pacing.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

using launcher::Duration;
using launcher::FramePacer;
using launcher::TimePoint;
using namespace std::chrono_literals;

constexpr Duration P = FramePacer::kPeriod;
const TimePoint T0 = TimePoint(1000s);

// A clock that moves only when slept on (by what was asked, less a scripted shortfall) or told to.
struct ScriptedClock final : launcher::TimeSource {
  TimePoint t = T0;
  std::vector<Duration> asked;
  std::deque<Duration> shortfalls;  // how much earlier than asked each sleep ends

  TimePoint now() override { return t; }
  void sleep_for(Duration d) override {
    asked.push_back(d);
    Duration early{0};
    if (!shortfalls.empty()) {
      early = shortfalls.front();
      shortfalls.pop_front();
    }
    t += d - early;
  }
};

TEST(FramePacer, AdvancesByWholePeriodsUpToFourThenStartsAfresh) {
  struct Case {
    const char* name;
    Duration behind;  // how far the clock is past the deadline
    std::uint32_t steps;
    Duration next_deadline;  // from the old deadline
  };
  const Case cases[] = {
      {"on the deadline", 0ns, 1, P},
      {"a little late", 5ms, 1, P},
      {"exactly one period late", P, 2, 2 * P},
      {"two and a half periods late", 2 * P + P / 2, 3, 3 * P},
      {"three periods late", 3 * P, 4, 4 * P},
      {"just under four periods late", 4 * P - 1ns, 4, 4 * P},
      {"four periods late gives up", 4 * P, 4, 5 * P},
      {"far behind restarts one period from now", 100 * P + 3ms, 4, 101 * P + 3ms},
  };
  for (const Case& c : cases) {
    FramePacer pacer(T0);
    ScriptedClock clock;
    clock.t = T0 + c.behind;
    EXPECT_EQ(pacer.pace(clock), c.steps) << c.name;
    EXPECT_EQ(pacer.deadline() - T0, c.next_deadline) << c.name;
    EXPECT_TRUE(clock.asked.empty()) << c.name;
  }
}

TEST(FramePacer, SleepsExactlyUntilTheDeadlineAndAgainAfterAnEarlyWake) {
  FramePacer pacer(T0);
  ScriptedClock clock;
  EXPECT_EQ(pacer.pace(clock), 1u);  // the first turn runs at once
  EXPECT_TRUE(clock.asked.empty());

  clock.t += 5ms;  // the turn's work
  EXPECT_EQ(pacer.pace(clock), 1u);
  EXPECT_EQ(clock.asked, (std::vector<Duration>{P - 5ms}));
  EXPECT_EQ(clock.t, T0 + P);
  EXPECT_EQ(pacer.deadline(), T0 + 2 * P);

  clock.asked.clear();
  clock.shortfalls = {2ms, 1ns};
  EXPECT_EQ(pacer.pace(clock), 1u);
  EXPECT_EQ(clock.asked, (std::vector<Duration>{P, 2ms, 1ns}));
  EXPECT_EQ(clock.t, T0 + 2 * P);
  EXPECT_EQ(pacer.deadline(), T0 + 3 * P);
}

TEST(FramePacer, AnAlwaysLateMachineNeverLagsMoreThanOnePeriod) {
  FramePacer pacer(T0);
  ScriptedClock clock;
  (void)pacer.pace(clock);
  for (int turn = 0; turn < 20; ++turn) {
    clock.t += 7 * P + Duration(turn);  // every turn's work takes seven periods
    EXPECT_EQ(pacer.pace(clock), 4u);
    EXPECT_EQ(pacer.deadline() - clock.t, P);
  }
  EXPECT_TRUE(clock.asked.empty());
}

}  // namespace
