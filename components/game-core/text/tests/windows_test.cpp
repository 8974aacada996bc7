/*
 * Exercises the text-window manager Windows through its public calls, mostly through a Fixture
 * that builds it over a fixture cartridge, sets the built-in Latin font and installs a
 * RecordingHook whose shared event log the tests read back. Each test opens slots with open(),
 * feeds text, numbers, cursors, pictures or flags, and checks the slot's lines, pixel widths,
 * stamps and the events the hooks heard. Some tests drive a bare Window directly (put_char,
 * tab_to) to pin down line arithmetic without the manager. Many expected widths are built from the
 * font's glyph widths plus one pixel of advance rather than written as fixed numbers.
 */
#include "game-core/text/windows.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "text-support/support.hpp"
#include "text_fixtures.hpp"

namespace {

using text_test::rect;

using game::CellRect;
using game::GameEvent;
using game::Window;
using game::WindowMode;
using game::Windows;
using text_test::RecordingHook;

// A non-Latin character that the tests treat as advancing 8 pixels with no 3-pixel line start, so
// lines of it measure in multiples of 8.
constexpr char32_t kKana = U'\u3042';

// Windows over the fixture cartridge with the built-in Latin font and a recording hook.
struct Fixture {
  // Declared before windows so the constructor's initializer fills it before the default member
  // initializer of windows runs; swapping the two would build Windows over a vector not yet
  // filled.
  std::vector<std::uint8_t> rom;
  Windows windows{rom, "Hero"};
  // Shared with the RecordingHook, so tests can still read the events after ownership of the hook
  // has moved into windows.
  std::shared_ptr<std::vector<GameEvent>> log = std::make_shared<std::vector<GameEvent>>();
  // Kept so tests can script the hook's answers (its rect and text) and read the offsets it was
  // asked for.
  RecordingHook* hook = nullptr;

  // Revision R1 unless a test asks otherwise; only the hooks test also runs R0.
  explicit Fixture(romkit::Revision revision = romkit::Revision::R1) : rom(romkit::make_fixture_rom(revision)) {
    windows.set_font(game::LatinFont());
    auto recording = std::make_unique<RecordingHook>("recorder", log);
    // Taken before the move, because the unique_ptr is empty once install_hook has it.
    hook = recording.get();
    game::install_hook(windows.hooks(), std::move(recording));
  }

  const Window& slot(std::uint8_t n) const { return windows.slots()[n]; }
};

// Glyph width without the one-pixel gap; callers add 1 to get the advance. Assumes the font has a
// glyph for c.
std::uint64_t width_of(char32_t c) { return game::LatinFont().glyph(c)->width; }

// Built without the fixture so the bare defaults are visible: no font glyphs, no hooks, no flags,
// and every slot Empty.
TEST(Windows, StartEmpty) {
  const std::vector<std::uint8_t> rom(256, 0);
  const Windows windows(rom, "Hero");
  for (const Window& w : windows.slots()) EXPECT_EQ(w.mode, WindowMode::Empty);
  EXPECT_EQ(windows.hero_name(), "Hero");
  EXPECT_EQ(windows.picture_fade(), 16);
  EXPECT_FALSE(windows.auto_text());
  EXPECT_FALSE(windows.kept());
  EXPECT_EQ(windows.hooks().size(), 0u);
  EXPECT_TRUE(windows.font().glyphs().empty());
  EXPECT_TRUE(windows.sorted_flags().empty());
}

// The put_char before open leaves nothing behind, and the single WindowOpened event arrives before
// the slot's fields are checked; the first open takes stamp 1, and kind 0x21 makes a list that is
// also a message window.
TEST(Windows, OpenFillsTheSlotAfterTellingTheHooks) {
  Fixture f;
  f.windows.put_char(2, kKana);
  f.windows.open(2, 0x21, rect(3, 4, 10, 6), 1);
  ASSERT_EQ(f.log->size(), 1u);
  EXPECT_EQ(f.log->back(), GameEvent(GameEvent::WindowOpened{2, 0x21, rect(3, 4, 10, 6)}));
  const Window& w = f.slot(2);
  EXPECT_EQ(w.mode, WindowMode::Text);
  EXPECT_EQ((std::array{w.x, w.y, w.width, w.height}), (std::array<std::uint64_t, 4>{3, 4, 10, 6}));
  EXPECT_EQ(w.kind, 0x21);
  EXPECT_EQ(w.flags, 1);
  EXPECT_EQ(w.stamp, 1u);
  EXPECT_FALSE(w.visible);
  EXPECT_TRUE(w.lines.empty());
  EXPECT_EQ(w.frame_style(), 1);
  EXPECT_TRUE(w.is_list());
  EXPECT_TRUE(w.is_message_window());
}

// Slot 3 is in range but unopened, while 8 and 255 lie past the eight slots; every call on them is
// a no-op and every query answers zero, false or null, with no events.
TEST(Windows, MissingWindowsChangeNothingAndOnlyOpenAndCloseAreHeard) {
  Fixture f;
  f.windows.open(1, 0, rect(0, 0, 10, 6), 0);
  f.log->clear();
  for (const std::uint8_t n : {std::uint8_t{3}, std::uint8_t{8}, std::uint8_t{255}}) {
    f.windows.put_char(n, kKana);
    f.windows.put_text(n, "Hi\nthere");
    f.windows.line_break(n);
    f.windows.put_at(n, 4, kKana);
    f.windows.put_number(n, 12, 3, 0);
    f.windows.fit_line_with(n, 0, U'.');
    f.windows.keep_first_line(n);
    f.windows.clear(n);
    f.windows.set_cursor(n, 1, 3);
    f.windows.unfreeze(n);
    f.windows.show(true, n);
    f.windows.set_more_marker(n, true);
    f.windows.show_picture(n, 0, 0);
    EXPECT_EQ(f.windows.line_count(n), 0u);
    EXPECT_EQ(f.windows.list_cursor(n), 0u);
    EXPECT_FALSE(f.windows.page_full(n, kKana));
    EXPECT_FALSE(f.windows.auto_text_delay(n));
    EXPECT_EQ(f.windows.slot(n), nullptr);
  }
  EXPECT_TRUE(f.log->empty());
  for (std::uint8_t n = 0; n < 8; ++n) {
    if (n != 1) {
      EXPECT_EQ(f.slot(n).mode, WindowMode::Empty);
    }
  }
  // Open and close are still reported for slot 9, which has no slot, and slot 1 stays as it was.
  f.windows.open(9, 0, rect(0, 0, 4, 4), 0);
  f.windows.close(true, 9);
  EXPECT_EQ(*f.log, (std::vector<GameEvent>{GameEvent::WindowOpened{9, 0, rect(0, 0, 4, 4)},
                                            GameEvent::WindowClosed{true, 9}}));
  EXPECT_EQ(f.slot(1).mode, WindowMode::Text);
}

TEST(Windows, HeldLinesAndListsThatScroll) {
  Fixture f;
  struct Case {
    std::uint8_t height;
    std::uint64_t held;
  };
  // The cases fit (height - 2) / 2 with a floor of one: 6 gives 2, 8 gives 3, 255 gives 253 / 2 =
  // 126, while 0, 3 and 4 give 1.
  for (const Case c : {Case{0, 1}, Case{3, 1}, Case{4, 1}, Case{6, 2}, Case{8, 3}, Case{255, 126}}) {
    f.windows.open(0, 0, rect(0, 0, 10, c.height), 0);
    EXPECT_EQ(f.slot(0).held_lines(), c.held) << int{c.height};
  }
  // A text window of height 4 holds one line: the second drops the first. A list keeps both.
  f.windows.open(0, 0x00, rect(0, 0, 10, 4), 0);
  f.windows.open(1, 0x01, rect(0, 0, 10, 4), 0);
  for (const std::uint8_t n : {std::uint8_t{0}, std::uint8_t{1}}) {
    f.windows.put_text(n, "\u3042\n\u3044");
    f.windows.put_char(n, U'\u3046');
  }
  EXPECT_EQ(f.slot(0).lines, (std::vector<std::u32string>{U"\u3044\u3046"}));
  // Sixteen pixels: the two kana of the kept line at 8 each.
  EXPECT_EQ(f.slot(0).widths, (std::vector<std::uint64_t>{16}));
  EXPECT_EQ(f.slot(1).lines, (std::vector<std::u32string>{U"\u3042", U"\u3044\u3046"}));
}

TEST(Windows, LinesWrapAtTheWindowsWidth) {
  Fixture f;
  // Width 10: 64 pixels for a text window, eight characters of advance 8.
  f.windows.open(0, 0, rect(0, 0, 10, 20), 0);
  // Eight kana fill the 64 pixels exactly; the ninth starts a second line of width 8.
  for (int i = 0; i < 9; ++i) f.windows.put_char(0, kKana);
  EXPECT_EQ(f.slot(0).lines, (std::vector<std::u32string>{std::u32string(8, kKana), std::u32string(1, kKana)}));
  EXPECT_EQ(f.slot(0).widths, (std::vector<std::uint64_t>{64, 8}));
  // A list of width 10 wraps at 48.
  f.windows.open(1, 1, rect(0, 0, 10, 20), 0);
  // Six kana reach 48; the seventh wraps.
  for (int i = 0; i < 7; ++i) f.windows.put_char(1, kKana);
  EXPECT_EQ(f.slot(1).widths, (std::vector<std::uint64_t>{48, 8}));
  // Width 2 wraps at 0: every character stands alone, and no empty lines appear.
  f.windows.open(2, 0, rect(0, 0, 2, 20), 0);
  for (int i = 0; i < 3; ++i) f.windows.put_char(2, kKana);
  EXPECT_EQ(f.slot(2).lines.size(), 3u);
  EXPECT_EQ(f.slot(2).wrap_width(), 0u);
  // A Latin line counts its 3-pixel start: width 4 wraps at 16, so "l" (advance 4) fits three times.
  ASSERT_EQ(width_of(U'l'), 3u);
  f.windows.open(3, 0, rect(0, 0, 4, 20), 0);
  f.windows.put_text(3, "llll");
  EXPECT_EQ(f.slot(3).lines, (std::vector<std::u32string>{U"lll", U"l"}));
  EXPECT_EQ(f.slot(3).widths, (std::vector<std::uint64_t>{15, 7}));
}

TEST(Windows, LatinLinesStartThreePixelsInUnlessFixedPitch) {
  Fixture f;
  f.windows.open(0, 0, rect(0, 0, 30, 6), 0);
  f.windows.put_text(0, "ab");
  // Each Latin glyph advances its width plus one, after the 3-pixel start.
  EXPECT_EQ(f.slot(0).widths.back(), 3 + (width_of(U'a') + 1) + (width_of(U'b') + 1));
  f.windows.line_break(0);
  // A line that begins with a kana gets no 3-pixel start, even though a Latin letter follows.
  f.windows.put_text(0, "\u3042a");
  EXPECT_EQ(f.slot(0).widths.back(), 8 + width_of(U'a') + 1);

  f.windows.open(1, 0, rect(0, 0, 30, 6), 0);
  // Fixed pitch ignores glyph widths: two letters at 8 each make 16.
  f.windows.slot(1)->fixed_pitch = true;
  f.windows.put_text(1, "ab");
  EXPECT_EQ(f.slot(1).widths.back(), 16u);
  EXPECT_EQ(game::measure_window_line(U"ab", f.windows.font(), true), 16u);
  // The free measuring function reproduces the widths the window stored, in both pitch modes.
  EXPECT_EQ(game::measure_window_line(U"ab", f.windows.font(), false), f.slot(0).widths.front());
}

TEST(Windows, LineBreaksTakeEffectWithTheNextCharacter) {
  Fixture f;
  f.windows.open(0, 0, rect(0, 0, 30, 20), 0);
  // A break on an empty window creates one empty line and leaves the break pending instead of
  // adding a second line.
  f.windows.line_break(0);
  EXPECT_EQ(f.slot(0).lines.size(), 1u);
  EXPECT_TRUE(f.slot(0).break_pending);
  f.windows.put_char(0, kKana);
  f.windows.line_break(0);
  f.windows.line_break(0);
  f.windows.put_char(0, kKana);
  // Trace: the first break makes "" pending, the kana opens a new line, the second break is
  // pending and the third materializes an empty line, so the last kana lands on a fourth line.
  EXPECT_EQ(f.slot(0).lines, (std::vector<std::u32string>{U"", U"\u3042", U"", U"\u3042"}));
  // A doubled newline inside put_text acts as two breaks, leaving an empty line before "y".
  f.windows.put_text(0, "x\n\ny");
  EXPECT_EQ(f.slot(0).lines.back(), U"y");
  EXPECT_EQ(f.slot(0).lines[f.slot(0).lines.size() - 2], U"");
}

TEST(Windows, TabToPadsTheLastLineToACell) {
  struct Case {
    const char* name;
    std::uint64_t width_before;
    std::uint16_t cell;
    std::u32string appended;
    std::uint64_t width_after;
  };
  // Cell 5 lies at 40 pixels. From 13 the 27-pixel gap is filled by one spacer; from 16 the
  // 24-pixel gap by three 8-pixel ideographic spaces; at or past 40 nothing is added. For cell 256
  // a single ideographic space is appended, yet the width still becomes 256 x 8 = 2048.
  const Case cases[] = {
      {"width 13 gets one spacer of 27", 13, 5, U"\uE005", 40},
      {"width 16 gets three ideographic spaces", 16, 5, U"\u3000\u3000\u3000", 40},
      {"width 40 is there already", 40, 5, U"", 40},
      {"width 41 is past it", 41, 5, U"", 41},
      {"a spacer for cell 256 is an ideographic space", 13, 256, U"\u3000", 2048},
  };
  for (const auto& c : cases) {
    Window w;
    w.mode = WindowMode::Text;
    w.width = 30;
    w.height = 6;
    // This overload takes the advance as an argument, so a single x sets the line to the case's
    // starting width.
    w.put_char(U'x', c.width_before, 0);
    w.tab_to(c.cell);
    EXPECT_EQ(w.lines.back(), U"x" + c.appended) << c.name;
    EXPECT_EQ(w.widths.back(), c.width_after) << c.name;
  }
  // A bare Window with no lines: tab_to creates the first line itself, and with a break pending it
  // opens a new line and clears the flag.
  Window w;
  w.height = 20;
  w.tab_to(2);
  EXPECT_EQ(w.lines, (std::vector<std::u32string>{U"\u3000\u3000"}));
  w.break_pending = true;
  w.tab_to(1);
  EXPECT_EQ(w.lines.size(), 2u);
  EXPECT_FALSE(w.break_pending);
}

TEST(Windows, PutAtTabsThenWritesAtAdvanceEight) {
  Fixture f;
  f.windows.open(0, 0, rect(0, 0, 30, 6), 0);
  // Cell 3 is 24 pixels of ideographic spaces; the letter then adds 8, not its glyph width, and no
  // 3-pixel start applies.
  f.windows.put_at(0, 3, U'A');
  EXPECT_EQ(f.slot(0).lines.back(), U"\u3000\u3000\u3000A");
  EXPECT_EQ(f.slot(0).widths.back(), 32u);
}

TEST(Windows, NumbersInFullWidth) {
  struct Case {
    std::int32_t value;
    std::uint8_t digits;
    std::uint8_t flags;
    std::u32string text;
  };
  // In these cases the flags act as bits: 0 pads with ideographic spaces after the sign, 1 drops
  // the padding, 2 pads with zeros, and 4 forces a plus sign (5 = 4 + 1). Values too large for the
  // digit count become all nines, even INT32_MIN, and a shortened value keeps only its last
  // digits.
  const Case cases[] = {
      {-42, 4, 0, U"\uFF0D\u3000\u3000\uFF14\uFF12"},
      {-42, 4, 1, U"\uFF0D\uFF14\uFF12"},
      {-42, 4, 2, U"\uFF0D\uFF10\uFF10\uFF14\uFF12"},
      {0, 3, 0, U"\u3000\u3000\uFF10"},
      {0, 3, 1, U"\uFF10"},
      {0, 3, 2, U"\uFF10\uFF10\uFF10"},
      {7, 1, 4, U"\uFF0B\uFF17"},
      {0, 2, 5, U"\uFF0B\uFF10"},
      {-7, 1, 4, U"\uFF0D\uFF17"},
      {12345678, 7, 0, U"\uFF19\uFF19\uFF19\uFF19\uFF19\uFF19\uFF19"},
      {12345678, 3, 0, U"\uFF19\uFF19\uFF19"},
      {std::numeric_limits<std::int32_t>::min(), 2, 0, U"\uFF0D\uFF19\uFF19"},
      {305, 9, 1, U"\uFF13\uFF10\uFF15"},
      {305, 2, 0, U"\u3000\uFF15"},  // only the last digits: the 0 leads
      {305, 0, 2, U""},              // no digits asked for, none written
      {-5, 0, 0, U"\uFF0D"},         // only the sign
  };
  for (const auto& c : cases) {
    Fixture f;
    f.windows.open(0, 0, rect(0, 0, 30, 6), 0);
    f.windows.put_number(0, c.value, c.digits, c.flags);
    std::u32string written;
    // Lines are joined because wrapping is not what this test checks.
    for (const auto& line : f.slot(0).lines) written += line;
    EXPECT_EQ(written, c.text) << c.value << " " << int{c.digits} << " " << int{c.flags};
  }
}

TEST(Windows, FitLineWithMeasuresTheShortenedLineFromItsStart) {
  Fixture f;
  // Advance of a Latin glyph: its width plus the one-pixel gap.
  const auto adv = [](char32_t c) { return width_of(c) + 1; };
  struct Case {
    const char* name;
    std::uint64_t maximum;
    std::u32string text;
  };
  // "Ab", a spacer to cell 5 (40 pixels), then "cdeh": prefix widths 9, 15, 40, 46, 52, ...
  const Case cases[] = {
      {"cut after c", 50, U"Ab\uE005c."},
      {"the spacer goes too", 30, U"Ab."},
      {"nothing but the mark", 4, U"."},
  };
  for (const auto& c : cases) {
    f.windows.open(0, 0, rect(0, 0, 30, 6), 0);
    f.windows.put_text(0, "Ab");
    f.windows.slot(0)->tab_to(5);
    f.windows.put_text(0, "cdeh");
    // Guards the setup: the spacer takes the line to 40, then four letters of equal advance
    // follow.
    ASSERT_EQ(f.slot(0).widths.back(), 40 + 4 * adv(U'c'));
    f.windows.fit_line_with(0, c.maximum, U'.');
    EXPECT_EQ(f.slot(0).lines.back(), c.text) << c.name;
    EXPECT_EQ(f.slot(0).widths.back(), game::measure_window_line(c.text, f.windows.font(), false)) << c.name;
    // The mark is always written, so a tiny maximum still allows the 3-pixel start plus the mark's
    // advance.
    EXPECT_LE(f.slot(0).widths.back(), std::max<std::uint64_t>(c.maximum, 3 + adv(U'.'))) << c.name;
  }
  EXPECT_EQ(game::measure_window_line(U"Ab\uE005c.", f.windows.font(), false), 40 + adv(U'c') + adv(U'.'));

  // Trailing spaces and marks go before the mark is added; a line that fits is left alone.
  f.windows.open(0, 0, rect(0, 0, 30, 6), 0);
  f.windows.put_text(0, "\u3042.. \u3000\u3044\u3046");
  // Cut at 30, then the trailing periods, space and ideographic space are removed before the
  // single mark goes on.
  f.windows.fit_line_with(0, 30, U'.');
  EXPECT_EQ(f.slot(0).lines.back(), U"\u3042.");
  EXPECT_EQ(f.slot(0).widths.back(), 8 + adv(U'.'));
  // The line now measures under 40, so it is left alone and no "!" is added.
  f.windows.fit_line_with(0, 40, U'!');
  EXPECT_EQ(f.slot(0).lines.back(), U"\u3042.");
}

TEST(Windows, KeepFirstLineLineCountAndPageFull) {
  Fixture f;
  f.windows.open(0, 0, rect(0, 0, 10, 6), 0);  // holds 2 lines of 64 pixels
  // Three lines in a two-line window: the first is dropped, keeping the empty line and the
  // ideographic space.
  f.windows.put_text(0, "\uFF21\n\n\u3000");
  EXPECT_EQ(f.slot(0).lines, (std::vector<std::u32string>{U"", U"\u3000"}));
  f.windows.open(1, 0, rect(0, 0, 10, 8), 0);
  f.windows.put_text(1, "\uFF21\n\n\u3000");
  EXPECT_EQ(f.windows.line_count(1), 1u);

  // Both held lines are used, but the last is only 8 wide, so another kana still fits.
  EXPECT_FALSE(f.windows.page_full(0, kKana));  // two lines held, but room on the last
  for (int i = 0; i < 7; ++i) f.windows.put_char(0, kKana);
  EXPECT_EQ(f.slot(0).widths.back(), 64u);
  // The last line is at 64, so one more kana would overflow a page whose lines are all used.
  EXPECT_TRUE(f.windows.page_full(0, kKana));
  // Leaves a single line with a break pending, which frees room on the page again.
  f.windows.keep_first_line(0);
  EXPECT_EQ(f.slot(0).lines.size(), 1u);
  EXPECT_TRUE(f.slot(0).break_pending);
  EXPECT_FALSE(f.windows.page_full(0, kKana));
  f.windows.put_char(0, kKana);
  f.windows.line_break(0);
  // Two lines held again and a break pending, so the page counts as full whatever the next
  // character is.
  EXPECT_TRUE(f.windows.page_full(0, U'.'));   // full and a break pending
  f.windows.open(2, 1, rect(0, 0, 10, 4), 0);  // lists never fill a page
  f.windows.put_text(2, "a\nb\nc");
  EXPECT_FALSE(f.windows.page_full(2, kKana));
}

TEST(Windows, CursorsScrollIntoView) {
  Fixture f;
  // Height 8 holds three lines. The steps show the scroll moving only as far as needed: cursor 3
  // gives top 3 - 3 + 1 = 1, cursor 9 gives 7, 7 stays at 7, and 4 above the top pulls it to 4.
  // Mode 0 switches to Text and leaves scroll and list cursor alone.
  f.windows.open(0, 1, rect(0, 0, 10, 8), 0);  // holds 3
  struct Step {
    std::uint8_t mode;
    std::uint64_t cursor;
    std::uint64_t scroll_top;
    std::uint64_t list_cursor;
  };
  const Step steps[] = {{1, 2, 0, 2}, {1, 3, 1, 3}, {1, 9, 7, 9}, {1, 7, 7, 7},
                        {1, 4, 4, 4}, {0, 0, 4, 4}, {1, 0, 0, 0}};
  for (const Step s : steps) {
    f.windows.set_cursor(0, s.mode, s.cursor);
    EXPECT_EQ(f.slot(0).scroll_top, s.scroll_top) << s.cursor;
    EXPECT_EQ(f.windows.list_cursor(0), s.list_cursor) << s.cursor;
    EXPECT_EQ(f.slot(0).mode, static_cast<WindowMode>(s.mode));
  }
}

TEST(Windows, FreezeClearShowAndStamps) {
  Fixture f;
  f.windows.open(0, 0, rect(0, 0, 10, 8), 0);
  f.windows.open(1, 0, rect(0, 0, 10, 8), 0);
  f.windows.put_char(0, kKana);
  f.windows.freeze(0);
  // The two opens took stamps 1 and 2, so freezing takes 3 and makes the window visible.
  EXPECT_EQ(f.slot(0).stamp, 3u);
  EXPECT_TRUE(f.slot(0).visible);
  f.windows.put_char(0, U'\u3044');  // collects unseen
  // New text goes into lines while shown keeps the frozen page.
  EXPECT_EQ(*f.slot(0).shown, (std::vector<std::u32string>{U"\u3042"}));
  f.windows.clear(0);
  ASSERT_TRUE(f.slot(0).shown);
  // Clearing while frozen empties the shown page as well.
  EXPECT_TRUE(f.slot(0).shown->empty());  // an empty page until unfrozen
  f.windows.put_char(0, U'\u3046');
  f.windows.unfreeze(0);
  // Unfreezing drops the frozen copy; only what was written after clear remains.
  EXPECT_FALSE(f.slot(0).shown);
  EXPECT_EQ(f.slot(0).lines, (std::vector<std::u32string>{U"\u3046"}));

  f.windows.freeze(5);  // an unused slot still takes a stamp
  EXPECT_EQ(f.windows.stamp(), 4u);
  f.windows.set_cursor(1, 1, 0);
  // This call stamps both open slots in order, 5 then 6, and leaves slot 1 back in Text mode and
  // visible.
  f.windows.show(false, 0);
  EXPECT_EQ(f.slot(0).stamp, 5u);
  EXPECT_EQ(f.slot(1).stamp, 6u);
  EXPECT_EQ(f.slot(1).mode, WindowMode::Text);
  EXPECT_TRUE(f.slot(1).visible);
  f.windows.set_more_marker(1, true);
  EXPECT_TRUE(f.slot(1).more_marker);
  f.windows.clear(1);
  EXPECT_FALSE(f.slot(1).more_marker);

  f.log->clear();
  // Closing slot 200 is still reported, while close_all_quietly empties every slot without an
  // event.
  f.windows.close(false, 200);
  f.windows.close_all_quietly();
  EXPECT_EQ(*f.log, (std::vector<GameEvent>{GameEvent::WindowClosed{false, 200}}));
  for (const Window& w : f.windows.slots()) EXPECT_FALSE(w.in_use());
}

TEST(Windows, PicturesMoveUpWithTheNextSnapshot) {
  Fixture f;
  f.windows.open(0, 0, rect(0, 0, 10, 8), 0);
  f.windows.show_picture(0, 0, 0);
  ASSERT_TRUE(f.slot(0).picture);
  // Picture 0,0 exists in the fixture cartridge with a width of 48.
  EXPECT_EQ(f.slot(0).picture->picture.width, 48u);
  const auto first = f.slot(0).picture;

  f.windows.freeze_all();
  EXPECT_EQ((*f.windows.kept())[0].picture, first);  // the snapshot shares the portrait
  // With a picture already shown, the new one is staged in next_picture and the current one is
  // removed; the snapshot keeps the old one.
  f.windows.show_picture(0, 86, 8);
  EXPECT_FALSE(f.slot(0).picture);
  ASSERT_TRUE(f.slot(0).next_picture);
  EXPECT_EQ((*f.windows.kept())[0].picture, first);
  f.windows.freeze_all();  // moves it up; the snapshot taken here still shows none
  EXPECT_FALSE((*f.windows.kept())[0].picture);
  ASSERT_TRUE(f.slot(0).picture);
  EXPECT_FALSE(f.slot(0).next_picture);
  f.windows.freeze_all();
  EXPECT_EQ((*f.windows.kept())[0].picture, f.slot(0).picture);

  // A picture that does not exist clears both the shown and the staged picture.
  f.windows.show_picture(0, 1, 1);  // missing: the shown picture goes
  EXPECT_FALSE(f.slot(0).picture);
  EXPECT_FALSE(f.slot(0).next_picture);
  f.windows.show_picture(0, 1, 1);
  EXPECT_FALSE(f.slot(0).picture);
}

TEST(Windows, SoundsAndFlagsAreHeardBeforeTheyChange) {
  Fixture f;
  // A hook that reads the windows back while it hears the event.
  struct Watcher : game::GameHook {
    const Windows* windows = nullptr;
    std::vector<std::string> seen;
    std::string_view name() const override { return "watcher"; }
    void on_event(const GameEvent& e) override {
      if (const auto* flag = std::get_if<GameEvent::FlagChanged>(&e.kind)) {
        seen.push_back(fmt::format("flag {} was {}", flag->flag, windows->has_flag(flag->flag)));
      }
      if (const auto* opened = std::get_if<GameEvent::WindowOpened>(&e.kind)) {
        seen.push_back(fmt::format("slot {} was in use {}", opened->window, windows->slots()[opened->window].in_use()));
      }
      if (std::holds_alternative<GameEvent::SongStarted>(e.kind)) {
        seen.push_back(fmt::format("{} queued", windows->queued_sounds().size()));
      }
    }
  };
  auto watcher = std::make_unique<Watcher>();
  Watcher* w = watcher.get();
  w->windows = &f.windows;
  game::install_hook(f.windows.hooks(), std::move(watcher));

  f.windows.set_flag(12, true);
  // Setting a flag to the value it already has is still heard, and the hook sees the old value
  // each time.
  f.windows.set_flag(12, true);
  f.windows.set_flag(12, false);
  f.windows.open(3, 0, rect(0, 0, 5, 5), 0);
  f.windows.play_sound(0x40);
  f.windows.play_sound(0x41);
  EXPECT_EQ(w->seen, (std::vector<std::string>{"flag 12 was false", "flag 12 was true", "flag 12 was true",
                                               "slot 3 was in use false", "0 queued", "1 queued"}));
  // Taking the queue empties it, so a second take returns nothing.
  EXPECT_EQ(f.windows.take_queued_sounds(), (std::vector<std::uint8_t>{0x40, 0x41}));
  EXPECT_TRUE(f.windows.take_queued_sounds().empty());
  EXPECT_EQ(f.log->back(), GameEvent(GameEvent::SongStarted{0x41}));
}

TEST(Windows, FlagsFromTheProgressWords) {
  Fixture f;
  f.windows.set_flag(600, true);
  std::vector<std::uint16_t> words(33, 0);
  // Bits count from the top: in word w, bit b is flag 16w + 15 - b, so 0x4000 in word 2 is 32 + 1
  // = 33 and bit 0 of word 32 is 527.
  words[0] = 0x8001;   // flags 0 and 15
  words[2] = 0x4000;   // flag 33
  words[32] = 0x0001;  // flag 527
  // Loading replaces earlier flags: flag 600, set before, is gone.
  f.windows.load_flags(words);
  EXPECT_EQ(f.windows.sorted_flags(), (std::vector<std::uint16_t>{0, 15, 33, 527}));
  EXPECT_TRUE(f.windows.has_flag(33));
  EXPECT_FALSE(f.windows.has_flag(600));
  const std::vector<std::uint16_t> extra(40, 0xFFFF);  // words past the 33rd hold no story flags
  f.windows.load_flags(extra);
  // Only the first 33 words count, giving 33 x 16 = 528 flags.
  EXPECT_EQ(f.windows.sorted_flags().size(), 528u);
  f.windows.load_flags(std::span(words).first(1));
  EXPECT_EQ(f.windows.sorted_flags(), (std::vector<std::uint16_t>{0, 15}));
  f.windows.clear_flags();
  EXPECT_TRUE(f.windows.sorted_flags().empty());
}

TEST(Windows, AutoTextDelayCountsLatinAndOtherCharacters) {
  Fixture f;
  f.windows.open(0, 0, rect(0, 0, 30, 8), 1);
  f.windows.open(1, 0, rect(0, 0, 30, 8), 0);
  f.windows.put_text(0, "Hi \u3042\u3000\n\u3044!\t");
  f.windows.put_text(1, "Hi");
  EXPECT_FALSE(f.windows.auto_text_delay(0));
  f.windows.set_auto_text(true);
  // The sum fits 30 plus 3 for each Latin letter or mark (H, i, !) and 6 for each kana, with
  // spaces, the line break and the tab adding nothing.
  EXPECT_EQ(f.windows.auto_text_delay(0), 30u + 3 + 3 + 6 + 6 + 3);
  EXPECT_FALSE(f.windows.auto_text_delay(1));
}

TEST(Windows, HooksPlaceWindowsAndReplaceMessagesByRevisionOneOffsets) {
  for (const auto revision : {romkit::Revision::R0, romkit::Revision::R1}) {
    Fixture f(revision);
    // With no hook answer, place returns the rectangle it was given.
    EXPECT_EQ(f.windows.place("dialogue", 3, 0, 0, rect(1, 2, 3, 4)), rect(1, 2, 3, 4));  // no answer
    f.hook->rect = rect(0, 10, 30, 10);
    const std::uint32_t placed = f.windows.place("dialogue", 3, 0, 0, rect(1, 2, 3, 4));
    EXPECT_EQ(placed, rect(0, 10, 30, 10));
    f.windows.open(0, 0, placed, 0);
    EXPECT_EQ(f.log->back(), GameEvent(GameEvent::WindowOpened{0, 0, rect(0, 10, 30, 10)}));

    // No message until the hook has text; the recorder then returns its text joined with the name
    // and number.
    EXPECT_FALSE(f.windows.message_text("dialogue", 63, 200));
    f.hook->text = "Hello";
    EXPECT_EQ(f.windows.message_text("dialogue", 63, 200), "Hello/dialogue/63");
    // dialogue 63 moved by one byte in revision 0 from offset 163 on.
    const std::uint64_t expected = revision == romkit::Revision::R0 ? 201 : 200;
    // Both message_text calls asked the hook, each with the offset translated for the running
    // revision.
    EXPECT_EQ(*f.hook->asked_offsets, (std::vector<std::uint64_t>{expected, expected}));
  }
}

TEST(Windows, TheSnapshotReusesItsBuffers) {
  Fixture f;
  f.windows.open(0, 0, rect(0, 0, 30, 8), 0);
  f.windows.put_text(0, "Some text\nand more");
  f.windows.freeze_all();
  // Freezing again reuses the snapshot's line storage, so the buffer address stays the same while
  // its content picks up the new character.
  const auto* before = (*f.windows.kept())[0].lines.data();
  f.windows.put_char(0, U'!');
  f.windows.freeze_all();
  EXPECT_EQ((*f.windows.kept())[0].lines.data(), before);
  EXPECT_EQ((*f.windows.kept())[0].lines.back(), U"and more!");
}

}  // namespace
