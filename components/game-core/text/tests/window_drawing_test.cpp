/*
 * Checks how windows are drawn into a 240 x 160 frame from 8 x 8 skin tiles: frame styles, the
 * joint column between side-by-side windows, list scrolling with its arrows and cursor, more
 * markers, side arrows, portraits, frozen copies and snapshots, raise order, AUTO marks and
 * clipping. Scene bundles a 64-tile skin, a renderer, a Windows over the fixture ROM and a frame
 * filled with the backdrop. draw_live paints the current windows, while draw paints the snapshot
 * that freeze_all takes. Most checks compare the tile index read back at a cell with the one
 * expected.
 */
#include "game-core/text/window_drawing.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "text-support/support.hpp"
#include "text_fixtures.hpp"

namespace {

using text_test::fixture;
using text_test::rect;

using game::CellRect;
using game::Window;
using game::Windows;
using platform::Frame;
using text_test::FixtureFont;
using text_test::glyph_drawn_at;
using text_test::kBackdrop;
using text_test::skin_of;
using text_test::tile_at_cell;

// Every Scene draws with the Latin font, set in its constructor, which the AUTO test relies on.
struct Scene {
  gba::WindowSkin skin = skin_of(64);
  game::TextRenderer renderer = fixture().renderer();
  Windows windows{fixture().rom, "Hero"};
  Frame frame{240, 160, kBackdrop};

  Scene() { windows.set_font(game::LatinFont()); }
  Frame& draw_live() {
    windows.draw_live(frame, skin, renderer);
    return frame;
  }
  // The skin tile index whose pixels fill the cell, or -1 when the cell matches no tile, as with
  // backdrop left as it was.
  int tile(std::int64_t cx, std::int64_t cy) const { return tile_at_cell(frame, skin, cx, cy); }
};

// True when the 8 x 8 block at the cell shows skin tile n with its rows in reverse order.
bool upside_down_tile_at(const Frame& frame, const gba::WindowSkin& skin, std::uint32_t n, std::size_t cx,
                         std::size_t cy) {
  for (std::size_t i = 0; i < 64; ++i) {
    // The frame row i / 8 is matched against tile row 7 - i / 8, so the tile must appear flipped
    // top to bottom.
    const std::size_t row = 7 - i / 8;
    if (frame.at(cx * 8 + i % 8, cy * 8 + i / 8) != skin.palette.colours[skin.tiles[n * 64 + row * 8 + i % 8]]) {
      return false;
    }
  }
  return true;
}

TEST(WindowDrawing, AWindowThatWasNeverShownDrawsNothing) {
  Scene s;
  // The last argument is the window's flags. Flag 1 marks a message window, which is what the AUTO
  // mark looks for.
  s.windows.open(0, 0, rect(1, 1, 10, 6), 1);
  s.windows.put_text(0, "Hello");
  s.windows.set_auto_text(true);
  // Neither auto text nor put_text makes a window visible: until it is shown, draw_live and draw
  // both leave the backdrop.
  EXPECT_EQ(s.draw_live(), Frame(240, 160, kBackdrop));
  s.windows.draw(s.frame, s.skin, s.renderer);
  EXPECT_EQ(s.frame, Frame(240, 160, kBackdrop));
}

TEST(WindowDrawing, FramesInTheirThreeStyles) {
  struct Case {
    std::uint8_t style;
    std::uint64_t w, h;
    std::vector<std::vector<int>> tiles;  // rows of cells from (1, 1)
  };
  // Read off the cases: style 0 uses corners 10 to 13, top and bottom edges 14 and 15, side edges
  // 16 and 17; style 1 uses 18 to 25; style 2 draws interior tile 1 only. In a one-cell-wide or
  // one-cell-high window the corners take the place of the edges.
  const Case cases[] = {
      {0, 4, 3, {{10, 14, 14, 11}, {16, 1, 1, 17}, {12, 15, 15, 13}}},
      {1, 3, 3, {{18, 22, 19}, {24, 1, 25}, {20, 23, 21}}},
      {2, 3, 2, {{1, 1, 1}, {1, 1, 1}}},
      {0, 1, 3, {{10}, {16}, {12}}},
      {1, 1, 2, {{18}, {20}}},
      {0, 3, 1, {{10, 14, 11}}},
      {0, 2, 2, {{10, 11}, {12, 13}}},
  };
  const gba::WindowSkin skin = skin_of(64);
  for (const auto& c : cases) {
    Frame frame(80, 80, kBackdrop);
    game::draw_frame(skin, frame, 1, 1, c.w, c.h, c.style);
    for (std::size_t r = 0; r < c.tiles.size(); ++r) {
      for (std::size_t k = 0; k < c.tiles[r].size(); ++k) {
        EXPECT_EQ(tile_at_cell(frame, skin, static_cast<std::int64_t>(1 + k), static_cast<std::int64_t>(1 + r)),
                  c.tiles[r][k])
            << "style " << int{c.style} << " " << c.w << "x" << c.h << " cell " << k << "," << r;
      }
    }
    // Nothing is drawn past the window's last column.
    EXPECT_EQ(tile_at_cell(frame, skin, static_cast<std::int64_t>(1 + c.w), 1), -1);
  }
  Frame frame(80, 80, kBackdrop);
  // A width or height of zero draws nothing at all.
  game::draw_frame(skin, frame, 1, 1, 0, 5, 0);
  game::draw_frame(skin, frame, 1, 1, 5, 0, 0);
  EXPECT_EQ(frame, Frame(80, 80, kBackdrop));
  game::draw_frame(skin, frame, -1, -1, 3, 3, 0);  // clipped at the top-left
  // From (-1, -1), cell (0, 0) is the first interior cell, and cell (1, 1) holds the bottom-right
  // corner of the 3 x 3 frame.
  EXPECT_EQ(tile_at_cell(frame, skin, 0, 0), 1);
  EXPECT_EQ(tile_at_cell(frame, skin, 1, 1), 13);
}

TEST(WindowDrawing, TheJointColumnOnlyWhenTheRightWindowIsInTheHigherSlot) {
  struct Case {
    const char* name;
    std::uint8_t left_slot, right_slot;
    std::uint8_t right_height;
    std::vector<int> column;  // column 9, rows 2 to 7
  };
  // The windows share column 9. A later window paints over an earlier one, and joint tiles 32 and
  // 33 appear only when the right window is in the higher slot and has the same height. With a
  // lower slot, the left window's right edge (11, 17, 13) is on top. With a different height, the
  // right window's own frame shows, and row 7 is the left window's corner 13.
  const Case cases[] = {
      {"right window higher", 0, 1, 6, {32, 16, 16, 16, 16, 33}},
      {"right window lower", 1, 0, 6, {11, 17, 17, 17, 17, 13}},
      {"different heights", 0, 1, 5, {10, 16, 16, 16, 12, 13}},
  };
  for (const auto& c : cases) {
    Scene s;
    // Opened in slot order, so the higher slot is also drawn later.
    for (std::uint8_t slot = 0; slot < 2; ++slot) {
      if (slot == c.left_slot) s.windows.open(slot, 0, rect(0, 2, 10, 6), 0);
      if (slot == c.right_slot) s.windows.open(slot, 0, rect(9, 2, 10, c.right_height), 0);
    }
    s.windows.show(false, 0);
    s.draw_live();
    for (std::size_t r = 0; r < c.column.size(); ++r) {
      EXPECT_EQ(s.tile(9, static_cast<std::int64_t>(2 + r)), c.column[r]) << c.name << " row " << r;
    }
  }
}

TEST(WindowDrawing, AScrolledListShowsItsLinesAndArrows) {
  Scene s;
  s.windows.open(0, 0x01, rect(0, 0, 12, 8), 0);  // a list: 3 lines held, text from x 16
  for (char32_t d = 0; d < 10; ++d) {
    // A new line comes before each digit after the first, so ten lines are held in all.
    if (d > 0) s.windows.line_break(0);
    // The glyph codes start at 0x824F in the fixture font and go up by one per digit, matching the
    // characters from U+FF10.
    s.windows.put_char(0, U'\uFF10' + d);
  }
  // Opening leaves the window frozen, and unfreeze is what makes draw_live show its current lines.
  s.windows.unfreeze(0);
  const auto digit = [](std::uint16_t d) { return fixture().glyph(static_cast<std::uint16_t>(0x824F + d)); };

  s.draw_live();
  EXPECT_TRUE(glyph_drawn_at(s.frame, digit(0), s.skin.palette, 16, 8));
  EXPECT_TRUE(glyph_drawn_at(s.frame, digit(2), s.skin.palette, 16, 40));
  EXPECT_FALSE(glyph_drawn_at(s.frame, digit(3), s.skin.palette, 16, 56));
  // The arrows sit at column x + w / 2 = 6: a down arrow on the bottom row while lines lie below,
  // an up arrow on the top row once it is scrolled.
  EXPECT_EQ(s.tile(6, 7), 52);  // down arrow at the middle column
  EXPECT_EQ(s.tile(6, 0), 14);  // no up arrow

  s.windows.slot(0)->scroll_top = 7;
  s.frame.fill(kBackdrop);
  s.draw_live();
  EXPECT_TRUE(glyph_drawn_at(s.frame, digit(7), s.skin.palette, 16, 8));
  EXPECT_TRUE(glyph_drawn_at(s.frame, digit(9), s.skin.palette, 16, 40));
  EXPECT_EQ(s.tile(6, 0), 50);
  EXPECT_EQ(s.tile(6, 7), 15);

  // Trailing blank lines do not ask for a down arrow.
  s.windows.slot(0)->scroll_top = 0;
  s.windows.slot(0)->lines.resize(3);
  s.windows.slot(0)->lines.insert(s.windows.slot(0)->lines.end(), {U"", U"\u3000 "});
  s.frame.fill(kBackdrop);
  s.draw_live();
  EXPECT_EQ(s.tile(6, 7), 15);
}

TEST(WindowDrawing, ListCursorAndSkinsTooSmallForIt) {
  struct Case {
    std::size_t tiles;
    std::array<int, 4> drawn;  // 59, 61, 60, 62 at their places, else the interior (1)
  };
  // The cursor tiles 59 to 62 are drawn only when the skin holds them: 63 tiles still reach index
  // 62, 61 tiles drop 61 and 62, and 59 tiles drop all four, leaving the interior.
  const Case cases[] = {
      {64, {59, 61, 60, 62}}, {63, {59, 61, 60, 62}}, {61, {59, 1, 60, 1}}, {60, {59, 1, 1, 1}}, {59, {1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    Scene s;
    s.skin = skin_of(c.tiles);
    s.windows.open(0, 0x01, rect(2, 1, 12, 10), 0);  // holds 4 lines
    for (int i = 0; i < 6; ++i) s.windows.line_break(0);
    s.windows.set_cursor(0, 1, 6);  // scroll_top 3
    s.windows.set_cursor(0, 1, 4);  // stays in view
    ASSERT_EQ(s.windows.slot(0)->scroll_top, 3u);
    s.windows.unfreeze(0);
    s.draw_live();
    // Row y + 2 x (4 - 3) + 1 = 4; columns x + 1 and x + w - 2.
    EXPECT_EQ(s.tile(3, 4), c.drawn[0]) << c.tiles;
    EXPECT_EQ(s.tile(12, 4), c.drawn[1]) << c.tiles;
    EXPECT_EQ(s.tile(3, 5), c.drawn[2]) << c.tiles;
    EXPECT_EQ(s.tile(12, 5), c.drawn[3]) << c.tiles;
    // Column x + w / 2 = 8 carries the up arrow because scroll_top is 3.
    EXPECT_EQ(s.tile(8, 1), 50) << c.tiles;  // scrolled: up arrow
  }
}

TEST(WindowDrawing, MoreMarkerAndSideArrows) {
  struct Case {
    std::uint8_t kind;
    int marker;
  };
  // The marker sits at column x + w - 2 and row y + h - 1, cell (10, 8). Kind 0x20 uses tile 29,
  // and kinds 0x00 and 0x40 use 28.
  for (const Case c : {Case{0x00, 28}, Case{0x20, 29}, Case{0x40, 28}}) {
    Scene s;
    s.windows.open(0, c.kind, rect(2, 3, 10, 6), 0);
    s.windows.set_more_marker(0, true);
    s.windows.show(true, 0);
    s.draw_live();
    EXPECT_EQ(s.tile(10, 8), c.marker) << int{c.kind};
  }

  Scene s;
  s.windows.open(0, 0x01, rect(1, 0, 12, 8), 0);
  s.windows.slot(0)->arrows = game::SideArrows{true, true};
  s.windows.unfreeze(0);
  s.draw_live();
  // Middle row y + h / 2 = 4: the upper halves on row 3, the lower halves turned on row 4.
  EXPECT_EQ(s.tile(1, 3), 54);
  EXPECT_TRUE(upside_down_tile_at(s.frame, s.skin, 55, 1, 4));
  EXPECT_EQ(s.tile(12, 3), 56);
  EXPECT_TRUE(upside_down_tile_at(s.frame, s.skin, 57, 12, 4));

  // With only the right arrow set, the left column shows its plain edge 16 again.
  s.windows.slot(0)->arrows = game::SideArrows{false, true};
  s.frame.fill(kBackdrop);
  s.draw_live();
  EXPECT_EQ(s.tile(1, 3), 16);
  EXPECT_EQ(s.tile(12, 3), 56);
}

TEST(WindowDrawing, PortraitsInsideOrAtTheCornerThroughTheFade) {
  struct Case {
    std::uint8_t kind;
    std::uint8_t fade;
    std::size_t x, y;  // where the picture's top-left pixel lands
  };
  // A 48 x 48 portrait starts one cell inside the window, at (32, 24), except for kind 0x04, where
  // it starts at the window's own corner (24, 16). Every fade level, including 0 and 9, is drawn
  // through the faded palette.
  for (const Case c : {Case{0x00, 16, 32, 24}, Case{0x04, 16, 24, 16}, Case{0x00, 0, 32, 24}, Case{0x00, 9, 32, 24}}) {
    Scene s;
    s.windows.open(0, c.kind, rect(3, 2, 10, 10), 0);
    s.windows.show_picture(0, 86, 8);
    s.windows.show(true, 0);
    s.windows.set_picture_fade(c.fade);
    s.draw_live();
    const auto& portrait = *s.windows.slot(0)->picture;
    const gba::Palette16 palette = gba::fade_palette16_to_rgb(portrait.palette.colors, c.fade);
    // Pixels 0, 49 and the last one check both corners and a second-row pixel.
    for (const std::size_t i : {std::size_t{0}, std::size_t{49}, std::size_t{48 * 48 - 1}}) {
      EXPECT_EQ(s.frame.at(c.x + i % 48, c.y + i / 48), palette.colours[portrait.picture.pixels[i]])
          << int{c.kind} << " fade " << int{c.fade} << " pixel " << i;
    }
  }
}

TEST(WindowDrawing, FrozenCopiesSnapshotsAndRaiseOrder) {
  Scene s;
  s.windows.open(0, 0, rect(0, 0, 10, 6), 0);
  s.windows.put_char(0, U'\u3042');
  s.windows.freeze(0);
  s.windows.clear(0);
  s.windows.unfreeze(0);
  // A freeze after unfreeze takes a new copy of the now empty page. draw_live draws the frozen
  // copy, so the character put after it does not appear.
  s.windows.freeze(0);
  s.windows.put_char(0, U'\u3044');  // live only: the frozen page stays empty
  s.draw_live();
  EXPECT_FALSE(glyph_drawn_at(s.frame, fixture().glyph(0x82A2), s.skin.palette, 8, 8));

  s.windows.unfreeze(0);
  s.windows.freeze_all();
  // Snapshots come from freeze_all, so closing the window afterwards changes only the live state.
  s.windows.close(true, 0);
  s.frame.fill(kBackdrop);
  s.windows.draw(s.frame, s.skin, s.renderer);  // the snapshot still has the window
  EXPECT_TRUE(glyph_drawn_at(s.frame, fixture().glyph(0x82A2), s.skin.palette, 8, 8));
  s.frame.fill(kBackdrop);
  s.draw_live();
  EXPECT_EQ(s.frame, Frame(240, 160, kBackdrop));

  // Two overlapping windows: the later raise is on top, whatever the slots.
  Scene o;
  o.windows.open(5, 0x20, rect(0, 0, 6, 6), 0);
  o.windows.open(2, 0x00, rect(3, 3, 6, 6), 0);
  // The last window shown is on top: window 2's corner 10 covers window 5 at (3, 3).
  o.windows.show(true, 5);
  o.windows.show(true, 2);
  o.draw_live();
  EXPECT_EQ(o.tile(3, 3), 10);
  // Freezing window 5 puts it above window 2 in live drawing, so its interior now shows at that
  // cell.
  o.windows.freeze(5);
  o.frame.fill(kBackdrop);
  o.draw_live();
  EXPECT_EQ(o.tile(3, 3), 1);  // window 5's interior
}

TEST(WindowDrawing, TheAutoMarkOnMessageWindowsBelowTheTopRow) {
  Scene s;
  s.windows.set_auto_text(true);
  // With auto text on, a mark is drawn only on a window that has flag 1 and a y above 0: window 0
  // is at y 0 and window 2 lacks the flag.
  s.windows.open(0, 0, rect(0, 0, 20, 6), 1);  // at y 0: no mark
  s.windows.open(1, 0, rect(2, 8, 20, 6), 1);
  s.windows.open(2, 0, rect(2, 15, 20, 5), 0);  // not a message window
  s.windows.show(false, 0);
  s.windows.draw(s.frame, s.skin, s.renderer);
  const auto& font = s.windows.font();
  std::int64_t a = 0;
  for (const char32_t c : std::u32string_view(U"AUTO")) a += font.glyph(c)->width + 1;
  // The box is the text's width (a - 1, with the last glyph's spacing dropped) plus 6 pixels. It
  // ends a - 1 + 18 - (a - 1 + 6) = 12 pixels before the window's right edge at pixel 176, and
  // starts 2 pixels above the window's top at pixel 64.
  const std::size_t width = static_cast<std::size_t>(a - 1 + 6);
  const std::size_t x0 = (2 + 20) * 8 - static_cast<std::size_t>(a - 1 + 18);
  const std::size_t top = 8 * 8 - 2;
  const auto border = s.skin.palette.colours[15];
  const auto inside = s.skin.palette.colours[1];
  EXPECT_EQ(s.frame.at(x0, top), border);
  EXPECT_EQ(s.frame.at(x0 + width - 1, top + 11), border);
  EXPECT_EQ(s.frame.at(x0 + 1, top + 1), inside);
  // The pixel just right of the box is not border colour, so the box is exactly width pixels wide.
  EXPECT_NE(s.frame.at(x0 + width, top + 5), border);
  // "AUTO" itself: A's apex at column 2 of its glyph, row 2.
  EXPECT_EQ(s.frame.at(x0 + 3 + 2, top + 2), border);
  EXPECT_EQ(s.tile(17, 0), 14);   // the window at y 0 keeps its top edge
  EXPECT_EQ(s.tile(20, 15), 14);  // and so does the window that is no message window

  // Without set_auto_text the same message window gets no mark.
  Scene off;
  off.windows.open(1, 0, rect(2, 8, 20, 6), 1);
  off.windows.show(true, 1);
  off.windows.draw(off.frame, off.skin, off.renderer);
  EXPECT_NE(off.frame.at(x0, top), border);
}

TEST(WindowDrawing, HugeCellsStayOutside) {
  const gba::WindowSkin skin = skin_of(64);
  const auto renderer = fixture().renderer();
  std::array<Window, 3> windows{};
  for (Window& w : windows) {
    w.mode = game::WindowMode::List;
    w.visible = true;
    w.kind = 0x01;
    w.flags = 1;
    w.more_marker = true;
    w.arrows = game::SideArrows{true, true};
    w.lines = {U"\u3042", U"A"};
    w.scroll_top = 1;
    // A maximum cursor, scroll and all markers are set so that every drawing path meets the huge
    // values.
    w.cursor = std::numeric_limits<std::uint64_t>::max();
  }
  // Each window sits beyond any pixel the frame has, whether at a maximum x, at a y near half the
  // maximum with a maximum width, or at 2^60 with a 2^62 size. Position and size added together
  // would overflow, yet nothing may wrap back onto the screen.
  windows[0].x = std::numeric_limits<std::uint64_t>::max();
  windows[0].width = 4;
  windows[0].height = 4;
  windows[1].y = std::numeric_limits<std::uint64_t>::max() / 2;
  windows[1].width = std::numeric_limits<std::uint64_t>::max();
  windows[1].height = 3;
  windows[2].x = 1ull << 60;
  windows[2].y = 1ull << 60;
  windows[2].width = 1ull << 62;
  windows[2].height = 1ull << 62;
  Frame frame(240, 160, kBackdrop);
  // 16 is passed through to draw_window_list as it stands.
  game::draw_window_list(windows, frame, skin, renderer, 16);
  game::draw_auto_marks(windows, frame, skin, game::LatinFont());
  // Neither the windows nor their AUTO marks touch the frame.
  EXPECT_EQ(frame, Frame(240, 160, kBackdrop));
}

}  // namespace
