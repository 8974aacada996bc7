/*
 * Draws the window layer into a frame. Every visible, in-use window is painted in stamp order:
 * first a frame of 8-pixel skin tiles, then any joint tiles, portrait, text lines, more marker,
 * list cursor, and scroll or side arrows. Positions arrive as 64-bit cell values; cells() caps
 * them and pixels() clamps them before any pixel arithmetic. A single TilePainter serves one
 * drawing and holds the skin, the frame and a cache of converted tiles, so a tile repeated across
 * windows is converted once. The free draw_* functions wrap the same painters for single elements,
 * and the auto marks are drawn over the finished windows.
 */
#include "game-core/text/window_drawing.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "gba-runtime/ppu/indexed.hpp"

namespace game {

namespace {

using platform::Frame;

// Bounds for clamping 64-bit pixel values into the int32 coordinates that the blitters and the
// text renderer take.
constexpr std::int64_t kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();
// Window fields are 64-bit; anything this large lies far outside every frame already, and keeping
// cells below it lets all the arithmetic below stay in signed 64 bits.
constexpr std::uint64_t kCellLimit = std::uint64_t{1} << 40;

// Caps an unsigned cell count or position at kCellLimit so it converts to int64 without wrapping;
// smaller values pass unchanged.
constexpr std::int64_t cells(std::uint64_t v) { return static_cast<std::int64_t>(std::min(v, kCellLimit)); }

// A cell position in pixels, limited to the 32-bit range.
constexpr std::int32_t pixels(std::int64_t cell) {
  // With cells capped at 2^40, cell * 8 cannot overflow int64: cell -1 gives -8, and a huge cell
  // clamps to INT32_MAX, which lies outside any frame.
  return static_cast<std::int32_t>(std::clamp(cell * 8, kI32Min, kI32Max));
}

// Paints skin tiles: a tile that lies wholly inside the frame is copied row by row from its colours,
// converted once per drawing; a tile at an edge goes through the clipping blit.
class TilePainter {
 public:
  // count_ is the number of whole 64-byte tiles in the skin; a trailing partial tile is not
  // counted, so it is never drawn.
  TilePainter(const gba::WindowSkin& skin, Frame& frame) : skin_(skin), frame_(frame), count_(skin.tiles.size() / 64) {}

  const gba::WindowSkin& skin() const { return skin_; }
  Frame& frame() { return frame_; }

  // n indexes skin tiles and x, y give the tile's top-left pixel; upside_down reverses the rows,
  // not the columns.
  void tile(std::uint32_t n, std::int32_t x, std::int32_t y, bool upside_down = false) {
    if (n >= count_) return;  // a tile the skin lacks is skipped
    // The size_t casts run only after x and y are known to be non-negative, so adding 8 compares
    // real extents.
    const bool inside = x >= 0 && y >= 0 && static_cast<std::size_t>(x) + 8 <= frame_.width &&
                        static_cast<std::size_t>(y) + 8 <= frame_.height;
    // Only the first kConverted tiles fit the cache, so higher tile numbers take the clipped path
    // even when they lie fully inside.
    if (!inside || n >= kConverted) {
      clipped(n, x, y, upside_down);
      return;
    }
    const std::array<platform::Rgb, 64>& colours = converted(n);
    for (std::size_t row = 0; row < 8; ++row) {
      // Flipping reads source row 7 - row, so destination row 0 copies source row 7.
      const std::size_t from = (upside_down ? 7 - row : row) * 8;
      // Copies a whole row of converted colours in one step, which relies on the eight pixels from
      // at(x, y + row) being contiguous in the frame.
      std::memcpy(&frame_.at(static_cast<std::size_t>(x), static_cast<std::size_t>(y) + row), &colours[from],
                  8 * sizeof(platform::Rgb));
    }
  }

  // Cell coordinates become pixels at 8 per cell; for example, cell (3, -1) lands at pixel (24,
  // -8).
  void cell(std::uint32_t n, std::int64_t cx, std::int64_t cy) { tile(n, pixels(cx), pixels(cy)); }

 private:
  static constexpr std::size_t kConverted = 64;

  // On first use, converts tile n's 64 palette indices to colours and sets bit n of ready_; only
  // the low nibble of each byte selects one of the 16 palette colours. Callers keep n below
  // kConverted, so the shift stays within 64 bits.
  const std::array<platform::Rgb, 64>& converted(std::uint32_t n) {
    if ((ready_ >> n & 1u) == 0) {
      for (std::size_t i = 0; i < 64; ++i) converted_[n][i] = skin_.palette.colours[skin_.tiles[n * 64 + i] & 15u];
      ready_ |= std::uint64_t{1} << n;
    }
    return converted_[n];
  }

  // Hands edge tiles to the indexed blitter, which clips against the frame; an upside-down tile is
  // first copied into a local buffer with its rows reversed.
  void clipped(std::uint32_t n, std::int32_t x, std::int32_t y, bool upside_down) {
    const std::span<const std::uint8_t> source(skin_.tiles.data() + std::size_t{n} * 64, 64);
    if (!upside_down) {
      gba::blit_indexed(frame_, x, y, gba::ImageView(source, 8, 8), skin_.palette, false, 0);
      return;
    }
    std::array<std::uint8_t, 64> turned{};
    for (std::size_t row = 0; row < 8; ++row) {
      std::copy_n(source.begin() + static_cast<std::ptrdiff_t>((7 - row) * 8), 8,
                  turned.begin() + static_cast<std::ptrdiff_t>(row * 8));
    }
    gba::blit_indexed(frame_, x, y, gba::ImageView(turned, 8, 8), skin_.palette, false, 0);
  }

  const gba::WindowSkin& skin_;
  Frame& frame_;
  std::size_t count_;
  // A cache slot holds valid colours only where the matching ready_ bit is set.
  std::array<std::array<platform::Rgb, 64>, kConverted> converted_;
  std::uint64_t ready_ = 0;
};

// Skin tile numbers for each part of a window frame; frame_tiles picks them by style.
struct FrameTiles {
  std::uint32_t top_left, top_right, bottom_left, bottom_right, top, bottom, left, right, inside;
};

// Style 1 uses tiles 18 to 25, style 2 fills every cell with the interior tile so no border shows,
// and any other style uses tiles 10 to 17, each listed in the field order of FrameTiles.
FrameTiles frame_tiles(std::uint8_t style) {
  if (style == 1) return {18, 19, 20, 21, 22, 23, 24, 25, skin_tile::kInterior};
  if (style == 2) {
    constexpr std::uint32_t i = skin_tile::kInterior;
    return {i, i, i, i, i, i, i, i, i};
  }
  return {10, 11, 12, 13, 14, 15, 16, 17, skin_tile::kInterior};
}

// The cells [first, first + count) that can touch the frame along one axis of `limit` pixels.
struct CellSpan {
  std::uint64_t begin;
  std::uint64_t end;
};

// Returns offsets from first, clipped to cells -1 through limit / 8 inclusive. For example, first
// = -3, count = 10 and limit = 240 give last = 7, lo = -1 and hi = 7, so the offsets are {2, 10}.
// When nothing overlaps, {0, 0} makes callers loop zero times.
CellSpan visible_cells(std::int64_t first, std::uint64_t count, std::size_t limit) {
  const std::int64_t last = first + cells(count);  // exclusive
  const std::int64_t lo = std::max<std::int64_t>(first, -1);
  const std::int64_t hi = std::min<std::int64_t>(last, static_cast<std::int64_t>(limit / 8 + 1));
  if (lo >= hi) return {0, 0};
  return {static_cast<std::uint64_t>(lo - first), static_cast<std::uint64_t>(hi - first)};
}

// An empty line, or one made only of white space, counts as blank.
bool is_blank_line(const std::u32string& line) { return std::all_of(line.begin(), line.end(), is_white_space); }

// Requires w.picture, which the caller checks. Converts the portrait's 16 colours at the given
// fade, then blits the picture at x, y.
void draw_portrait(const Window& w, Frame& frame, std::int32_t x, std::int32_t y, std::uint8_t fade) {
  const extraction::Portrait& portrait = *w.picture;
  const gba::Palette16 palette = gba::fade_palette16_to_rgb(portrait.palette.colors, fade);
  gba::blit_indexed(frame, x, y,
                    gba::ImageView(portrait.picture.pixels, portrait.picture.width, portrait.picture.height), palette,
                    true, 0);
}

// The first lower slot that this style-0 window shares its left column with.
bool joins_left(std::span<const Window> windows, std::size_t index) {
  // The test o.x + o.width == w.x + 1 means the earlier window's last column is this window's
  // first column, for example o at x 0 with width 10 and w at x 9.
  const Window& w = windows[index];
  for (std::size_t j = 0; j < index; ++j) {
    const Window& o = windows[j];
    if (o.in_use() && o.visible && o.frame_style() == 0 && o.y == w.y && o.height == w.height &&
        o.x + o.width == w.x + 1) {
      return true;
    }
  }
  return false;
}

void paint_frame(TilePainter& paint, std::int64_t x, std::int64_t y, std::uint64_t width, std::uint64_t height,
                 std::uint8_t style) {
  // An empty side draws nothing; this check also keeps the minus one below from wrapping.
  if (width == 0 || height == 0) return;
  const FrameTiles t = frame_tiles(style);
  // These are the offsets of the final row and column; capping at kCellLimit matches
  // visible_cells, so a huge size still has a final row, though it is never reached.
  const std::uint64_t last_row = std::min(height, kCellLimit) - 1;
  const std::uint64_t last_column = std::min(width, kCellLimit) - 1;
  const CellSpan rows = visible_cells(y, height, paint.frame().height);
  const CellSpan columns = visible_cells(x, width, paint.frame().width);
  for (std::uint64_t r = rows.begin; r < rows.end; ++r) {
    const bool top = r == 0;
    // In a window one row high, r == 0 is both the top and the last row; the r > 0 test makes it
    // draw only top tiles.
    const bool bottom = r == last_row && r > 0;
    for (std::uint64_t c = columns.begin; c < columns.end; ++c) {
      std::uint32_t tile = 0;
      // The first column takes the left-side tiles even when it is also the last column, so a
      // one-column window has no right edge.
      if (c == 0) {
        tile = top ? t.top_left : bottom ? t.bottom_left : t.left;
      } else if (top) {
        tile = c == last_column ? t.top_right : t.top;
      } else if (bottom) {
        tile = c == last_column ? t.bottom_right : t.bottom;
      } else {
        tile = c == last_column ? t.right : t.inside;
      }
      paint.cell(tile, x + static_cast<std::int64_t>(c), y + static_cast<std::int64_t>(r));
    }
  }
}

// Draws a two-row cursor: corner tiles at the left and right columns of row and row + 1, with
// nothing between them.
void paint_list_cursor(TilePainter& paint, std::int64_t left, std::int64_t right, std::int64_t row) {
  paint.cell(skin_tile::kCursorTopLeft, left, row);
  paint.cell(skin_tile::kCursorTopRight, right, row);
  paint.cell(skin_tile::kCursorBottomLeft, left, row + 1);
  paint.cell(skin_tile::kCursorBottomRight, right, row + 1);
}

void paint_side_arrows(TilePainter& paint, std::int64_t left, std::int64_t right, std::int64_t middle, bool show_left,
                       bool show_right) {
  // The upper arrow tile sits one tile above middle's pixel row and the lower one at that row,
  // drawn flipped; for example, middle = 5 gives pixel rows 32 and 40.
  const auto upper = static_cast<std::int32_t>(std::clamp(middle * 8 - 8, kI32Min, kI32Max));
  const std::int32_t lower = pixels(middle);
  if (show_left) {
    paint.tile(skin_tile::kLeftArrowUpper, pixels(left), upper);
    paint.tile(skin_tile::kLeftArrowLower, pixels(left), lower, true);
  }
  if (show_right) {
    paint.tile(skin_tile::kRightArrowUpper, pixels(right), upper);
    paint.tile(skin_tile::kRightArrowLower, pixels(right), lower, true);
  }
}

// Draws window index over whatever earlier windows left in the frame; the whole list is passed so
// the joint test can see lower slots.
void draw_one(std::span<const Window> windows, std::size_t index, TilePainter& paint, const TextRenderer& renderer,
              std::uint8_t picture_fade) {
  const Window& w = windows[index];
  Frame& frame = paint.frame();
  const std::int64_t x = cells(w.x);
  const std::int64_t y = cells(w.y);
  const std::int64_t width = cells(w.width);
  const std::int64_t height = cells(w.height);
  const std::uint8_t style = w.frame_style();

  // The raw 64-bit sizes go to paint_frame, which caps them itself.
  paint_frame(paint, x, y, w.width, w.height, style);

  // A style-0 window joined to an earlier one gets joint tiles in its left column: the top joint
  // on its first row, the bottom joint on its last, and middle joints between.
  if (style == 0 && height > 0 && joins_left(windows, index)) {
    const CellSpan rows = visible_cells(y, w.height, frame.height);
    for (std::uint64_t r = rows.begin; r < rows.end; ++r) {
      const auto row = static_cast<std::int64_t>(r);
      const std::uint32_t tile = row == 0            ? skin_tile::kJointTop
                                 : row == height - 1 ? skin_tile::kJointBottom
                                                     : skin_tile::kJointMiddle;
      paint.cell(tile, x, y + row);
    }
  }

  // Text starts one cell inside the frame, or two cells in for lists to leave room for the cursor;
  // for example, window x = 2 gives pixel 24, or 32 for a list.
  const std::int64_t text_x = std::clamp(((w.is_list() ? x + 1 : x) * 8) + 8, kI32Min, kI32Max);
  const std::int64_t text_y = std::clamp(y * 8 + 8, kI32Min, kI32Max);

  if (w.picture) {
    // A corner picture sits on the frame's top-left cell; otherwise it starts where the text does.
    if (w.picture_at_corner()) {
      draw_portrait(w, frame, pixels(x), pixels(y), picture_fade);
    } else {
      draw_portrait(w, frame, static_cast<std::int32_t>(text_x), static_cast<std::int32_t>(text_y), picture_fade);
    }
  }

  // A frozen window draws its snapshot in shown rather than the lines still being written.
  const std::vector<std::u32string>& source = w.shown ? *w.shown : w.lines;
  // Draws lines from scroll_top, at most held_lines of them, with both bounds clamped to the line
  // count, so a scroll past the end draws nothing.
  const std::uint64_t first = std::min<std::uint64_t>(source.size(), w.scroll_top);
  const std::uint64_t last = std::min<std::uint64_t>(source.size(), first + w.held_lines());
  for (std::uint64_t k = first; k < last; ++k) {
    // Each text line takes two cells, or 16 pixels; a line starting at or below the frame's bottom
    // ends the loop.
    const std::int64_t line_y = text_y + 16 * static_cast<std::int64_t>(k - first);
    if (line_y >= static_cast<std::int64_t>(frame.height)) break;
    renderer.draw_text(frame, static_cast<std::int32_t>(text_x), static_cast<std::int32_t>(std::min(line_y, kI32Max)),
                       std::u32string_view(source[k]), paint.skin().palette, w.fixed_pitch);
  }

  // The second-to-last column, held at 0 for windows narrower than two cells.
  const std::int64_t right_inner = std::max<std::int64_t>(x + width - 2, 0);
  if (w.more_marker) {
    // The more marker sits in the bottom row, with its own tile for style 1.
    paint.cell(style == 1 ? skin_tile::kMoreMarkerStyle1 : skin_tile::kMoreMarker, right_inner, y + height - 1);
  }

  if (w.in_list_mode()) {
    // The cursor's distance below the first shown line, or 0 when it lies above it; each line is
    // two cells, so the cursor's rows start at y + 2 * that + 1.
    const std::uint64_t below_top = w.cursor > w.scroll_top ? w.cursor - w.scroll_top : 0;
    paint_list_cursor(paint, x + 1, right_inner, y + 2 * cells(below_top) + 1);
  }

  if (w.is_list()) {
    std::uint64_t shown_lines = 0;  // live lines up to the last one that is not blank
    // Scans back from the end for the last non-blank line, so trailing blank lines do not count
    // toward the scroll-down arrow.
    for (std::size_t k = w.lines.size(); k-- > 0;) {
      if (!is_blank_line(w.lines[k])) {
        shown_lines = k + 1;
        break;
      }
    }
    const std::int64_t middle = x + width / 2;
    if (w.scroll_top > 0) paint.cell(skin_tile::kScrollUp, middle, y);
    // room equals held_lines without its floor of one. For example, height 10 gives room 4, and
    // scroll_top 3 with 8 counted lines gives 7 < 8, so the down arrow shows.
    const std::uint64_t room = (w.height > 2 ? w.height - 2 : 0) / 2;
    if (w.scroll_top + room < shown_lines) paint.cell(skin_tile::kScrollDown, middle, y + height - 1);
    // Side arrows go on the outer columns at half the window's height.
    if (w.arrows) paint_side_arrows(paint, x, x + width - 1, y + height / 2, w.arrows->left, w.arrows->right);
  }
}

}  // namespace

// Each public wrapper builds its own TilePainter, so the tile cache lasts only for one call.
void draw_frame(const gba::WindowSkin& skin, Frame& frame, std::int64_t x, std::int64_t y, std::uint64_t width,
                std::uint64_t height, std::uint8_t style) {
  TilePainter paint(skin, frame);
  paint_frame(paint, x, y, width, height, style);
}

void draw_list_cursor(const gba::WindowSkin& skin, Frame& frame, std::int64_t left, std::int64_t right,
                      std::int64_t row) {
  TilePainter paint(skin, frame);
  paint_list_cursor(paint, left, right, row);
}

void draw_side_arrows(const gba::WindowSkin& skin, Frame& frame, std::int64_t left, std::int64_t right,
                      std::int64_t middle, bool show_left, bool show_right) {
  TilePainter paint(skin, frame);
  paint_side_arrows(paint, left, right, middle, show_left, show_right);
}

void draw_window_list(std::span<const Window> windows, Frame& frame, const gba::WindowSkin& skin,
                      const TextRenderer& renderer, std::uint8_t picture_fade) {
  // Lowest stamp first, equal stamps in list order: each pass picks the next window after the one
  // drawn last, so drawing a frame allocates nothing (the list holds a handful of windows).
  TilePainter paint(skin, frame);
  // A strict order on (stamp, index); windows drawn later end up on top.
  const auto before = [&windows](std::size_t a, std::size_t b) {
    return windows[a].stamp < windows[b].stamp || (windows[a].stamp == windows[b].stamp && a < b);
  };
  std::optional<std::size_t> last;
  for (;;) {
    std::optional<std::size_t> next;
    for (std::size_t i = 0; i < windows.size(); ++i) {
      // Skips windows that are not in use, hidden, or not strictly after the last drawn one in
      // this order, so each remaining window is drawn once.
      if (!windows[i].in_use() || !windows[i].visible || (last && !before(*last, i))) continue;
      if (!next || before(i, *next)) next = i;
    }
    if (!next) break;
    draw_one(windows, *next, paint, renderer, picture_fade);
    last = next;
  }
}

void draw_auto_marks(std::span<const Window> windows, Frame& frame, const gba::WindowSkin& skin,
                     const LatinFont& font) {
  // Width of the word AUTO: each glyph found adds its width plus one spacing pixel, s drops the
  // spacing after the last letter, and s stays 0 when no glyphs are found.
  std::int64_t advances = 0;
  for (const char32_t c : {U'A', U'U', U'T', U'O'}) {
    if (const auto g = font.glyph(c)) advances += g->width + 1;
  }
  const std::int64_t s = std::max<std::int64_t>(advances - 1, 0);
  // Palette colour 15 is used for the box edge and the text, and colour 1 for the box's inside.
  const platform::Rgb border = skin.palette.colours[15];
  const platform::Rgb inside = skin.palette.colours[1];
  for (const Window& w : windows) {
    if (!w.in_use() || !w.visible || !w.is_message_window()) continue;
    // The box is s + 6 pixels wide and 12 tall, ends 12 pixels left of the window's right edge and
    // starts 2 pixels above its top. For example, a right edge at pixel 240 with s = 20 gives x0 =
    // 202 and box columns 202 to 227.
    const std::int64_t x0 = (cells(w.x) + cells(w.width)) * 8 - (s + 18);
    const std::int64_t top = cells(w.y) * 8;
    // A box left of the frame is skipped, and so is a window on the top row, whose box would start
    // at pixel row -2.
    if (x0 < 0 || top == 0) continue;
    for (std::int64_t dy = 0; dy < 12; ++dy) {
      const std::int64_t py = top - 2 + dy;
      // The loops stop at the frame's bottom and right edges; the top and left are already known
      // to be non-negative.
      if (py >= static_cast<std::int64_t>(frame.height)) break;
      for (std::int64_t dx = 0; dx < s + 6; ++dx) {
        const std::int64_t px = x0 + dx;
        if (px >= static_cast<std::int64_t>(frame.width)) break;
        const bool edge = dy == 0 || dy == 11 || dx == 0 || dx == s + 5;
        frame.at(static_cast<std::size_t>(px), static_cast<std::size_t>(py)) = edge ? border : inside;
      }
    }
    // The text starts 3 pixels in from the box's top row, and is drawn only when both coordinates
    // fit the font's unsigned type.
    if (x0 + 3 <= std::numeric_limits<std::uint32_t>::max() && top - 2 <= std::numeric_limits<std::uint32_t>::max()) {
      font.draw_text(frame, static_cast<std::uint32_t>(x0 + 3), static_cast<std::uint32_t>(top - 2), "AUTO", border, 1);
    }
  }
}

void Windows::draw(Frame& frame, const gba::WindowSkin& skin, const TextRenderer& renderer) const {
  // Draws the snapshot taken by freeze_all when one exists, and the live windows otherwise.
  const auto& list = kept_ ? *kept_ : windows_;
  draw_window_list(list, frame, skin, renderer, picture_fade_);
  if (auto_text_) draw_auto_marks(list, frame, skin, font_);
}

// Always draws the live windows, without auto marks.
void Windows::draw_live(Frame& frame, const gba::WindowSkin& skin, const TextRenderer& renderer) const {
  draw_window_list(windows_, frame, skin, renderer, picture_fade_);
}

}  // namespace game
