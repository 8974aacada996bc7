/*
 * Tests the touch overlay: layout of the picture and buttons in landscape and portrait, the size
 * factor's limits, relayout only on a size change, hit testing with dead zone and margins, finger
 * tracking between polls, label glyph cells and the polygon and d-pad geometry.
 */
#include "platform/touch.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace platform;

TEST(TouchLayout, LandscapeCentresThePictureAndInsetsTheSides) {
  const TouchLayout l = touch_layout(1920, 1080, 240, 160, 1.0f);
  // 240 x 160 fitted to 1080 rows is 1620 wide, centred with (1920 - 1620) / 2 = 150 on each side.
  EXPECT_EQ(l.picture, (FRect{150, 0, 1620, 1080}));
  ASSERT_EQ(l.buttons.size(), 8u);
  const TouchButton& dpad = l.buttons[0];
  EXPECT_EQ(dpad.shape, TouchShape::Circle);
  EXPECT_EQ(dpad.button, buttons::none);
  EXPECT_FLOAT_EQ(dpad.x, 216.0f);  // cx / 2 = 75 is below m = 0.2u
  EXPECT_FLOAT_EQ(dpad.y, 648.0f);
  // 0.2 x 1080 = 216, 0.6 x 1080 = 648 and 0.16 x 1080 = 172.8.
  EXPECT_FLOAT_EQ(dpad.w, 172.8f);
  EXPECT_EQ(l.buttons[4].button, buttons::r);
  EXPECT_FLOAT_EQ(l.buttons[4].x, 1920 - 0.23f * 1080);
  EXPECT_EQ(l.buttons[7].button, buttons::fast_forward);
}

TEST(TouchLayout, PortraitPutsThePictureOnTop) {
  const TouchLayout l = touch_layout(1080, 1920, 240, 160, 1.0f);
  // 1080 wide at 3:2 is 720 tall, and the picture is placed at the top.
  EXPECT_EQ(l.picture, (FRect{0, 0, 1080, 720}));
  EXPECT_FLOAT_EQ(l.buttons[0].x, 270.0f);
  EXPECT_FLOAT_EQ(l.buttons[0].y, 1320.0f);
  EXPECT_FLOAT_EQ(l.buttons[2].x, 1080 - 0.33999997f * 1080);
}

TEST(TouchLayout, SizeFactorIsLimited) {
  // The factor is limited to 0.6..1.4, so 0.3 acts as 0.6 and 2.0 as 1.4.
  const std::pair<float, float> cases[] = {{0.3f, 0.6f}, {2.0f, 1.4f}, {1.0f, 1.0f}};
  for (const auto& [given, used] : cases) {
    EXPECT_FLOAT_EQ(touch_layout(1920, 1080, 240, 160, given).buttons[0].w, 0.16f * used * 1080) << given;
  }
}

TEST(TouchOverlay, ClassicModeHasNoFastForwardAndLaysOutOncePerSize) {
  // Classic mode gives seven buttons, without fast-forward; switching to enhanced only shows once
  // the size changes and a new layout is made.
  TouchOverlay overlay{.frame_w = 240, .frame_h = 160};
  overlay.update_layout(1920, 1080);
  EXPECT_EQ(overlay.layout.buttons.size(), 7u);
  overlay.enhanced = true;
  overlay.update_layout(1920, 1080);  // same size: kept
  EXPECT_EQ(overlay.layout.buttons.size(), 7u);
  overlay.update_layout(1080, 1920);
  EXPECT_EQ(overlay.layout.buttons.size(), 8u);
}

TEST(TouchHitTest, DpadSectorsDeadZoneAndMargins) {
  const TouchLayout l = touch_layout(1920, 1080, 240, 160, 1.0f);
  const TouchButton& d = l.buttons[0];
  // The d-pad's width serves as its radius in the cases below.
  const float r = d.w;
  const float diag = 0.5f * r / std::sqrt(2.0f);
  const TouchButton& sel = l.buttons[5];
  struct Case {
    const char* name;
    TouchPos pos;
    std::uint32_t bits;
  };
  // A point 0.1 r from the centre is in the dead zone; up-left at 0.5 r gives up and left; the
  // d-pad reaches 1.3 r; Select accepts touches up to 0.3 of its height below it.
  const Case cases[] = {
      {"dead centre", {d.x, d.y + 0.1f * r}, 0},
      {"straight up", {d.x, d.y - 0.5f * r}, 1u << 0},
      {"up-left diagonal", {d.x - diag, d.y - diag}, (1u << 0) | (1u << 2)},
      {"right at the rim", {d.x + 1.29f * r, d.y}, 1u << 3},
      {"beyond the rim", {d.x + 1.31f * r, d.y}, 0},
      {"just below select", {sel.x + 1, sel.y + sel.h + 0.29f * sel.h}, 1u << 7},
      {"too far below select", {sel.x + 1, sel.y + sel.h + 0.31f * sel.h}, 0},
      {"A within 1.3 radius", {l.buttons[1].x + 1.25f * l.buttons[1].w, l.buttons[1].y}, 1u << 4},
  };
  for (const Case& c : cases) {
    const TouchPos positions[] = {c.pos};
    EXPECT_EQ(touch_hit_test(l, positions).bits, c.bits) << c.name;
  }
}

TEST(TouchPoints, QuickTapCountsForOneReadAndMovesKeepOrder) {
  TouchPoints p;
  track_touch_point(p, 1, true, {10, 10});
  track_touch_point(p, 2, true, {20, 20});
  track_touch_point(p, 1, true, {11, 11});  // a move goes to the end
  track_touch_point(p, 3, true, {30, 30});
  // Finger 3 was pressed and released between polls, so the next read still counts it.
  track_touch_point(p, 3, false, {0, 0});  // released at its last position
  track_touch_point(p, 9, false, {0, 0});  // unknown finger: nothing
  EXPECT_EQ(active_touch_points(p), (std::vector<TouchPos>{{20, 20}, {11, 11}, {30, 30}}));
  p.start_poll();
  // After `start_poll` the quick tap is forgotten.
  EXPECT_EQ(active_touch_points(p), (std::vector<TouchPos>{{20, 20}, {11, 11}}));
  // Finger 2 was already down at the poll, so its release removes it at once.
  track_touch_point(p, 2, false, {});  // pressed before this poll: not remembered
  EXPECT_EQ(active_touch_points(p), (std::vector<TouchPos>{{11, 11}}));
  p.clear();
  EXPECT_TRUE(active_touch_points(p).empty());
}

TEST(TouchLabels, GlyphCellsAndWidths) {
  // Glyphs are 3 cells wide with one cell between them: 2 x 3 + 1 = 7 and 6 x 3 + 5 = 23; an
  // unknown glyph keeps its width but draws nothing.
  EXPECT_EQ(label_rects(">>").width, 7);
  EXPECT_EQ(label_rects("SELECT").width, 23);
  const LabelCells a = label_rects("A");
  EXPECT_EQ(a.width, 3);
  EXPECT_EQ(a.cells.size(), 10u);
  EXPECT_EQ(a.cells.front(), (LabelCell{1, 0}));
  EXPECT_TRUE(label_rects("?").cells.empty());
  EXPECT_EQ(label_rects("?").width, 3);
  const auto squares = label_squares(">", 100, 50, 10);  // q = 2, width 3 cells
  ASSERT_EQ(squares.size(), 5u);
  // The 3-cell-wide glyph at q = 2 is 6 wide, so it starts 3 left of the centre, at 97; rows step
  // by 2, so the fifth square is at 45 + 8 = 53.
  EXPECT_EQ(squares[0], (FRect{97, 45, 2, 2}));
  EXPECT_EQ(squares[4], (FRect{97, 53, 2, 2}));
}

TEST(TouchShapes, PolygonsAndDpadArms) {
  const auto circle = circle_points(10, 20, 5);
  ASSERT_EQ(circle.size(), kCirclePoints);
  EXPECT_FLOAT_EQ(circle[0].x, 15);
  // Point 0 lies at angle zero, x = 10 + 5; point 10 lies at the bottom, y = 20 + 5.
  EXPECT_NEAR(circle[10].y, 25, 1e-5);
  const auto stadium = stadium_points({0, 0, 100, 20});
  ASSERT_EQ(stadium.size(), kStadiumPoints);
  EXPECT_NEAR(stadium[0].x, 90, 1e-4);  // top of the right end
  EXPECT_NEAR(stadium[0].y, 0, 1e-4);
  EXPECT_NEAR(stadium[41].x, 10, 1e-4);  // top of the left end
  EXPECT_NEAR(stadium[41].y, 0, 1e-4);
  const auto fan = fan_indices(3);
  // Triangles fan out from centre 0 over each neighbouring pair of rim points, the last closing
  // back to point 1.
  EXPECT_EQ(fan, (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3, 0, 3, 1}));
  const auto arms = dpad_rects(100, 100, 50);  // D = 17, reach 40, arm 31.5
  // The centre square spans 100 ± 8.5; the upper arm runs from 100 - 40 = 60 down to 91.5, and the
  // right arm from 108.5 to 140.
  EXPECT_EQ(arms[0], (FRect{91.5f, 91.5f, 17, 17}));
  EXPECT_EQ(arms[1], (FRect{91.5f, 60, 17, 31.5f}));
  EXPECT_EQ(arms[4], (FRect{108.5f, 91.5f, 31.5f, 17}));
}

}  // namespace
