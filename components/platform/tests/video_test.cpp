/*
 * Tests `Frame`: its size and RGB24 bytes, darkening and brightening against plainly written
 * channel formulas on every value and level, and the behaviour of empty frames.
 */
#include "platform/video.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

using platform::Frame;
using platform::Rgb;

TEST(Frame, HoldsWidthTimesHeightPixelsAndConvertsToRgb24) {
  const Frame frame(240, 160, Rgb{1, 2, 3});
  // 240 x 160 = 38400 pixels, three bytes each giving 115200.
  EXPECT_EQ(frame.pixels.size(), 38400u);
  const auto bytes = frame.to_rgb24();
  ASSERT_EQ(bytes.size(), 115200u);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 2);
  EXPECT_EQ(bytes[115199], 3);

  Frame small(2, 1, Rgb{});
  // `at` takes column then row, so this is the second pixel of the row.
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

// The channel formulas written out plainly, to hold the whole-frame loops to them.
std::uint8_t darkened(std::uint8_t c, unsigned level) {
  return level >= 16 ? 0 : static_cast<std::uint8_t>(c * (16 - level) / 16);
}
std::uint8_t brightened(std::uint8_t c, unsigned level) {
  if (level == 0) return c;
  const unsigned d = level > 16 ? 16 : level;
  unsigned u = c / 8;
  // The channel is cut to 5 bits, then moved toward 31 by level/16 of the remaining distance.
  u = u + (31 - u) * d / 16;
  // Widening 5 bits back to 8 repeats the top bits: 31 x 8 + 31 / 4 = 255.
  return static_cast<std::uint8_t>(std::min(255u, u * 8 + u / 4));
}

// Every channel value on every level, in rows whose length is no multiple of the 16 channels the
// brightening loop takes at once, so that both its vector part and its tail are checked.
TEST(Frame, DarkenAndBrightenMatchTheChannelFormulaOnEveryValueAndLevel) {
  // 37 x 7 = 259 pixels make 777 channels, 48 blocks of 16 and a tail of 9; with 259 pixels the
  // red channel takes every value 0..255.
  Frame source(37, 7, Rgb{});
  for (std::size_t i = 0; i < source.pixels.size(); ++i) {
    source.pixels[i] =
        Rgb{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i % 256), static_cast<std::uint8_t>(i * 7)};
  }
  for (unsigned level = 0; level < 256; ++level) {
    Frame dark = source;
    Frame bright = source;
    dark.darken(static_cast<std::uint8_t>(level));
    bright.brighten(static_cast<std::uint8_t>(level));
    for (std::size_t i = 0; i < source.pixels.size(); ++i) {
      const Rgb s = source.pixels[i];
      ASSERT_EQ(dark.pixels[i], (Rgb{darkened(s.r, level), darkened(s.g, level), darkened(s.b, level)}))
          << "level " << level << " pixel " << i;
      ASSERT_EQ(bright.pixels[i], (Rgb{brightened(s.r, level), brightened(s.g, level), brightened(s.b, level)}))
          << "level " << level << " pixel " << i;
    }
  }
}

TEST(Frame, BrightensTowardsWhite) {
  Frame frame(240, 160, Rgb{8, 0, 255});
  frame.brighten(8);
  // Green 0 gives u 0 -> 31 x 8 / 16 = 15 -> 123; blue 255 is already at u 31 and stays 255.
  EXPECT_EQ(frame.at(239, 159), (Rgb{132, 123, 255}));  // 8: u 1 -> 1 + 30 * 8 / 16 = 16 -> 132
  for (const std::uint8_t level : std::array<std::uint8_t, 2>{16, 200}) {
    Frame white(5, 3, Rgb{1, 99, 200});
    white.brighten(level);
    for (const Rgb& p : white.pixels) EXPECT_EQ(p, (Rgb{255, 255, 255})) << int{level};
  }
  Frame same(5, 3, Rgb{1, 99, 200});
  same.brighten(0);
  // Level 0 leaves every pixel exactly as it was.
  EXPECT_EQ(same, Frame(5, 3, Rgb{1, 99, 200}));
}

TEST(Frame, EmptyFramesStayEmpty) {
  // A zero width gives no pixels, and fill, darken, brighten and conversion all leave it empty.
  Frame frame(0, 160, Rgb{5, 5, 5});
  EXPECT_TRUE(frame.pixels.empty());
  frame.fill(Rgb{1, 1, 1});
  frame.darken(8);
  frame.brighten(8);
  EXPECT_TRUE(frame.pixels.empty());
  EXPECT_TRUE(frame.to_rgb24().empty());
  frame = Frame(4, 4, Rgb{});
  // Equal channels; pixel 15 is the last of the 4 x 4 frame.
  frame.fill(Rgb{7, 7, 7});
  EXPECT_EQ(frame.pixels[15], (Rgb{7, 7, 7}));
}

}  // namespace
