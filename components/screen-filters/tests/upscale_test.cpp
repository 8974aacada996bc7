#include "screen-filters/upscale.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace screen_filters;
using platform::Rgb;

constexpr Rgb o{0, 0, 0};        // dark
constexpr Rgb x{255, 255, 255};  // light
constexpr Rgb y{255, 0, 0};
constexpr Rgb z{0, 0, 255};

TEST(Scale2x, PublishedRule) {
  struct Case {
    const char* name;
    Neighbourhood n;
    Block2 out;
  };
  const Case cases[] = {
      {"lone dark pixel: B = H", {x, x, x, x, o, x, x, x, x}, {o, o, o, o}},
      {"D = F", {z, y, z, x, o, x, z, z, z}, {o, o, o, o}},
      {"corner up-left (D = B)", {o, x, o, x, o, o, o, o, o}, {x, o, o, o}},
      {"edge down-right (H = F)", {o, o, o, o, o, x, o, x, o}, {o, o, o, x}},
      {"diagonal line", {x, y, o, y, o, z, o, z, x}, {y, o, o, z}},
  };
  for (const Case& c : cases) EXPECT_EQ(scale2x_block(c.n), c.out) << c.name;
}

TEST(Scale3x, PublishedRule) {
  struct Case {
    const char* name;
    Neighbourhood n;
    Block3 out;
  };
  const Case cases[] = {
      {"lone dark pixel: B = H", {x, x, x, x, o, x, x, x, x}, {o, o, o, o, o, o, o, o, o}},
      // D = B = x, H and F differ: corner and, since E != C and E != G, the two edge cells too.
      {"corner up-left", {o, x, y, x, o, z, y, y, o}, {x, x, o, x, o, o, o, o, o}},
      // Same corner, but E = C and E = G switches the edge cells off.
      {"corner with E = C = G", {z, x, o, x, o, z, o, y, z}, {x, o, o, o, o, o, o, o, o}},
      // H = F = y: bottom-right corner; edge cells need E != I / E != C, or B = F / D = H.
      {"corner down-right", {o, z, x, x, o, y, z, y, y}, {o, o, o, o, o, y, o, y, y}},
  };
  for (const Case& c : cases) EXPECT_EQ(scale3x_block(c.n), c.out) << c.name;
}

TEST(UpscaleFrame, EdgesRepeatAndOneColourStaysOneColour) {
  EXPECT_EQ(upscale_frame(platform::Frame(0, 5, y), 2, Kernel::Scale2x), platform::Frame(0, 10, y));
  const platform::Frame one(1, 1, y);
  EXPECT_EQ(upscale_frame(one, 2, Kernel::Scale2x), platform::Frame(2, 2, y));
  EXPECT_EQ(upscale_frame(one, 3, Kernel::Scale3x), platform::Frame(3, 3, y));
  // A 2 x 2 checker: above (0, 0) the repeated edge is dark (B = D = E), below and right light
  // (H = F), so its bottom-right output turns light while its top-left stays dark.
  platform::Frame checker(2, 2, x);
  checker.at(0, 0) = o;
  checker.at(1, 1) = o;
  const auto big = upscale_frame(checker, 2, Kernel::Scale2x);
  EXPECT_EQ(big.at(0, 0), o);
  EXPECT_EQ(big.at(1, 0), o);
  EXPECT_EQ(big.at(1, 1), x);
  // A diagonal staircase rounds its corners.
  platform::Frame stair(3, 3, x);
  stair.at(0, 0) = o;
  stair.at(1, 0) = o;
  stair.at(0, 1) = o;
  const auto s = upscale_frame(stair, 2, Kernel::Scale2x);
  EXPECT_EQ(s.at(2, 2), o);  // (1,1)'s top-left takes D = B = dark
  EXPECT_EQ(s.at(3, 3), x);
}

TEST(OverlayLines, ThicknessCountAndCutOff) {
  const platform::OverlayParams lcd = *platform::overlay_params(platform::DisplayFilter::Lcd);
  const platform::OverlayParams scan = *platform::overlay_params(platform::DisplayFilter::Scanlines);
  const platform::OverlayParams fine = *platform::overlay_params(platform::DisplayFilter::LcdFine);
  const platform::FRect logical{0, 0, 240, 160};
  struct Case {
    const char* name;
    platform::OverlayParams params;
    platform::FRect picture;
    float unit;
    std::size_t count;
    float thickness;
  };
  const Case cases[] = {
      {"lcd at 4", lcd, logical, 4, 400, 0.25f},
      {"lcd at 8", lcd, logical, 8, 400, 0.25f},
      {"lcd at 2", lcd, logical, 2, 0, 0},
      {"scanlines at 2", scan, logical, 2, 160, 0.5f},
      {"lcd-fine in output pixels", fine, {150, 0, 1620, 1080}, 1.0f, 400, 1.0f},
  };
  for (const Case& c : cases) {
    const auto lines = overlay_line_rects(c.params, c.picture, 240, 160, c.unit);
    ASSERT_EQ(lines.size(), c.count) << c.name;
    if (lines.empty()) continue;
    EXPECT_FLOAT_EQ(lines.back().h, c.thickness) << c.name;
    EXPECT_FLOAT_EQ(lines.back().y, c.picture.y + c.picture.h - c.thickness) << c.name;
  }
  const auto grid = overlay_line_rects(lcd, logical, 240, 160, 4);
  EXPECT_EQ(grid[0], (platform::FRect{0.75f, 0, 0.25f, 160}));  // right edge of column 1 first
  EXPECT_EQ(grid[240], (platform::FRect{0, 0.75f, 240, 0.25f}));
}

TEST(OverlayLines, EndOnWholeOutputPixelsAtTheirCellsEdges) {
  const platform::OverlayParams fine = *platform::overlay_params(platform::DisplayFilter::LcdFine);
  const platform::OverlayParams scan = *platform::overlay_params(platform::DisplayFilter::Scanlines);
  struct Case {
    const char* name;
    platform::OverlayParams params;
    platform::FRect picture;
    float unit;
  };
  const Case cases[] = {
      {"cells of 6.75 output pixels", fine, {150, 0, 1620, 1080}, 1.0f},
      {"cells of 3 output pixels, in logical units", scan, {0, 0, 240, 160}, 3.0f},
      {"cells of 7 output pixels, in logical units", fine, {0, 0, 240, 160}, 7.0f},
  };
  const auto whole = [](float v) { return std::abs(v - std::round(v)) < 1e-3f; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = overlay_line_rects(c.params, c.picture, 240, 160, c.unit);
    ASSERT_FALSE(lines.empty());
    const float cw = c.picture.w / 240;
    const float ch = c.picture.h / 160;
    const std::size_t columns = c.params.grid ? 240 : 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const platform::FRect& l = lines[i];
      const bool column = i < columns;
      const float start = (column ? l.x : l.y) * c.unit;
      const float end = (column ? l.x + l.w : l.y + l.h) * c.unit;
      ASSERT_TRUE(whole(start) && whole(end)) << i << ": " << start << " to " << end;
      // Within half an output pixel of the cell's true edge.
      const float cell_edge = column ? c.picture.x + static_cast<float>(i + 1) * cw
                                     : c.picture.y + static_cast<float>(i + 1 - columns) * ch;
      ASSERT_LE(std::abs(end - cell_edge * c.unit), 0.5f) << i;
    }
  }
  // 99 cells of 1000 / 240 pixels end halfway between two pixels, at 412.5: the edge rounds up, as
  // the software renderer places that cell's end, however the product falls in float.
  const platform::OverlayParams lcd = *platform::overlay_params(platform::DisplayFilter::Lcd);
  const auto halfway = overlay_line_rects(lcd, {0, 0, 1000, 667}, 240, 160, 1.0f);
  EXPECT_EQ(halfway[98], (platform::FRect{412, 0, 1, 667}));
}

}  // namespace
