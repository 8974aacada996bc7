#include "base/rng16.hpp"

#include <gtest/gtest.h>

#include "base/fixed16.hpp"

namespace {

// Worked by hand from the rule: state 5s + (counter >> (s mod 16)) - 2f - 1 (mod 65,536).
TEST(Rng16, DrawsFollowTheRuleFromGivenStates) {
  base::Rng16 a{0, 0};
  EXPECT_EQ(a.next(0), 0);  // 0 + (1 >> 0) - 0 - 1
  EXPECT_EQ(a.counter, 1);
  base::Rng16 b{1, 0};
  EXPECT_EQ(b.next(0), 4);  // 5 + (1 >> 1) - 1
  base::Rng16 c{0, 0};
  EXPECT_EQ(c.next(3), 0xFFFA);  // 1 - 6 - 1 wraps
  base::Rng16 d{0x3333, 0x00FF};  // 5 * 0x3333 = 0xFFFF; 0x100 >> 3 = 0x20; 0xFFFF + 0x20 - 1 = 0x1001E
  EXPECT_EQ(d.next(0), 0x001E);
}

TEST(Rng16, SeededDrawIgnoresTheStateButCounts) {
  base::Rng16 a{0x1234, 7};
  base::Rng16 b{0xBEEF, 7};
  // frame 2: seed ((~2) << 8) + 2 = 0xFD02; 5 * 0xFD02 = 0x4F10A; counter 8 >> 2 = 2; - 4 - 1.
  EXPECT_EQ(a.seeded(2), static_cast<std::uint16_t>(0x4F10A + 2 - 5));
  EXPECT_EQ(b.seeded(2), a.state);
  EXPECT_EQ(a.counter, 8);
}

TEST(Fixed16, WholeUnitsWrapInsteadOfOverflowing) {
  EXPECT_EQ(base::Fixed16::from_whole(3), 0x30000);
  EXPECT_EQ(base::Fixed16::from_whole(-8), -0x80000);
  EXPECT_EQ(base::Fixed16::whole(-0x80000), -8);
  // 65,535 cells of 16 pixels lie beyond 32 bits of 16.16: the value wraps.
  EXPECT_EQ(base::Fixed16::from_whole(65535LL * 16), static_cast<std::int32_t>(0xFFF00000u));
  EXPECT_EQ(base::Fixed16::add(0x7FFFFFFF, 1), static_cast<std::int32_t>(0x80000000u));
  EXPECT_EQ(base::Fixed16::unsigned_whole(-0x10000), 0xFFFFu);
}

}  // namespace
