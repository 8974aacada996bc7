/*
 * Exercises the name entry screen: its built-in or hook-supplied alphabet pages, the layout of the
 * windows it opens, cursor movement and typing, page turning, the confirmation question, name
 * encoding, drawing, and failure on a ROM lacking its graphics. Each test builds an entry through
 * the fixture's make(), which creates it from the fixture ROM and then opens its windows in the
 * shared Windows object. Input goes through step(), one call per frame; tap() pairs a press with a
 * release so every tap counts as a fresh press. Window contents are then read back through the
 * slots the entry opened.
 */
#include "game-core/game/name_entry.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "extraction/rom_font.hpp"
#include "extraction/screen_graphics.hpp"
#include "formats/progress.hpp"
#include "game-core/text/latin_font.hpp"
#include "game-core/text/text_renderer.hpp"
#include "game-core/text/window_drawing.hpp"
#include "game-core/text/windows.hpp"
#include "gba-runtime/ppu/background.hpp"
#include "gba-runtime/ppu/color256.hpp"
#include "romkit/fixture.hpp"
#include "romkit/pictures.hpp"

namespace {

using game::AlphabetPage;
using game::NameEntry;
using game::Windows;
using platform::ButtonSet;
namespace pb = platform::buttons;
namespace nw = game::name_window;

// Wraps one button in a set, the form step() takes for the buttons held this frame.
ButtonSet held(platform::Button b) {
  ButtonSet set;
  set.insert(b);
  return set;
}

// Answers the pages and the help line.
class PagesHook : public game::GameHook {
 public:
  PagesHook(std::vector<AlphabetPage> pages, std::optional<std::string> help)
      : pages_(std::move(pages)), help_(std::move(help)) {}
  std::string_view name() const override { return "translation"; }
  // Returns the stored vector even when it is empty, so an installed hook with no pages still
  // overrides the built-in pages.
  std::optional<std::vector<AlphabetPage>> alphabet_pages() const override { return pages_; }
  std::optional<std::string> name_entry_help() const override { return help_; }

 private:
  std::vector<AlphabetPage> pages_;
  std::optional<std::string> help_;
};

// Two small pages: the first has a blank cell and a short second row.
const std::vector<AlphabetPage> kHookPages{
    {"\u3042\u3044\u3046\u3048\u304A\u304B", {U"\u30A2\u30A4\u3000\u30A6", U"\u30A8"}},
    {"\u30AB", {U"\u30AD\u30AF"}},
};

// Holds one fixture ROM and one Windows for each test; entries made by make() open their windows
// into that same Windows object.
class NameEntryTest : public ::testing::Test {
 protected:
  // The Latin font is set before any entry opens, so window text is measured with it.
  NameEntryTest() { windows.set_font(game::LatinFont()); }

  // The hook must be installed before create() so that create() picks up the hook's pages and its
  // help line "help"; open() then lays out and fills the windows.
  NameEntry make(std::string_view hero = "", std::optional<std::vector<AlphabetPage>> hook_pages = std::nullopt) {
    if (hook_pages) game::install_hook(windows.hooks(), std::make_unique<PagesHook>(std::move(*hook_pages), "help"));
    NameEntry entry = NameEntry::create(rom, hero, {}).value();
    entry.open(windows);
    return entry;
  }
  // A press and a release: keys act only when newly pressed.
  bool tap(NameEntry& entry, platform::Button b) {
    // The second step holds nothing, so the next tap's key is seen as newly pressed; the result is
    // true if either step reported the entry finished.
    const bool finished = entry.step(rom, held(b), windows).value();
    return entry.step(rom, {}, windows).value() || finished;
  }
  std::u32string line(std::uint8_t window, std::size_t n) const {
    const game::Window* w = windows.slot(window);
    return w != nullptr && n < w->lines.size() ? w->lines[n] : U"<none>";
  }
  // An unopened slot gives a default rectangle; otherwise the window's cell geometry is narrowed
  // to bytes for comparison.
  game::CellRect rect(std::uint8_t n) const {
    const game::Window* w = windows.slot(n);
    if (w == nullptr) return {};
    return {static_cast<std::uint8_t>(w->x), static_cast<std::uint8_t>(w->y), static_cast<std::uint8_t>(w->width),
            static_cast<std::uint8_t>(w->height)};
  }

  // Declared before windows, so the ROM exists when the Windows member is built from it.
  std::vector<std::uint8_t> rom = romkit::make_fixture_rom();
  Windows windows{rom, "hero"};
};

TEST_F(NameEntryTest, BuiltInPagesComeFromTheCharacterTable) {
  // Nine hiragana are given so the cut to eight can be checked below.
  NameEntry entry = make("\u3042\u3044\u3046\u3048\u304A\u304B\u304D\u304F\u3051");
  const romkit::PicturesFixture f = romkit::pictures_fixture();
  ASSERT_EQ(entry.pages().size(), 5u);
  for (std::size_t p = 0; p < 5; ++p) {
    EXPECT_EQ(entry.pages()[p].label, game::kDefaultPageLabels[p]);
    ASSERT_EQ(entry.pages()[p].rows.size(), 5u);
    for (std::size_t r = 0; r < 5; ++r) {
      for (std::size_t c = 0; c < 13; ++c) {
        // Cells are taken in order from the fixture's table: page 1, row 2, column 3 is index (5 x
        // 1 + 2) x 13 + 3 = 94.
        EXPECT_EQ(entry.pages()[p].rows[r][c], f.kana_characters[(5 * p + r) * 13 + c]) << p << " " << r << " " << c;
      }
    }
  }
  EXPECT_EQ(entry.help_line(), game::kDefaultHelpLine);
  // A longer hero name is cut to its first eight characters.
  EXPECT_EQ(entry.name(), U"\u3042\u3044\u3046\u3048\u304A\u304B\u304D\u304F");
  EXPECT_EQ(windows.hero_name(), "\u3042\u3044\u3046\u3048\u304A\u304B\u304D\u304F");

  // The picture fills the map's top-left 16 x 16 tiles; the palette holds its colours from 64 on.
  const auto& map = entry.picture_map();
  // The map is 32 x 32 entries; entry (row 3, column 5) holding 53 = 3 x 16 + 5 shows picture
  // tiles numbered row by row across 16 columns, up to 255 at (15, 15), with zero beyond column 15
  // and row 15.
  ASSERT_EQ(map.entries.size(), 32u * 32u);
  EXPECT_EQ(map.entries[0], 0);
  EXPECT_EQ(map.entries[3 * 32 + 5], 53);
  EXPECT_EQ(map.entries[15 * 32 + 15], 255);
  EXPECT_EQ(map.entries[15 * 32 + 16], 0);
  EXPECT_EQ(map.entries[16 * 32 + 0], 0);
  // The entry's palette index 64 + i must equal widened colour i, while index 63 stays black.
  const gba::Palette widened = gba::palette_from_bgr555(f.name_entry_colours);
  ASSERT_EQ(entry.palette().size(), 256u);
  EXPECT_EQ(entry.palette()[63], (platform::Rgb{0, 0, 0}));
  EXPECT_EQ(entry.palette()[64], widened[0]);
  EXPECT_EQ(entry.palette()[127], widened[63]);
}

// The rectangles are consistent with a 30-cell width: the label window ends at cell 30 (x = 30 - 6
// = 24), and the name window fills from cell 8 up to it (24 - 8 = 16 cells).
TEST_F(NameEntryTest, OpensItsWindowsAndWritesGridAndName) {
  NameEntry entry = make("\u30A2");
  // The built-in labels are four Japanese characters, 32 pixels: the label window is 6 cells.
  const struct {
    std::uint8_t n;
    game::CellRect rect;
    std::uint8_t kind;
    bool fixed;
  } windows_opened[] = {
      {nw::kPicture, {0, 0, 8, 8}, 16, false}, {nw::kHelp, {8, 0, 22, 4}, 64, false},
      {nw::kLabel, {24, 4, 6, 4}, 32, false},  {nw::kName, {8, 4, 16, 4}, 32, true},
      {nw::kGrid, {0, 8, 30, 12}, 33, true},
  };
  for (const auto& w : windows_opened) {
    const game::Window* slot = windows.slot(w.n);
    ASSERT_NE(slot, nullptr) << int{w.n};
    EXPECT_EQ(rect(w.n), w.rect) << int{w.n};
    EXPECT_EQ(slot->kind, w.kind) << int{w.n};
    EXPECT_EQ(slot->fixed_pitch, w.fixed) << int{w.n};
    EXPECT_TRUE(slot->visible) << int{w.n};
    EXPECT_EQ(slot->mode, game::WindowMode::Text) << int{w.n};
  }
  // Slots 2, 3 and 7 stay unopened.
  for (const std::uint8_t n : {std::uint8_t{2}, std::uint8_t{3}, std::uint8_t{7}})
    EXPECT_EQ(windows.slot(n), nullptr) << int{n};
  // The page mark sits at 216 - 8 x label cells: 216 - 48 with six cells.
  EXPECT_EQ(entry.page_mark(), (game::MarkPosition{216 - 48, 40}));
  EXPECT_EQ(entry.label_mark(), (game::MarkPosition{72, 40}));

  // The default help line is compared after decoding its UTF-8 bytes, since window lines hold code
  // points.
  EXPECT_EQ(line(nw::kHelp, 0),
            base::utf8_decode_lossy(std::span(reinterpret_cast<const std::uint8_t*>(game::kDefaultHelpLine.data()),
                                              game::kDefaultHelpLine.size())));
  EXPECT_EQ(line(nw::kLabel, 0), U"\u30AB\u30BF\u30AB\u30CA");
  // Three full-width spaces precede the name in its window.
  EXPECT_EQ(line(nw::kName, 0), U"\u3000\u3000\u3000\u30A2");
  // Cells lie 16 pixels apart: one blank between two characters.
  const std::u32string& first = entry.pages()[0].rows[0];
  // Builds a row as its characters separated by U+3000: 13 characters give 25 code points.
  std::u32string expected;
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (i > 0) expected += U'\u3000';
    expected += first[i];
  }
  EXPECT_EQ(line(nw::kGrid, 0), expected);
  // One grid line for each of the page's five rows.
  EXPECT_EQ(windows.slot(nw::kGrid)->lines.size(), 5u);
}

TEST_F(NameEntryTest, LabelWindowWidthFollowsTheWidestLabel) {
  const struct {
    std::uint64_t pixels;
    bool pages;
    std::uint8_t cells;
  } cases[] = {{0, true, 6},  {32, true, 6}, {33, true, 7}, {40, true, 7},  {41, true, 8},
               {50, true, 9}, {56, true, 9}, {57, true, 9}, {400, true, 9}, {50, false, 6}};
  // The cases fit ceil(pixels / 8) + 2 cells, at least 6 and at most 9: 33 pixels give 5 + 2 = 7,
  // 50 give 7 + 2 = 9, 400 stay at 9; with no pages the width is 6 whatever the pixel count.
  for (const auto& c : cases) {
    EXPECT_EQ(game::label_window_cells(c.pixels, c.pages), c.cells) << c.pixels << " " << c.pages;
  }

  // Six Japanese characters are 48 pixels: 6 + 2 = 8 cells, the label window at x = 22 and the name
  // window 14 cells wide; the page mark moves to 216 - 64.
  NameEntry entry = make("", kHookPages);
  EXPECT_EQ(entry.label_cells(), 8);
  EXPECT_EQ(rect(nw::kLabel), (game::CellRect{22, 4, 8, 4}));
  EXPECT_EQ(rect(nw::kName), (game::CellRect{8, 4, 14, 4}));
  EXPECT_EQ(entry.page_mark(), (game::MarkPosition{152, 40}));
  EXPECT_EQ(entry.pages(), kHookPages);
  EXPECT_EQ(entry.help_line(), "help");
  EXPECT_EQ(line(nw::kHelp, 0), U"help");
}

// The grid is 13 columns by 5 rows and wraps on both axes; each case starts from a fresh entry at
// (0, 0).
TEST_F(NameEntryTest, CursorWrapsAroundTheGrid) {
  const struct {
    std::size_t rights;
    std::size_t downs;
    platform::Button key;
    std::size_t column;
    std::size_t row;
  } cases[] = {
      {0, 0, pb::left, 12, 0}, {12, 0, pb::right, 0, 0}, {0, 0, pb::up, 0, 4},
      {0, 4, pb::down, 0, 0},  {5, 2, pb::right, 6, 2},  {5, 2, pb::up, 5, 1},
  };
  // Rights are tapped before downs, so a case names the cell (rights, downs) the last key starts
  // from.
  for (const auto& c : cases) {
    NameEntry entry = make();
    for (std::size_t i = 0; i < c.rights; ++i) tap(entry, pb::right);
    for (std::size_t i = 0; i < c.downs; ++i) tap(entry, pb::down);
    tap(entry, c.key);
    EXPECT_EQ(entry.column(), c.column) << c.rights << " " << c.downs;
    EXPECT_EQ(entry.row(), c.row) << c.rights << " " << c.downs;
  }

  // Held keys do not repeat; of several new presses only the first of Left, Right, Up, Down moves.
  const struct {
    platform::Button first;
    platform::Button second;
    std::size_t column;
    std::size_t row;
  } pairs[] = {{pb::right, pb::down, 1, 0},
               {pb::left, pb::right, 12, 0},
               {pb::up, pb::down, 0, 4},
               {pb::down, pb::left, 12, 0},
               {pb::up, pb::right, 1, 0}};
  for (const auto& p : pairs) {
    NameEntry entry = make();
    ButtonSet both = held(p.first);
    both.insert(p.second);
    ASSERT_FALSE(entry.step(rom, both, windows).value());
    // The second step holds the same keys, which are no longer new, so the position after one move
    // must stand.
    ASSERT_FALSE(entry.step(rom, both, windows).value());
    EXPECT_EQ(entry.column(), p.column) << int{p.first.value} << " " << int{p.second.value};
    EXPECT_EQ(entry.row(), p.row) << int{p.first.value} << " " << int{p.second.value};
  }
}

// Uses the hook pages: page 0 has row 0 of four cells with a blank at column 2, and row 1 holding
// only one character.
TEST_F(NameEntryTest, TypingRefusesBlanksMissingCellsAndANinthCharacter) {
  {
    // A pressed with a move takes the character the cursor moves onto.
    NameEntry entry = make("", kHookPages);
    ButtonSet both = held(pb::a);
    both.insert(pb::down);
    // The cursor moves to row 1 before A is handled, so the row's only character is typed.
    ASSERT_FALSE(entry.step(rom, both, windows).value());
    EXPECT_EQ(entry.name(), U"\u30A8");
  }
  NameEntry entry = make("", kHookPages);
  tap(entry, pb::a);  // アイ　ウ: column 0
  tap(entry, pb::right);
  tap(entry, pb::right);
  tap(entry, pb::a);  // the blank cell
  EXPECT_EQ(entry.name(), U"\u30A2");
  tap(entry, pb::right);
  tap(entry, pb::right);
  tap(entry, pb::a);  // column 4 is past the row's end
  EXPECT_EQ(entry.name(), U"\u30A2");
  // The cursor can still go to row 2 although this page has only two rows; A there adds nothing.
  tap(entry, pb::down);
  tap(entry, pb::down);
  tap(entry, pb::a);  // row 2 does not exist on the page
  EXPECT_EQ(entry.name(), U"\u30A2");

  while (entry.column() != 0) tap(entry, pb::left);
  tap(entry, pb::up);  // row 1: エ
  // Nine presses add only seven, since the name already holds one character and stops at eight.
  for (int i = 0; i < 9; ++i) tap(entry, pb::a);
  EXPECT_EQ(entry.name(), U"\u30A2\u30A8\u30A8\u30A8\u30A8\u30A8\u30A8\u30A8");
  EXPECT_EQ(line(nw::kName, 0), U"\u3000\u3000\u3000" + entry.name());
  EXPECT_EQ(windows.hero_name(), entry.name_text());

  tap(entry, pb::b);
  EXPECT_EQ(entry.name(), U"\u30A2\u30A8\u30A8\u30A8\u30A8\u30A8\u30A8");
  // Nine deletions on seven characters empty the name; the extra ones change nothing.
  for (int i = 0; i < 9; ++i) tap(entry, pb::b);
  EXPECT_EQ(entry.name(), U"");
  EXPECT_EQ(line(nw::kName, 0), U"\u3000\u3000\u3000");
  // Start with an empty name does nothing.
  tap(entry, pb::start);
  EXPECT_FALSE(entry.confirming());
}

// Each turn first moves the cursor off (0, 0), so the check that Select homes it is not trivially
// true; the fifth turn wraps from page 4 back to page 0.
TEST_F(NameEntryTest, SelectTurnsThePageAndHomesTheCursor) {
  NameEntry entry = make();
  const struct {
    std::size_t page;
    std::u32string label;
  } turns[] = {{1, U"\u3072\u3089\u304C\u306A"},
               {2, U"\u82F1\u6570\u6587\u5B57"},
               {3, U"\u7279\u6B8A\u6587\u5B57"},
               {4, U"\u8A18\u53F7\u6587\u5B57"},
               {0, U"\u30AB\u30BF\u30AB\u30CA"}};
  for (const auto& t : turns) {
    tap(entry, pb::right);
    tap(entry, pb::down);
    tap(entry, pb::select);
    EXPECT_EQ(entry.page(), t.page);
    EXPECT_EQ(entry.column(), 0u);
    EXPECT_EQ(entry.row(), 0u);
    EXPECT_EQ(line(nw::kLabel, 0), t.label);
    EXPECT_EQ(windows.slot(nw::kLabel)->lines.size(), 1u);
    // The grid's first three code points are the first two cells of row 0 with a blank between
    // them.
    const std::u32string grid_start{entry.pages()[t.page].rows[0][0], U'\u3000', entry.pages()[t.page].rows[0][1]};
    EXPECT_EQ(line(nw::kGrid, 0).substr(0, 3), grid_start);
  }
}

TEST_F(NameEntryTest, ConfirmationAnswersEndOrResumeTheEntry) {
  // Yes (A on the first row), no (A on the second) and a cancel with B, which must not also take a
  // character off the name when the entry resumes.
  const struct {
    const char* answer;
    bool move_down;
    platform::Button key;
    bool yes;
  } answers[] = {{"yes", false, pb::a, true}, {"no", true, pb::a, false}, {"cancel", false, pb::b, false}};
  // Every answer starts from a fresh two-character name and one Start press.
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.answer);
    NameEntry entry = make("\u30A2\u30A4");
    tap(entry, pb::start);
    ASSERT_TRUE(entry.confirming());
    // Keys no longer move the cursor while the question runs.
    bool finished = false;
    // Plain steps run the question's script until it waits on a choice, bounded at 200 so a script
    // that never asks fails the assert instead of looping.
    for (int i = 0; i < 200 && entry.script().wait() != game::ScriptWait::Choice; ++i) {
      finished = entry.step(rom, {}, windows).value();
    }
    ASSERT_EQ(entry.script().wait(), game::ScriptWait::Choice);
    ASSERT_NE(windows.slot(nw::kQuestion), nullptr);
    ASSERT_NE(windows.slot(nw::kAnswers), nullptr);
    // Down here moves the choice to the second answer; the grid cursor must stay at (0, 0).
    if (answer.move_down) tap(entry, pb::down);
    EXPECT_EQ(entry.column(), 0u);
    EXPECT_EQ(entry.row(), 0u);
    // The answer's key is held down through the end of the question and two steps more: it was
    // pressed for the question, not for the grid.
    for (int i = 0; i < 20 && !finished && entry.confirming(); ++i) {
      finished = entry.step(rom, held(answer.key), windows).value();
    }
    // After the question closes the answer key is still held, so it is not a new press: the entry
    // must not finish, and B must not delete from the name.
    for (int i = 0; i < 2 && !finished; ++i) ASSERT_FALSE(entry.step(rom, held(answer.key), windows).value());
    EXPECT_EQ(finished, answer.yes);
    EXPECT_EQ(entry.confirming(), answer.yes);
    EXPECT_EQ(entry.name(), U"\u30A2\u30A4");
    if (!answer.yes) {
      EXPECT_EQ(windows.slot(nw::kQuestion), nullptr);
      EXPECT_EQ(windows.slot(nw::kAnswers), nullptr);
      // After a no or a cancel the grid takes input again: Right moves to column 1.
      tap(entry, pb::right);
      EXPECT_EQ(entry.column(), 1u);
    }
  }
}

// An empty page list from the hook leaves the entry with no pages rather than the built-in ones.
TEST_F(NameEntryTest, HookWithoutPagesLeavesAnEmptyGrid) {
  NameEntry entry = make("\u30A2", std::vector<AlphabetPage>{});
  EXPECT_TRUE(entry.pages().empty());
  // With no pages the label window uses the six-cell width of label_window_cells with pages false.
  EXPECT_EQ(entry.label_cells(), 6);
  EXPECT_EQ(rect(nw::kLabel), (game::CellRect{24, 4, 6, 4}));
  EXPECT_TRUE(windows.slot(nw::kGrid)->lines.empty() || line(nw::kGrid, 0).empty());
  tap(entry, pb::right);
  // Select with no pages stays on page 0, and A adds nothing to the name.
  tap(entry, pb::select);
  EXPECT_EQ(entry.page(), 0u);
  EXPECT_EQ(entry.column(), 0u);
  tap(entry, pb::a);
  EXPECT_EQ(entry.name(), U"\u30A2");
}

TEST_F(NameEntryTest, TheStateKeepsEightUnitsTheNameKeepsEveryCharacter) {
  // One page whose row holds a two-byte, a four-byte and a three-byte UTF-8 character, then an
  // ASCII letter; A then Right types them in column order.
  const std::vector<AlphabetPage> pages{{"x", {U"\u00E9\U0001F600\u30A2Q"}}};
  NameEntry entry = make("", pages);
  for (int i = 0; i < 4; ++i) {
    tap(entry, pb::a);
    tap(entry, pb::right);
  }
  EXPECT_EQ(entry.name(), U"\u00E9\U0001F600\u30A2Q");
  EXPECT_EQ(windows.hero_name(), "\u00E9\U0001F600\u30A2Q");
  const formats::EncodedName units = entry.encoded_name();
  EXPECT_FALSE(units.exact);
  // é and the face have no Shift_JIS code: each becomes the full-width question mark 0x8148.
  const formats::NameUnits expected{0x8148, 0x8148, 0x8341, 0x8270, 0, 0, 0, 0};
  EXPECT_EQ(units.units, expected);
}

TEST_F(NameEntryTest, DrawsThePictureUnderTheWindowsAndTheMarksOverThem) {
  const auto font = extraction::read_rom_font(rom).value();
  const game::TextRenderer renderer(rom, font.ranges, formats::extra_tiles_glyph(font));
  const auto skin_asset = extraction::read_window_skin(rom).value();
  std::vector<std::uint8_t> skin_pixels;
  // The skin's tiles are joined into one pixel buffer in tile order.
  for (const auto& t : skin_asset.tiles) skin_pixels.insert(skin_pixels.end(), t.pixels.begin(), t.pixels.end());
  const gba::WindowSkin skin(std::move(skin_pixels), skin_asset.palette.colors);
  const auto graphics = extraction::read_name_entry_graphics(rom).value();

  // Before the windows open only the picture shows (and the marks, above the grid's rows).
  NameEntry entry = NameEntry::create(rom, "\u30A2", {}).value();
  platform::Frame picture(platform::kScreenWidth, platform::kScreenHeight, {});
  gba::draw_background_256(picture, entry.picture_map(), graphics.picture.bytes, entry.palette(), 0, 0, false);
  // The frame starts filled with a colour the picture is not expected to match, so untouched
  // pixels would show.
  platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, {1, 2, 3});
  entry.draw(frame, windows, skin, renderer);
  // Rows from y = 90 down must equal the picture drawn alone from the entry's own map and palette.
  for (std::size_t y = 90; y < frame.height; ++y) {
    for (std::size_t x = 0; x < frame.width; ++x) ASSERT_EQ(frame.at(x, y), picture.at(x, y)) << x << "," << y;
  }
  // The windows cover it.
  entry.open(windows);
  entry.draw(frame, windows, skin, renderer);
  // The grid window covers cells 0..29 by 8..19, pixels 0..239 by 64..159, so both corners checked
  // now show a window rather than the picture.
  EXPECT_NE(frame.at(0, 64), picture.at(0, 64));
  EXPECT_NE(frame.at(239, 159), picture.at(239, 159));

  // The grid cursor (set 2, tiles 0 and 1) at 16 x column + 8, 16 x row + 73, over the windows.
  const auto cursor_drawn = [&](const platform::Frame& f, std::size_t x0, std::size_t y0) {
    const gba::Palette16 colours = gba::Palette16::from_bgr555(graphics.sprites[2].palette.colors);
    for (std::size_t i = 0; i < 64; ++i) {
      const std::uint8_t index = graphics.sprites[2].tiles[0].pixels[i];
      if (index != 0 && f.at(x0 + i % 8, y0 + i / 8) != colours.colours[index]) return false;
    }
    return true;
  };
  EXPECT_TRUE(cursor_drawn(frame, 8, 73));
  tap(entry, pb::right);
  tap(entry, pb::down);
  entry.draw(frame, windows, skin, renderer);
  // After Right and Down the cursor is at column 1, row 1: x = 16 + 8 = 24, y = 16 + 73 = 89.
  EXPECT_TRUE(cursor_drawn(frame, 24, 89));
  EXPECT_FALSE(cursor_drawn(frame, 8, 73));

  // While the question runs the cursor is gone; the name slots stay.
  tap(entry, pb::start);
  entry.draw(frame, windows, skin, renderer);
  EXPECT_FALSE(cursor_drawn(frame, 24, 89));
  const gba::Palette16 slot_colours = gba::Palette16::from_bgr555(graphics.sprites[1].palette.colors);
  const std::uint8_t slot_index = graphics.sprites[1].tiles[0].pixels[0];
  // The eight name slots are drawn 8 pixels apart from x = 96 on row 50, in the first pixel colour
  // of sprite set 1, tile 0.
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(frame.at(96 + 8 * i, 50), slot_colours.colours[slot_index]) << i;
}

TEST_F(NameEntryTest, FailsToBootWithoutItsGraphics) {
  // The fixture ROM cut to its first 0x400000 bytes; create() returns an error of kind Boot
  // instead of an entry.
  std::vector<std::uint8_t> short_rom(rom.begin(), rom.begin() + 0x400000);
  const auto entry = NameEntry::create(short_rom, "", {});
  ASSERT_FALSE(entry);
  EXPECT_TRUE(std::holds_alternative<game::GameError::Boot>(entry.error().kind));
}

}  // namespace
