/*
 * Checks the screen filter's parts one at a time: each colour mode's lookup table against known
 * reference colours, frame trails that blend each frame with a remembered one, exact name parsing
 * and wrapping mode cycles, and the frame sizes the upscale modes produce. Filters are built with
 * only the setting under test switched on, so each result can be traced to that one setting.
 */
#include "screen-filters/screen_filter.hpp"

#include <gtest/gtest.h>

namespace {

using namespace screen_filters;
using platform::Frame;
using platform::Rgb;

// Moves each 0..31 channel into the top five bits of a byte; for example, 31 becomes 248, which is
// the value the tables are indexed by.
Rgb five_bit(int r, int g, int b) {
  return Rgb{static_cast<std::uint8_t>(r << 3), static_cast<std::uint8_t>(g << 3), static_cast<std::uint8_t>(b << 3)};
}

TEST(ColorTable, ProfilesGiveTheirReferenceColours) {
  struct Case {
    ColorMode mode;
    Rgb in;
    Rgb out;
  };
  const Case cases[] = {
      {ColorMode::Gba, five_bit(0, 0, 0), {21, 21, 21}},
      {ColorMode::Ds, five_bit(31, 31, 31), {253, 255, 255}},
      {ColorMode::Micro, five_bit(31, 0, 0), {255, 0, 0}},
  };
  for (const Case& c : cases) {
    const auto table = build_color_table(c.mode);
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->entries.size(), kColorTableSize);
    EXPECT_EQ((*table)[c.in], c.out) << static_cast<int>(c.mode);
  }
  EXPECT_FALSE(build_color_table(ColorMode::Original).has_value());
  // A value past the known modes gives no table, just as Original does.
  EXPECT_FALSE(build_color_table(static_cast<ColorMode>(6)).has_value());
}

TEST(ScreenFilter, OriginalLeavesPixelsAndOnlyTopFiveBitsSelect) {
  Frame frame(2, 1, Rgb{});
  frame.at(0, 0) = Rgb{255, 255, 255};
  // 255 and 248 share their top five bits, so the GBA table must map both to the same colour.
  frame.at(1, 0) = Rgb{248, 248, 248};
  Frame original = frame;
  // The filter runs on a copy, so the untouched frame is still there to compare against.
  ScreenFilter(ColorMode::Original, Trail::Off, Upscale::None).apply(original);
  EXPECT_EQ(original, frame);
  ScreenFilter gba(ColorMode::Gba, Trail::Off, Upscale::None);
  gba.apply(frame);
  EXPECT_EQ(frame.at(0, 0), frame.at(1, 0));
  EXPECT_NE(frame.at(0, 0), (Rgb{255, 255, 255}));
}

TEST(ScreenFilter, TrailModes) {
  const Frame black(1, 1, Rgb{0, 0, 0});
  const Frame white(1, 1, Rgb{255, 255, 255});
  const Frame grey(1, 1, Rgb{128, 128, 128});
  struct Case {
    Trail trail;
    std::vector<Frame> in;
    std::vector<Rgb> out;
  };
  // On the third frame, Mix blends white with the white it remembered and shows 255. Fade blends
  // white with the 128 it last showed, and (128 + 255) / 2 rounds to 192.
  const Case cases[] = {
      {Trail::Off, {black, white}, {{0, 0, 0}, {255, 255, 255}}},
      {Trail::Mix, {black, white}, {{0, 0, 0}, {128, 128, 128}}},
      {Trail::Mix, {grey, grey}, {{128, 128, 128}, {128, 128, 128}}},
      // Mix remembers the frame as drawn, fade the frame as shown.
      {Trail::Mix, {black, white, white}, {{0, 0, 0}, {128, 128, 128}, {255, 255, 255}}},
      {Trail::Fade, {black, white, white}, {{0, 0, 0}, {128, 128, 128}, {192, 192, 192}}},
      {Trail::Fade, {grey, grey}, {{128, 128, 128}, {128, 128, 128}}},
  };
  for (const Case& c : cases) {
    ScreenFilter filter(ColorMode::Original, c.trail, Upscale::None);
    for (std::size_t i = 0; i < c.in.size(); ++i) {
      Frame f = c.in[i];
      filter.apply(f);
      EXPECT_EQ(f.at(0, 0), c.out[i]) << "trail " << static_cast<int>(c.trail) << " frame " << i;
    }
  }
}

TEST(ScreenFilter, ANewSizeStartsTheTrailAgain) {
  ScreenFilter filter(ColorMode::Original, Trail::Mix, Upscale::None);
  Frame a(1, 1, Rgb{0, 0, 0});
  filter.apply(a);
  Frame b(2, 1, Rgb{255, 255, 255});
  filter.apply(b);
  // Pixel (1, 0) has no counterpart in the 1 × 1 frame before it, so it stays white rather than
  // being blended.
  EXPECT_EQ(b.at(1, 0), (Rgb{255, 255, 255}));
}

TEST(ScreenFilter, NamesAreExactAndCyclesWrap) {
  EXPECT_EQ(color_mode_from_name("gba-sp"), ColorMode::GbaSp);
  EXPECT_EQ(trail_from_name("fade"), Trail::Fade);
  EXPECT_EQ(upscale_from_name("scale3x"), Upscale::Scale3x);
  // A name that does not match exactly, including one with different letter case, comes back as
  // the value 255.
  EXPECT_EQ(static_cast<int>(color_mode_from_name("GBA")), 255);
  EXPECT_EQ(static_cast<int>(upscale_from_name("scale4x")), 255);
  EXPECT_EQ(static_cast<int>(trail_from_name("2")), 255);
  EXPECT_EQ(cycle_color_mode(ColorMode::Ds, true), ColorMode::Original);
  EXPECT_EQ(cycle_color_mode(ColorMode::Original, false), ColorMode::Ds);
  EXPECT_EQ(cycle_trail(Trail::Fade, true), Trail::Off);
  EXPECT_EQ(cycle_trail(Trail::Off, false), Trail::Fade);
  // An out-of-range trail value stepped backward lands on Mix.
  EXPECT_EQ(cycle_trail(static_cast<Trail>(9), false), Trail::Mix);
}

TEST(ScreenFilter, UpscaleModesSizeTheFrame) {
  const Frame frame(240, 160, Rgb{7, 8, 9});
  EXPECT_FALSE(ScreenFilter(ColorMode::Original, Trail::Off, Upscale::None).upscale(frame).has_value());
  const auto two = ScreenFilter(ColorMode::Original, Trail::Off, Upscale::Scale2x).upscale(frame);
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(*two, Frame(480, 320, Rgb{7, 8, 9}));
  // An unknown upscale value still gives a tripled frame, as Scale3x does.
  const auto three = ScreenFilter(ColorMode::Original, Trail::Off, static_cast<Upscale>(7)).upscale(frame);
  ASSERT_TRUE(three.has_value());
  EXPECT_EQ(*three, Frame(720, 480, Rgb{7, 8, 9}));
}

}  // namespace
