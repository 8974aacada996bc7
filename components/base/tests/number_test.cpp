/*
 * Checks both unsigned parsers against one table of texts, ceilings and expected results. A single
 * leading plus and leading zeros are accepted ("007" gives 7, not octal). Signs, spaces, trailing
 * junk and empty digits are refused. Only parse_unsigned reads a 0x or 0X hex prefix.
 */
#include "base/number.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

TEST(Number, ParsesStrictly) {
  struct Case {
    std::string_view text;
    // Inclusive ceiling: "255" with max 255 gives 255, "256" gives nothing, and "7" with max 5
    // also fails.
    std::uint64_t max;
    std::optional<std::uint64_t> decimal;
    // Also covers the full 64-bit edge: "0xFFFFFFFFFFFFFFFF" parses, one more overflows to
    // nothing.
    std::optional<std::uint64_t> any;
  };
  constexpr auto none = std::nullopt;
  const Case cases[] = {
      {"0", UINT64_MAX, 0, 0},
      {"42", UINT64_MAX, 42, 42},
      {"+7", UINT64_MAX, 7, 7},
      {"007", UINT64_MAX, 7, 7},
      {"0x1F", UINT64_MAX, none, 31},
      {"+0X1f", UINT64_MAX, none, 31},
      {"0x", UINT64_MAX, none, none},
      {"", UINT64_MAX, none, none},
      {"+", UINT64_MAX, none, none},
      {"++1", UINT64_MAX, none, none},
      {"-1", UINT64_MAX, none, none},
      {" 1", UINT64_MAX, none, none},
      {"1 ", UINT64_MAX, none, none},
      {"1a", UINT64_MAX, none, none},
      {"0xg", UINT64_MAX, none, none},
      {"255", 255, 255, 255},
      {"256", 255, none, none},
      {"0x100", 255, none, none},
      {"7", 5, none, none},
      {"07", 5, none, none},
      {"0xF", 9, none, none},
      {"5", 5, 5, 5},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, none, none},
      {"0xFFFFFFFFFFFFFFFF", UINT64_MAX, none, UINT64_MAX},
      {"0x10000000000000000", UINT64_MAX, none, none},
  };
  for (const auto& c : cases) {
    // Streaming the text names the failing row.
    EXPECT_EQ(base::parse_decimal(c.text, c.max), c.decimal) << c.text;
    EXPECT_EQ(base::parse_unsigned(c.text, c.max), c.any) << c.text;
  }
}

}  // namespace
