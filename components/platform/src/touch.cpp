/*
 * Lays out the on-screen pad around the picture, tracks fingers between polls, hit-tests them into
 * held buttons and builds the polygons and squares the backend fills. TouchOverlay keeps one
 * layout and rebuilds it only when the output size changes. Hit testing finds the d-pad by its
 * none button, not by its shape.
 */
#include "platform/touch.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace platform {
namespace {

TouchButton circle(float cx, float cy, float r, Button b) { return {TouchShape::Circle, cx, cy, r, 0, b}; }
TouchButton rect(float x, float y, float w, float h, Button b) { return {TouchShape::Rectangle, x, y, w, h, b}; }

struct Glyph {
  char c;
  std::array<std::string_view, 5> rows;
};
// Each glyph is 3 by 5 cells with '#' filled; only characters used by the pad labels exist.
constexpr std::array<Glyph, 9> kGlyphs{{
    {'>', {"#..", ".#.", "..#", ".#.", "#.."}},
    {'A', {".#.", "#.#", "###", "#.#", "#.#"}},
    {'B', {"##.", "#.#", "##.", "#.#", "##."}},
    {'C', {".##", "#..", "#..", "#..", ".##"}},
    {'E', {"###", "#..", "##.", "#..", "###"}},
    {'L', {"#..", "#..", "#..", "#..", "###"}},
    {'R', {"##.", "#.#", "##.", "#.#", "#.#"}},
    {'S', {".##", "#..", ".#.", "..#", "##."}},
    {'T', {"###", ".#.", ".#.", ".#.", ".#."}},
}};

}  // namespace

TouchLayout touch_layout(float w, float h, float fw, float fh, float size) {
  // u is the shorter output side times the clamped size; every button size and offset is a
  // fraction of it.
  const float s = std::clamp(size, 0.6f, 1.4f);
  TouchLayout layout;
  auto& b = layout.buttons;
  if (w >= h) {
    const float u = s * h;
    // The picture is scaled by the largest factor that fits and then centred. Example: 2400 x 1080
    // around 240 x 160 gives k = 6.75, a 1620 x 1080 picture and cx = 390.
    const float k = std::min(w / fw, h / fh);
    const float pw = k * fw;
    const float ph = k * fh;
    const float cx = (w - pw) / 2;
    const float cy = (h - ph) / 2;
    layout.picture = {cx, cy, pw, ph};
    const float m = 0.19999999f * u;
    // Side controls are centred in their bar but never nearer the edge than m. In the example with
    // size 1, a = max(195, 216) = 216.
    const float a = std::max(cx / 2, m);
    b.push_back(circle(a, 0.6f * h, 0.16f * u, buttons::none));
    b.push_back(circle(w - a + 0.065f * u, 0.5f * h - 0.04f * u, 0.075f * u, buttons::a));
    b.push_back(circle(w - a - 0.075f * u, 0.5f * h - 0.04f * u + 0.18f * u, 0.075f * u, buttons::b));
    b.push_back(rect(0.03f * u, 0.03f * u, 0.2f * u, 0.09f * u, buttons::l));
    b.push_back(rect(w - 0.23f * u, 0.03f * u, 0.2f * u, 0.09f * u, buttons::r));
    b.push_back(rect(a - 0.08f * u, h - 0.08f * u - 0.035f * u, 0.16f * u, 0.07f * u, buttons::select));
    b.push_back(rect(w - a - 0.08f * u, h - 0.08f * u - 0.035f * u, 0.16f * u, 0.07f * u, buttons::start));
    b.push_back(rect(0.5f * w - 0.08f * u, 0.065f * u - 0.035f * u, 0.16f * u, 0.07f * u, buttons::fast_forward));
  } else {
    const float u = s * w;
    // Portrait fills the width with the picture at the top, and c centres controls in the space
    // below. Example: 1080 x 2400 around 240 x 160 gives ph = 720 and c = 1560.
    const float k = w / fw;
    const float ph = fh * k;
    layout.picture = {0, 0, w, ph};
    const float c = (h - ph) * 0.5f + ph;
    b.push_back(circle(0.25f * u, c, 0.16f * u, buttons::none));
    b.push_back(circle(w - 0.16f * u, c - 0.05f * u, 0.075f * u, buttons::a));
    b.push_back(circle(w - 0.33999997f * u, c + 0.07f * u, 0.075f * u, buttons::b));
    b.push_back(rect(0.03f * u, ph + 0.04f * u, 0.2f * u, 0.09f * u, buttons::l));
    b.push_back(rect(w - 0.23f * u, ph + 0.04f * u, 0.2f * u, 0.09f * u, buttons::r));
    b.push_back(
        rect(0.5f * w - 0.1f * u - 0.08f * u, h - 0.08f * u - 0.035f * u, 0.16f * u, 0.07f * u, buttons::select));
    b.push_back(
        rect(0.5f * w + 0.1f * u - 0.08f * u, h - 0.08f * u - 0.035f * u, 0.16f * u, 0.07f * u, buttons::start));
    b.push_back(rect(0.5f * w - 0.08f * u, ph + 0.085f * u - 0.035f * u, 0.16f * u, 0.07f * u, buttons::fast_forward));
  }
  return layout;
}

void track_touch_point(TouchPoints& points, std::uint64_t finger, bool pressed, TouchPos pos) {
  auto& active = points.active;
  const auto it = std::find_if(active.begin(), active.end(), [&](const ActiveFinger& f) { return f.id == finger; });
  if (pressed) {
    // A finger new since the last poll is recorded as pressed. A known finger is moved to the
    // back, so active stays in order of last update.
    if (it == active.end()) {
      points.pressed.push_back(finger);
    } else {
      active.erase(it);
    }
    active.push_back({finger, pos});
    return;
  }
  if (it == active.end()) return;
  const TouchPos last = it->pos;
  active.erase(it);
  // Keeps the last pressed or moved position, not the release position. It is kept only for a
  // finger that went down since the last poll, so a tap between two polls still counts once, while
  // a long hold adds nothing on release.
  if (std::find(points.pressed.begin(), points.pressed.end(), finger) != points.pressed.end()) {
    points.released.push_back(last);
  }
}

std::vector<TouchPos> active_touch_points(const TouchPoints& points) {
  std::vector<TouchPos> out;
  out.reserve(points.active.size() + points.released.size());
  for (const ActiveFinger& f : points.active) out.push_back(f.pos);
  out.insert(out.end(), points.released.begin(), points.released.end());
  return out;
}

ButtonSet touch_hit_test(const TouchLayout& layout, std::span<const TouchPos> positions) {
  ButtonSet set;
  for (const TouchPos p : positions) {
    for (const TouchButton& b : layout.buttons) {
      if (b.button == buttons::none) {
        const float dx = p.x - b.x;
        const float dy = p.y - b.y;
        const float d = std::hypot(dx, dy);
        // The d-pad answers in a ring from 0.2 to 1.3 radii. A direction fires when its offset
        // exceeds 0.383 of the distance, so near diagonals press two: dx = 70, dy = -70 gives d ≈
        // 99, t ≈ 38, and both right and up.
        if (d < 0.2f * b.w || d > 1.3f * b.w) continue;
        const float t = 0.383f * d;
        if (dx < -t) set.insert(buttons::left);
        if (dx > t) set.insert(buttons::right);
        if (dy < -t) set.insert(buttons::up);
        if (dy > t) set.insert(buttons::down);
      } else if (b.shape == TouchShape::Rectangle) {
        // Rectangles get a margin of 0.3 of their height on every side, while round buttons hit
        // within 1.3 radii.
        const float e = 0.3f * b.h;
        if (p.x >= b.x - e && p.x <= b.x + b.w + e && p.y >= b.y - e && p.y <= b.y + b.h + e) set.insert(b.button);
      } else if (std::hypot(p.x - b.x, p.y - b.y) <= 1.3f * b.w) {
        set.insert(b.button);
      }
    }
  }
  return set;
}

void TouchOverlay::update_layout(std::uint32_t w, std::uint32_t h) {
  // Changes to frame size, size or enhanced apply only with a new output size, or after output_w
  // and output_h are reset to 0.
  if (w == output_w && h == output_h) return;
  output_w = w;
  output_h = h;
  layout = touch_layout(static_cast<float>(w), static_cast<float>(h), frame_w, frame_h, size);
  if (!enhanced) {
    std::erase_if(layout.buttons, [](const TouchButton& b) { return b.button == buttons::fast_forward; });
  }
}

LabelCells label_rects(std::string_view text) {
  LabelCells out;
  int column = 0;
  for (const char c : text) {
    for (const Glyph& g : kGlyphs) {
      if (g.c != c) continue;
      for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 3; ++col) {
          if (g.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] == '#') {
            out.cells.push_back({column + col, row});
          }
        }
      }
    }
    // Every character, known or not, advances 4 columns: 3 for the glyph and 1 for the gap.
    // Example: "AB" ends at column 8 with width 7.
    column += 4;
  }
  out.width = text.empty() ? 0 : column - 1;
  return out;
}

std::string_view touch_label(Button button) {
  // Values follow kButtonNames order (4 is "a", 10 is "fast-forward"); the directions and mute get
  // no label.
  switch (button.value) {
    case 4:
      return "A";
    case 5:
      return "B";
    case 6:
      return "START";
    case 7:
      return "SELECT";
    case 8:
      return "L";
    case 9:
      return "R";
    case 10:
      return ">>";
    default:
      return "";
  }
}

std::vector<TouchPos> circle_points(float cx, float cy, float radius) {
  std::vector<TouchPos> points;
  points.reserve(kCirclePoints);
  for (std::size_t i = 0; i < kCirclePoints; ++i) {
    const float angle = static_cast<float>(i) * 2 * std::numbers::pi_v<float> / static_cast<float>(kCirclePoints);
    points.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
  }
  return points;
}

std::vector<TouchPos> stadium_points(const FRect& r) {
  std::vector<TouchPos> points;
  points.reserve(kStadiumPoints);
  const float radius = r.h / 2;
  const float cy = r.y + radius;
  const float pi = std::numbers::pi_v<float>;
  // The right semicircle runs from top to bottom, then the left from bottom to top. That gives 21
  // + 21 points, and the two joins form the straight edges.
  for (int i = 0; i <= 20; ++i) {
    const float angle = -pi / 2 + static_cast<float>(i) * pi / 20;
    points.push_back({r.x + r.w - radius + radius * std::cos(angle), cy + radius * std::sin(angle)});
  }
  for (int i = 0; i <= 20; ++i) {
    const float angle = pi / 2 + static_cast<float>(i) * pi / 20;
    points.push_back({r.x + radius + radius * std::cos(angle), cy + radius * std::sin(angle)});
  }
  return points;
}

std::vector<std::uint16_t> fan_indices(std::size_t n) {
  std::vector<std::uint16_t> indices;
  indices.reserve(n * 3);
  for (std::size_t i = 0; i < n; ++i) {
    indices.push_back(0);
    indices.push_back(static_cast<std::uint16_t>(i + 1));
    // The last triangle wraps back to rim vertex 1. Example with n = 3: (0,1,2), (0,2,3), (0,3,1).
    indices.push_back(static_cast<std::uint16_t>((i + 1) % n + 1));
  }
  return indices;
}

std::vector<FRect> dpad_rects(float cx, float cy, float r) {
  const float d = 0.34f * r;
  const float reach = 0.8f * r;
  // Each arm runs from the centre square's edge out to reach. With r = 100: d = 34, reach = 80 and
  // arm = 63, so the up arm spans cy - 80 to cy - 17.
  const float arm = reach - d / 2;
  return {
      {cx - d / 2, cy - d / 2, d, d},   {cx - d / 2, cy - reach, d, arm}, {cx - d / 2, cy + d / 2, d, arm},
      {cx - reach, cy - d / 2, arm, d}, {cx + d / 2, cy - d / 2, arm, d},
  };
}

std::vector<FRect> label_squares(std::string_view text, float cx, float cy, float height) {
  const LabelCells cells = label_rects(text);
  // Each cell is a square of height / 5, centred on the label's width in cells. Example: "A" at
  // height 10 starts 3 left of cx.
  const float q = height / 5;
  const float left = cx - q * static_cast<float>(cells.width) / 2;
  const float top = cy - height / 2;
  std::vector<FRect> squares;
  squares.reserve(cells.cells.size());
  for (const LabelCell c : cells.cells) {
    squares.push_back({left + static_cast<float>(c.column) * q, top + static_cast<float>(c.row) * q, q, q});
  }
  return squares;
}

}  // namespace platform
