#include "platform/video.hpp"

#include <gtest/gtest.h>

namespace {

using platform::Frame;
using platform::Rgb;

TEST(Frame, HoldsWidthTimesHeightPixelsAndConvertsToRgb24) {
  const Frame frame(240, 160, Rgb{1, 2, 3});
  EXPECT_EQ(frame.pixels.size(), 38400u);
  const auto bytes = frame.to_rgb24();
  ASSERT_EQ(bytes.size(), 115200u);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 2);
  EXPECT_EQ(bytes[115199], 3);

  Frame small(2, 1, Rgb{});
  small.at(1, 0) = Rgb{9, 8, 7};
  EXPECT_EQ(small.to_rgb24(), (std::vector<std::uint8_t>{0, 0, 0, 9, 8, 7}));
}

TEST(Frame, DarkensInSixteenSteps) {
  struct Case {
    std::uint8_t level;
    Rgb result;
  };
  const Case cases[] = {
      {0, {255, 128, 1}}, {1, {239, 120, 0}}, {8, {127, 64, 0}}, {15, {15, 8, 0}}, {16, {0, 0, 0}}, {200, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    Frame frame(3, 2, Rgb{255, 128, 1});
    frame.darken(c.level);
    for (const Rgb& p : frame.pixels) EXPECT_EQ(p, c.result) << int{c.level};
  }
}

TEST(Frame, EmptyFramesStayEmpty) {
  Frame frame(0, 160, Rgb{5, 5, 5});
  EXPECT_TRUE(frame.pixels.empty());
  frame.fill(Rgb{1, 1, 1});
  frame.darken(8);
  EXPECT_TRUE(frame.pixels.empty());
  EXPECT_TRUE(frame.to_rgb24().empty());
  frame = Frame(4, 4, Rgb{});
  frame.fill(Rgb{7, 7, 7});
  EXPECT_EQ(frame.pixels[15], (Rgb{7, 7, 7}));
}

}  // namespace
