/*
 * Tests base::Expected with a parser that returns a digit's value or the error "not a digit".
 * Covers value and error access, value_or, and_then, transform and transform_error. Also covers
 * move-only values, the void form, and that value() on an error ends the program with a fixed
 * message.
 */
#include "base/expected.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using base::Expected;

Expected<int, std::string> parse_digit(char c) {
  if (c < '0' || c > '9') return base::unexpected(std::string("not a digit"));
  return c - '0';
}

TEST(Expected, HoldsValueOrError) {
  const auto good = parse_digit('7');
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, 7);
  EXPECT_EQ(good.value_or(0), 7);

  const auto bad = parse_digit('x');
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "not a digit");
  EXPECT_EQ(bad.value_or(-1), -1);
}

TEST(Expected, ComposesWithAndThenTransformAndTransformError) {
  auto doubled = parse_digit('4').transform([](int v) { return v * 2; });
  EXPECT_EQ(*doubled, 8);
  // and_then can turn a success into an error: 4 is over 3, so the result is "too big".
  auto chained = parse_digit('4').and_then([](int v) -> Expected<int, std::string> {
    if (v > 3) return base::unexpected(std::string("too big"));
    return v;
  });
  EXPECT_EQ(chained.error(), "too big");
  // transform_error changes only the error. Here it becomes the message's length, 11.
  auto wrapped = parse_digit('x').transform_error([](const std::string& e) { return e.size(); });
  EXPECT_EQ(wrapped.error(), std::string("not a digit").size());
}

TEST(Expected, MovesOnlyValuesAndVoid) {
  Expected<std::unique_ptr<int>, int> owned = std::make_unique<int>(5);
  // value() on an rvalue moves the unique_ptr out.
  std::unique_ptr<int> taken = std::move(owned).value();
  EXPECT_EQ(*taken, 5);

  Expected<void, int> ok;
  EXPECT_TRUE(ok);
  Expected<void, int> failed = base::unexpected(3);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), 3);
}

TEST(ExpectedDeathTest, ValueOfAnErrorStopsTheProgram) {
  const auto bad = parse_digit('x');
  // The message is matched as a regular expression, so its parentheses are escaped.
  EXPECT_DEATH((void)bad.value(), "Expected::value\\(\\) called on an error");
}

}  // namespace
