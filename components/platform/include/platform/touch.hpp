#pragma once

// The on-screen pad: its layout around the picture, finger tracking, hit testing and the shapes the
// backend fills to draw it. Everything here is in output pixels.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/buttons.hpp"

namespace platform {

struct TouchPos {
  float x = 0;
  float y = 0;
  friend constexpr bool operator==(TouchPos, TouchPos) = default;
};

struct FRect {
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
  friend constexpr bool operator==(const FRect&, const FRect&) = default;
};

enum class TouchShape : std::uint32_t { Circle = 0, Rectangle = 1 };

// A rectangle is (left, top, width, height); a circle is (centre x, centre y, radius) in x, y, w.
struct TouchButton {
  TouchShape shape = TouchShape::Circle;
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
  Button button;  // none for the d-pad
  friend constexpr bool operator==(const TouchButton&, const TouchButton&) = default;
};

// Buttons in the order d-pad, A, B, L, R, Select, Start, fast-forward; the rectangle the picture
// is drawn into.
struct TouchLayout {
  std::vector<TouchButton> buttons;
  FRect picture;
};

// Lays the pad out for an output of w x h around a picture of fw x fh, the unit size scaled by
// size (limited to 0.6..1.4). Landscape when w >= h.
TouchLayout touch_layout(float w, float h, float fw, float fh, float size);

struct ActiveFinger {
  std::uint64_t id = 0;
  TouchPos pos;
};

struct TouchPoints {
  std::vector<ActiveFinger> active;    // in the order of their last update
  std::vector<TouchPos> released;      // fingers pressed and released since the last poll
  std::vector<std::uint64_t> pressed;  // fingers that went down since the last poll

  void start_poll() {
    released.clear();
    pressed.clear();
  }
  void clear() {
    active.clear();
    start_poll();
  }
};

// Down or moved (pressed) and up or cancelled (released).
void track_touch_point(TouchPoints& points, std::uint64_t finger, bool pressed, TouchPos pos);
// Every active finger in order, then the released positions, so a quick tap counts for one read.
std::vector<TouchPos> active_touch_points(const TouchPoints& points);
// The buttons under any of the positions; the d-pad has a dead centre and 45-degree sectors.
ButtonSet touch_hit_test(const TouchLayout& layout, std::span<const TouchPos> positions);

// The backend's on-screen pad while touch controls are on.
struct TouchOverlay {
  TouchPoints points;
  TouchLayout layout;
  std::uint32_t output_w = 0;  // the output the layout was made for; (0, 0) lays out at the next draw
  std::uint32_t output_h = 0;
  float frame_w = 0;
  float frame_h = 0;
  float size = 1;
  float opacity = 1;
  bool enhanced = false;

  // Lays out again when the output size changed; Classic mode has no fast-forward button.
  void update_layout(std::uint32_t w, std::uint32_t h);
};

struct LabelCell {
  int column = 0;
  int row = 0;
  friend constexpr bool operator==(LabelCell, LabelCell) = default;
};
struct LabelCells {
  std::vector<LabelCell> cells;
  int width = 0;  // in cells: 4 per character less the last space
};
// The filled cells of a label in the 3 x 5 glyphs; unknown characters are blank.
LabelCells label_rects(std::string_view text);
// The label of a pad button ("A", "START", ">>"), empty for the d-pad.
std::string_view touch_label(Button button);

// Drawing shapes. Polygons are drawn as a fan around their centre.
inline constexpr std::size_t kCirclePoints = 40;
inline constexpr std::size_t kStadiumPoints = 42;
std::vector<TouchPos> circle_points(float cx, float cy, float radius);
// A rectangle with semicircular ends of radius height / 2.
std::vector<TouchPos> stadium_points(const FRect& rect);
// Triangles (0, i + 1, (i + 1) mod n + 1) over a centre vertex 0 and n rim vertices.
std::vector<std::uint16_t> fan_indices(std::size_t n);
// The d-pad's centre square, then its up, down, left and right arms.
std::vector<FRect> dpad_rects(float cx, float cy, float radius);
// The squares of a label of the given height centred on (cx, cy).
std::vector<FRect> label_squares(std::string_view text, float cx, float cy, float height);

}  // namespace platform
