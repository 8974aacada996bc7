/*
 * Tests that SdlPlatform presents frames correctly under the headless drivers. Each test builds a
 * platform with make_platform, draws a Frame, reads the window's pixels back with read_output and
 * compares them with the source pixel by pixel. Together they cover which frame sizes are
 * accepted, integer scaling, texture reuse across sizes, black bars, how each DisplayFilter
 * samples and shades its overlay lines, window sizing, icon size checks and creation errors. A
 * second platform cannot be created while one exists, so each test holds exactly one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "headless.hpp"

namespace {

using platform::DisplayFilter;
using platform::Frame;
using platform::Rgb;
using testing_support::make_platform;
using testing_support::ok;

// Distinct, non-black colours so bars and lines stand out.
Frame pattern(std::size_t w, std::size_t h) {
  Frame f(w, h, Rgb{});
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      // Red follows x and green follows y, so neighbouring pixels always differ. In larger frames
      // the uint8 cast wraps a channel past 255; for example x = 15 gives 340, which is stored as
      // 84.
      f.at(x, y) = Rgb{static_cast<std::uint8_t>(40 + x * 20), static_cast<std::uint8_t>(60 + y * 25), 200};
    }
  }
  return f;
}

Frame drawn(platform_sdl3::SdlPlatform& p, const Frame& frame) {
  const auto r = p.draw_frame(frame);
  // Gtest only evaluates the streamed message when the expectation fails, so r.error() is read
  // only on a failed draw.
  EXPECT_TRUE(r) << platform_sdl3::to_string(r.error());
  auto out = p.read_output();
  EXPECT_TRUE(out);
  // On a failed read this returns an empty Frame, so the caller's width assertions fail instead of
  // dereferencing a missing value.
  return out ? *out : Frame();
}

// Integer division truncates. For example, 200 * 176 / 255 = 138.03 gives 138, and the tests allow
// 1 either way for the renderer's rounding.
int shaded(int c, int shade) { return c * shade / 255; }

TEST(Presentation, AcceptsTheLogicalSizeAndWholeMultiplesOnly) {
  auto p = make_platform(240, 160, 1);
  struct Case {
    std::size_t w, h;
    bool ok;
  };
  // Accepted are the logical size and its exact 2x and 3x multiples. Refused are a stretch in one
  // direction only, sizes one pixel off, and a frame smaller than the logical size.
  const Case cases[] = {{240, 160, true},  {480, 320, true},  {720, 480, true}, {480, 160, false},
                        {239, 160, false}, {240, 161, false}, {120, 80, false}};
  for (const Case& c : cases) {
    const auto r = p.draw_frame(Frame(c.w, c.h, Rgb{1, 2, 3}));
    EXPECT_EQ(r.has_value(), c.ok) << c.w << "x" << c.h;
    // The message is checked only for cases that are expected to fail and did fail.
    if (!c.ok && !r) {
      EXPECT_EQ(fmt::format("{}", r.error()),
                fmt::format("sdl3: frame is {}x{}, display expects 240x160 or a whole multiple", c.w, c.h));
    }
  }
}

TEST(Presentation, IntegerScalingRepeatsEveryPixel) {
  // The window is 8 * 6 by 6 * 6 = 48 x 36 pixels.
  auto p = make_platform(8, 6, 6);
  // The logical size and its double both fill the 48 x 36 output in whole pixels.
  for (const Frame& source : {pattern(8, 6), pattern(16, 12)}) {
    const Frame out = drawn(p, source);
    ASSERT_EQ(out.width, 48u);
    ASSERT_EQ(out.height, 36u);
    // k is 6 for the 8x6 source and 3 for the 16x12 one. At k = 6, output (47,35) must equal
    // source (7,5).
    const std::size_t k = 48 / source.width;
    for (std::size_t y = 0; y < out.height; ++y) {
      for (std::size_t x = 0; x < out.width; ++x) {
        ASSERT_EQ(out.at(x, y), source.at(x / k, y / k)) << x << "," << y << " of " << source.width;
      }
    }
  }
}

// The texture is kept between frames of one size: each frame must still show its own pixels, and a
// change of size and back must show the right picture too.
TEST(Presentation, EveryFrameShowsItsOwnPixelsAcrossSizeChanges) {
  auto p = make_platform(8, 6, 6);
  Frame other = pattern(8, 6);
  // Rotating the channels gives a frame of the same size with different pixels, so a texture
  // reused without a new upload would still show the previous picture.
  for (Rgb& c : other.pixels) c = Rgb{c.b, c.r, c.g};
  // The sequence draws one size twice, then the doubled size, then returns to the first size.
  for (const Frame& source : {pattern(8, 6), other, pattern(16, 12), pattern(8, 6), other}) {
    const Frame out = drawn(p, source);
    ASSERT_EQ(out.width, 48u);
    const std::size_t k = 48 / source.width;
    for (std::size_t y = 0; y < out.height; ++y) {
      for (std::size_t x = 0; x < out.width; ++x) ASSERT_EQ(out.at(x, y), source.at(x / k, y / k)) << x << "," << y;
    }
  }
}

TEST(Presentation, BarsAroundThePictureAreBlack) {
  // At scale 3 the window starts at 24 x 18.
  auto p = make_platform(8, 6, 3);
  const Frame frame = pattern(8, 6);
  for (const DisplayFilter filter : {DisplayFilter::Sharp, DisplayFilter::Smooth, DisplayFilter::PixelArt}) {
    SCOPED_TRACE(static_cast<int>(filter));
    ASSERT_TRUE(ok(p.set_display(3, false, filter)));
    // A window wider than the picture; the software renderer sees its new size at the next draw.
    ASSERT_TRUE(SDL_SetWindowSize(testing_support::only_window(), 40, 18));
    // This processes the resize that SDL_SetWindowSize queued before anything is drawn.
    SDL_PumpEvents();
    // The first draw lets the renderer pick up the 40 x 18 size, so the draw read back below
    // happens at that size.
    ASSERT_TRUE(ok(p.draw_frame(frame)));
    ASSERT_TRUE(ok(p.update_presentation()));
    const Frame out = drawn(p, frame);
    ASSERT_EQ(out.width, 40u);
    // Integer scale 3 (and, letterboxed, the same fit): a 24-pixel picture from x = 8.
    for (std::size_t y = 0; y < 18; ++y) {
      for (std::size_t x = 0; x < 8; ++x) {
        ASSERT_EQ(out.at(x, y), (Rgb{0, 0, 0}));
        ASSERT_EQ(out.at(39 - x, y), (Rgb{0, 0, 0}));
      }
    }
    // The picture's corners must map to the frame's first and last pixels.
    EXPECT_EQ(out.at(8, 0), frame.at(0, 0));
    EXPECT_EQ(out.at(31, 17), frame.at(7, 5));
    // Nearest sampling shows only the frame's colours; linear (pixel-art falls back to it here)
    // mixes neighbours between pixel centres.
    std::size_t mixed = 0;
    for (std::size_t y = 0; y < 18; ++y) {
      for (std::size_t x = 8; x < 32; ++x) {
        // This counts picture pixels whose colour appears nowhere in the frame, meaning the filter
        // blended neighbours.
        if (std::find(frame.pixels.begin(), frame.pixels.end(), out.at(x, y)) == frame.pixels.end()) ++mixed;
      }
    }
    if (filter == DisplayFilter::Sharp) {
      EXPECT_EQ(mixed, 0u);
    } else {
      EXPECT_GT(mixed, 0u);
    }
  }
}

TEST(Presentation, OverlayLinesMultiplyByShade) {
  const Rgb c{200, 100, 50};
  struct Case {
    const char* name;
    DisplayFilter filter;
    std::uint32_t scale;
    int shade;  // 0: no lines at all
    bool grid;
  };
  // The lcd filter at scale 2 is expected to draw no lines, the same as sharp.
  const Case cases[] = {
      {"lcd at 4", DisplayFilter::Lcd, 4, 176, true},
      {"lcd-soft at 4", DisplayFilter::LcdSoft, 4, 204, true},
      {"lcd-fine at 4", DisplayFilter::LcdFine, 4, 216, true},
      {"scanlines at 2", DisplayFilter::Scanlines, 2, 168, false},
      {"lcd below its minimum cell", DisplayFilter::Lcd, 2, 0, false},
      {"sharp", DisplayFilter::Sharp, 4, 0, false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // The window matches the frame times the scale, so each logical pixel is an s x s block of
    // output.
    auto p = make_platform(6, 4, tc.scale);
    ASSERT_TRUE(ok(p.set_display(tc.scale, false, tc.filter)));
    const Frame out = drawn(p, Frame(6, 4, c));
    const std::size_t s = tc.scale;
    ASSERT_EQ(out.width, 6 * s);
    for (std::size_t y = 0; y < out.height; ++y) {
      for (std::size_t x = 0; x < out.width; ++x) {
        // A one-pixel line along the right and bottom edge of every logical pixel.
        const bool on_row = tc.shade != 0 && y % s == s - 1;
        const bool on_column = tc.shade != 0 && tc.grid && x % s == s - 1;
        int r = c.r, g = c.g, b = c.b;
        // A cell corner lies on both a row line and a column line, so it is shaded twice. With
        // lcd, 200 becomes 138, then 95.
        for (int times = int{on_row} + int{on_column}; times > 0; --times) {
          r = shaded(r, tc.shade);
          g = shaded(g, tc.shade);
          b = shaded(b, tc.shade);
        }
        const Rgb got = out.at(x, y);
        ASSERT_NEAR(got.r, r, 1) << x << "," << y;
        ASSERT_NEAR(got.g, g, 1) << x << "," << y;
        ASSERT_NEAR(got.b, b, 1) << x << "," << y;
      }
    }
  }
}

TEST(Presentation, OverlayLinesLieOnCellEdgesAtEveryScale) {
  // The game's picture size, so that line positions are many cells from the origin.
  const Rgb c{200, 100, 50};
  struct Case {
    const char* name;
    DisplayFilter filter;
    std::uint32_t scale;
    std::size_t thickness;  // output pixels
    int shade;
    bool grid;
  };
  const Case cases[] = {
      {"lcd at 3", DisplayFilter::Lcd, 3, 1, 176, true},
      {"scanlines at 3", DisplayFilter::Scanlines, 3, 1, 168, false},
      {"lcd at 7", DisplayFilter::Lcd, 7, 1, 176, true},
      {"scanlines at 7", DisplayFilter::Scanlines, 7, 3, 168, false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto p = make_platform(240, 160, tc.scale);
    ASSERT_TRUE(ok(p.set_display(tc.scale, false, tc.filter)));
    const Frame out = drawn(p, Frame(240, 160, c));
    const std::size_t s = tc.scale;
    ASSERT_EQ(out.width, 240 * s);
    ASSERT_EQ(out.height, 160 * s);
    // These are the expected colours after one overlapping line (once) and after a crossing of two
    // lines (twice).
    const Rgb once{static_cast<std::uint8_t>(shaded(c.r, tc.shade)), static_cast<std::uint8_t>(shaded(c.g, tc.shade)),
                   static_cast<std::uint8_t>(shaded(c.b, tc.shade))};
    const Rgb twice{static_cast<std::uint8_t>(shaded(once.r, tc.shade)),
                    static_cast<std::uint8_t>(shaded(once.g, tc.shade)),
                    static_cast<std::uint8_t>(shaded(once.b, tc.shade))};
    const auto near = [](Rgb a, Rgb b) {
      return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1;
    };
    std::size_t wrong = 0;
    std::string first_wrong;
    for (std::size_t y = 0; y < out.height; ++y) {
      for (std::size_t x = 0; x < out.width; ++x) {
        // The last `thickness` pixels of every cell, along its right and bottom edges.
        const bool on_row = y % s >= s - tc.thickness;
        const bool on_column = tc.grid && x % s >= s - tc.thickness;
        const Rgb want = on_row && on_column ? twice : on_row || on_column ? once : c;
        if (near(out.at(x, y), want)) continue;
        // Every mismatch is counted, but only the first one's position is kept for the failure
        // message.
        if (wrong++ == 0) first_wrong = fmt::format("{},{}", x, y);
      }
    }
    EXPECT_EQ(wrong, 0u) << "pixels off their cell's edge, the first at " << first_wrong;
  }
}

TEST(Presentation, OverlayLinesLieOnCellEdgesBesideBarsAndWithTouchControls) {
  // Columns alternate red-green and green-red, rows dark and light blue, so that every cell can be
  // told from its neighbours in the output; an lcd line shades the last output pixel of each.
  Frame f(240, 160, Rgb{});
  for (std::size_t y = 0; y < 160; ++y) {
    for (std::size_t x = 0; x < 240; ++x) {
      f.at(x, y) = Rgb{static_cast<std::uint8_t>(x % 2 ? 100 : 200), static_cast<std::uint8_t>(x % 2 ? 200 : 100),
                       static_cast<std::uint8_t>(y % 2 ? 220 : 20)};
    }
  }
  // An unshaded cell has r + g = 300. An lcd line at 176 reduces that to 138 + 69 = 207, so line
  // pixels read as dark.
  const auto bright = [](Rgb c) { return c.r + c.g >= 299; };
  struct Case {
    const char* name;
    int w, h;
    bool touch;
  };
  // The window sizes are not multiples of 240 x 160, so the picture is scaled by fractions and
  // offset by bars or touch controls.
  const Case cases[] = {
      {"bars of 20 and 30 pixels", 1000, 700, false},
      {"bars of 20.5 pixels", 1001, 640, false},
      {"touch controls: cells of 4 pixels, the picture half a pixel in", 1001, 640, true},
      {"touch controls: cells of 4.17 pixels, the picture 16.67 pixels down", 1000, 700, true},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto p = make_platform(240, 160, 3);
    ASSERT_TRUE(ok(p.set_display(3, false, DisplayFilter::Lcd)));
    ASSERT_TRUE(ok(p.set_touch_controls(tc.touch)));
    ASSERT_TRUE(SDL_SetWindowSize(testing_support::only_window(), tc.w, tc.h));
    (void)drawn(p, f);  // the software renderer draws at the new size from the next frame on
    const Frame out = drawn(p, f);
    ASSERT_EQ(out.width, static_cast<std::size_t>(tc.w));
    for (const bool columns : {true, false}) {
      // Along a row (or column) through the middle third, clear of the touch buttons, and off the
      // lines of the other direction.
      const std::size_t n = columns ? out.width : out.height;
      const std::size_t across = columns ? out.height : out.width;
      // The scan starts at the middle of the other axis.
      std::size_t fixed = across / 2;
      const auto at = [&](std::size_t i) { return columns ? out.at(i, fixed) : out.at(fixed, i); };
      // Cells are told apart by alternating colours. Columns are split by red > green. Rows are
      // split by blue > 60, which still holds after shading, since 220 shaded at 176 is 151 while
      // 20 stays below.
      const auto cell = [&](std::size_t i) { return columns ? at(i).r > at(i).g : at(i).b > 60; };
      // This is true when at least 4 of the 8 pixels after the middle are bright, meaning the
      // fixed row or column does not lie on a line itself.
      const auto off_lines = [&] {
        std::size_t count = 0;
        for (std::size_t j = n / 2; j < n / 2 + 8; ++j) count += bright(at(j));
        return count >= 4;
      };
      while (fixed + 1 < across && !off_lines()) ++fixed;
      // The scan skips to the first cell boundary after n / 3, so a partial cell is never checked.
      std::size_t i = n / 3;
      while (i < n && cell(i) == cell(n / 3)) ++i;
      std::size_t cells = 0;
      while (i < 2 * n / 3) {
        const std::size_t start = i;
        while (i < n && cell(i) == cell(start)) ++i;
        ++cells;
        for (std::size_t j = start; j < i; ++j) {
          // Within a whole cell every pixel is bright except the last, which holds the one-pixel
          // line on the cell's trailing edge.
          ASSERT_EQ(bright(at(j)), j + 1 != i)
              << (columns ? "column" : "row") << " cell " << start << ".." << i << ", pixel " << j;
        }
      }
      // The middle third holds about 80 logical cells, so more than 50 shows the scan ran across
      // many cells.
      EXPECT_GT(cells, 50u);
    }
  }
}

TEST(Presentation, DisplaySettingsSizeTheWindow) {
  auto p = make_platform(8, 6, 2);
  SDL_Window* w = testing_support::only_window();
  int width = 0, height = 0;
  ASSERT_TRUE(ok(p.set_display(0, false, DisplayFilter::Sharp)));
  SDL_GetWindowSize(w, &width, &height);
  // The test expects scale 0 to size the window to the logical 8 x 6 and scale 5 to give 40 x 30.
  EXPECT_EQ(std::pair(width, height), std::pair(8, 6));
  ASSERT_TRUE(ok(p.set_display(5, false, DisplayFilter::Sharp)));
  SDL_GetWindowSize(w, &width, &height);
  EXPECT_EQ(std::pair(width, height), std::pair(40, 30));
}

TEST(Presentation, IconMustBeSideBySideRgba) {
  auto p = make_platform(8, 6, 1);
  // 65536 bytes is exactly 128 * 128 * 4, so the size check passes for side 128 and fails for side
  // 127.
  const std::vector<std::uint8_t> icon(65536, 0x80);
  // The offscreen driver has no icons; the size check comes first (a real window accepts it).
  const auto accepted = p.set_icon(icon, 128);
  // The offscreen driver may refuse the icon itself, so only the message is checked when it does.
  if (!accepted) {
    EXPECT_EQ(accepted.error().message(), "the window refused its icon");
  }
  const auto refused = p.set_icon(icon, 127);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "an icon of 65536 bytes is not 127 by 127 RGBA pixels");
}

TEST(Presentation, OnlyOneBackendAtATime) {
  auto first = make_platform(8, 6, 1);
  const auto second = platform_sdl3::SdlPlatform::create("again", 8, 6, 1);
  // Creation fails while the first platform exists, and the first one must keep presenting
  // afterwards.
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(), "the event pump is already in use");
  EXPECT_TRUE(first.present(Frame(8, 6, Rgb{})));
}

TEST(Presentation, TooLargeDimensionsAreRefused) {
  testing_support::use_headless_drivers();
  // A width of 1 << 32 is too large, and the error reports it as 4294967296.
  const auto p = platform_sdl3::SdlPlatform::create("big", std::size_t{1} << 32, 6, 1);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().message(), "dimension 4294967296 is too large");
  EXPECT_EQ(platform_sdl3::debug_string(p.error()),
            "Backend { backend: \"sdl3\", message: \"dimension 4294967296 is too large\" }");
}

TEST(Presentation, AVideoDriverSdlCannotStartIsReportedWithItsText) {
  // The hint is set to an unknown driver instead of calling use_headless_drivers, and the error
  // must contain the driver's name.
  SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "no-such-driver");
  const auto p = platform_sdl3::SdlPlatform::create("none", 8, 6, 1);
  ASSERT_FALSE(p);
  EXPECT_NE(p.error().message().find("no-such-driver"), std::string::npos) << p.error().message();
}

}  // namespace
