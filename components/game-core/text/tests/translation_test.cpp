/*
 * Checks how translated text is measured, when a message window must grow, where a grown window is
 * placed, what the translation hook answers, how dialogue scripts are walked to find the window
 * that shows each message, and how from_po validates a catalogue. The size tests write into a map
 * keyed table/string/0x<window>, which place_window and the hook later read back. The last test
 * joins the pieces: from_po fills the catalogue's sizes, the catalogue is moved into a Translation
 * installed as a hook, and a script step then opens the grown window. Hand-written ROM images feed
 * the walker tests, and check runs from_po over fixture ROMs built once and cached.
 */
#include "game-core/text/translation.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "base/shown_text.hpp"
#include "extraction/tellan_text.hpp"
#include "formats/tokens.hpp"
#include "game-core/text/script.hpp"
#include "game-core/text/windows.hpp"
#include "romkit/fixture.hpp"
#include "romkit/text.hpp"
#include "romkit/translation.hpp"
#include "text_fixtures.hpp"

namespace {

using text_test::latin_font;

using game::Catalogue;
using game::CellBox;
using game::MessageWindow;
using game::TextMeasure;
using game::Translation;
using game::WindowSize;
using Sizes = std::map<std::string, WindowSize, std::less<>>;

// Packs a cell rectangle one byte per field, x lowest and h highest: pack(5, 14, 20, 6) is 5 | 14
// << 8 | 20 << 16 | 6 << 24. A field above 255 would spill into the next one.
std::uint32_t pack(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  return x | y << 8 | w << 16 | h << 24;
}

// Parses the text as translation markup before measuring it with the Latin font, so braces such as
// {name} are measured as tokens and not as letters.
TextMeasure measure(std::string_view text) {
  return game::measure_translated_text(formats::parse_translated_text(text), latin_font());
}

// Each U+3042 is three UTF-8 bytes and measures 8 pixels, so kana(18) is 54 bytes and 144 pixels.
std::string kana(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += "\u3042";
  return s;
}

TEST(MeasureTranslatedText, WidthsAndLines) {
  // A Latin glyph takes its width plus one pixel of spacing.
  const auto width = [](char32_t c) -> std::uint64_t { return latin_font().glyph(c)->width + 1u; };
  // The cases pin down these rules: empty text has no lines, a trailing new line adds none, the
  // widest line sets the width, a line that starts with a Latin letter gets 3 extra pixels, {name}
  // is 64 pixels, a variable is 8 pixels per digit with at least 8, and a window change takes no
  // space.
  EXPECT_EQ(measure(""), (TextMeasure{0, 0}));
  EXPECT_EQ(measure("abc\n"), (TextMeasure{3 + width('a') + width('b') + width('c'), 1}));
  EXPECT_EQ(measure("\u3042b"), (TextMeasure{8 + width('b'), 1}));  // no 3-pixel start after a kana
  EXPECT_EQ(measure("\u3042\n\nab\n\u3042"), (TextMeasure{3 + width('a') + width('b'), 4}));
  EXPECT_EQ(measure("{name}"), (TextMeasure{64, 1}));
  EXPECT_EQ(measure("{var0:3}{var1:1}{var2:0}"), (TextMeasure{24 + 8 + 8, 1}));
  EXPECT_EQ(measure("{window:2}"), (TextMeasure{0, 0}));
}

// A message window of 20 x 6 cells at (5, 14).
MessageWindow window(std::uint8_t kind, std::uint64_t rom_lines, std::vector<CellBox> others = {}) {
  // The third field is the string whose script opened the window, and it is also the string in the
  // size key: 3 here, giving "dialogue/3/0x1" for window 1.
  return MessageWindow{{5, 14, 20, 6}, "dialogue", 3, kind, 1, rom_lines, std::move(others)};
}

// Worked limits: a text window keeps 2 cells of frame, so 20 cells hold 18 × 8 = 144 pixels and 30
// cells, the screen's width, hold 224. A list keeps 4 cells, so 20 hold 128 and 30 hold 208. A
// list needs 2 cells per line plus 2, so 9 lines fill the screen's 20 rows and a tenth warns. A
// text window only grows sideways, so its height stays 0.
TEST(FitMessageWindow, SizingRules) {
  struct Case {
    std::string name;
    MessageWindow window;
    TextMeasure text;
    std::optional<std::string> warning;
    std::optional<WindowSize> size;  // under dialogue/3/0x1
  };
  // Warnings start with the key passed to fit_message_window, here "k".
  const std::string cover = "k: needs 145 pixels, but a larger window would cover the one at ";
  const std::vector<Case> cases{
      {"144 pixels fit a text window of 20", window(0, 1), {144, 1}, std::nullopt, std::nullopt},
      {"145 pixels grow it", window(0, 1), {145, 1}, std::nullopt, WindowSize{145, 0}},
      {"224 pixels still grow it", window(0, 1), {224, 1}, std::nullopt, WindowSize{224, 0}},
      {"225 pixels warn", window(0, 1), {225, 1}, "k: needs 225 pixels, a window can hold 224", std::nullopt},
      {"a text window never grows in height", window(0, 1), {8, 9}, std::nullopt, std::nullopt},
      {"a list holds 128 pixels", window(1, 1), {128, 2}, std::nullopt, std::nullopt},
      {"three lines grow a list of 6", window(1, 2), {16, 3}, std::nullopt, WindowSize{16, 3}},
      {"a list holds 208 pixels at most",
       window(1, 2),
       {209, 1},
       "k: needs 209 pixels, a window can hold 208",
       std::nullopt},
      {"ten lines warn", window(1, 2), {16, 10}, "k: needs 10 lines, a window can hold 9", std::nullopt},
      {"lines of nothing warn by their count",
       window(1, 2),
       {0, 1'000'000},
       "k: needs 1000000 lines, a window can hold 9",
       std::nullopt},
      {"nine lines grow a list to the screen's height", window(1, 2), {16, 9}, std::nullopt, WindowSize{16, 9}},
      {"too wide and too many lines: the width is named",
       window(1, 2),
       {209, 10},
       "k: needs 209 pixels, a window can hold 208",
       std::nullopt},
      {"a list whose ROM text has more lines keeps its height", window(1, 3), {16, 5}, std::nullopt, std::nullopt},
      {"a newly covered window", window(0, 1, {{25, 14, 3, 6}}), {145, 1}, cover + "(25, 14)", std::nullopt},
      {"a window that already overlapped", window(0, 1, {{4, 13, 3, 3}}), {145, 1}, std::nullopt, WindowSize{145, 0}},
      {"a window touched by one cell",
       window(0, 1, {{0, 13, 6, 3}}),
       {160, 1},
       "k: needs 160 pixels, but a larger window would cover the one at (0, 13)",
       std::nullopt},
      {"a window far away", window(0, 1, {{0, 0, 4, 4}}), {145, 1}, std::nullopt, WindowSize{145, 0}},
  };
  // A fresh map for each case shows that a size is written only when the window must grow, and
  // that a warning writes nothing.
  for (const Case& c : cases) {
    Sizes sizes;
    // fit_message_window returns the warning, if any, and records a needed size in the map it is
    // given.
    EXPECT_EQ(game::fit_message_window("k", c.window, c.text, sizes), c.warning) << c.name;
    if (c.size) {
      EXPECT_EQ(sizes, (Sizes{{"dialogue/3/0x1", *c.size}})) << c.name;
    } else {
      EXPECT_TRUE(sizes.empty()) << c.name;
    }
  }
  // Sizes only grow.
  Sizes sizes{{"dialogue/3/0x1", WindowSize{200, 4}}};
  // A stored {200, 4} already holds 150 pixels and 3 lines, so the entry is kept as it is rather
  // than lowered.
  EXPECT_EQ(game::fit_message_window("k", window(1, 1), {150, 3}, sizes), std::nullopt);
  EXPECT_EQ(sizes.at("dialogue/3/0x1"), (WindowSize{200, 4}));
}

// Worked placements: 145 pixels need 19 cells of text, 21 with the frame, so x stays 5 and the
// width becomes 21. A list needs 23 and is centred: 3 more cells, 1 of them to the left. Three
// lines need 8 rows: from y 4 it grows one row up and one down, but from y 14 it would end at row
// 22, so it is raised to 12. At x 20, 14 cells would pass column 30, so x becomes 16. A huge size
// is clamped to 255 cells at (0, 0).
TEST(PlaceWindow, GrowsCentresAndKeepsOnScreen) {
  struct Case {
    std::string name;
    WindowSize size;
    std::uint8_t kind;
    std::uint32_t rect;
    std::uint32_t placed;
  };
  const std::vector<Case> cases{
      {"145 pixels in a text window", {145, 0}, 0, pack(5, 14, 20, 6), pack(5, 14, 21, 6)},
      {"a list needs two cells more", {145, 0}, 1, pack(5, 14, 20, 6), pack(4, 14, 23, 6)},
      {"three lines, kept above the bottom", {16, 3}, 1, pack(5, 14, 20, 6), pack(5, 12, 20, 8)},
      {"three lines, centred", {16, 3}, 1, pack(5, 4, 20, 6), pack(5, 3, 20, 8)},
      {"moved left at the screen's edge", {96, 0}, 0, pack(20, 2, 8, 4), pack(16, 2, 14, 4)},
      {"floored at 0", {200, 0}, 0, pack(0, 0, 4, 4), pack(0, 0, 27, 4)},
      {"no change needed", {100, 1}, 0, pack(5, 14, 20, 6), pack(5, 14, 20, 6)},
      {"wider than 255 cells", {UINT64_MAX, UINT64_MAX}, 1, pack(9, 9, 1, 1), pack(0, 0, 255, 255)},
  };
  for (const Case& c : cases) {
    Catalogue catalogue;
    // Only window 2 of string 7 in "dialogue" has a size, so every other lookup has no entry.
    catalogue.window_sizes["dialogue/7/0x2"] = c.size;
    // The static form always returns a rectangle, and returns the same rectangle when no change is
    // needed.
    EXPECT_EQ(Translation::place_window(catalogue, "dialogue", 7, 2, c.kind, c.rect), c.placed) << c.name;
    const Translation hook(catalogue);
    // Through the GameHook interface, an unchanged rectangle comes back as no answer, so the game
    // keeps its own.
    const auto answer = static_cast<const game::GameHook&>(hook).place_window("dialogue", 7, 2, c.kind, c.rect);
    EXPECT_EQ(answer, c.placed == c.rect ? std::nullopt : std::optional(c.placed)) << c.name;
    // Another window, another script or another table has no entry.
    EXPECT_EQ(hook.place_window("dialogue", 7, 3, c.kind, c.rect), std::nullopt);
    EXPECT_EQ(hook.place_window("dialogue", 8, 2, c.kind, c.rect), std::nullopt);
    EXPECT_EQ(hook.place_window("system", 7, 2, c.kind, c.rect), std::nullopt);
  }
}

TEST(TranslationHook, Answers) {
  Catalogue catalogue;
  // Message keys end in the message's byte offset in hex: 0x1a is offset 26, so offset 27 finds
  // nothing.
  catalogue.messages = {{"dialogue/30/0x1a", "Hello"}, {"port/menu/quit", "Quit"}, {"dialogue/31/0x0", "x"}};
  catalogue.help = "Help";
  catalogue.pages = {game::AlphabetPage{"ABC", {U"A B"}}};
  const Translation translation(catalogue);
  const game::GameHook& hook = translation;
  EXPECT_EQ(hook.name(), "translation");
  EXPECT_EQ(hook.message_text("dialogue", 30, 26), "Hello");
  EXPECT_EQ(hook.message_text("dialogue", 30, 27), std::nullopt);
  // The table name must match as well as the numbers: no "port" message is found, although a port
  // key is stored.
  EXPECT_EQ(hook.message_text("port", 0, 0), std::nullopt);
  EXPECT_EQ(hook.port_text("port/menu/quit"), "Quit");
  // port_text answers only for keys under "port/", even when the key is in the catalogue.
  EXPECT_EQ(hook.port_text("dialogue/31/0x0"), std::nullopt);  // not a port key
  EXPECT_EQ(hook.alphabet_pages(), catalogue.pages);
  EXPECT_EQ(hook.name_entry_help(), "Help");
  // A Translation answers no song questions.
  EXPECT_EQ(hook.song_for(3), std::nullopt);
  EXPECT_EQ(hook.song_for_cue(1), std::nullopt);

  // With nothing in the catalogue, the pages, the help line and the port texts are all absent
  // rather than empty.
  const Translation empty(Catalogue{});
  EXPECT_EQ(empty.alphabet_pages(), std::nullopt);
  EXPECT_EQ(empty.name_entry_help(), std::nullopt);
  EXPECT_EQ(empty.port_text("port/menu/quit"), std::nullopt);
}

// An image holding only "dialogue" strings, written byte by byte: opcodes 1 open window (window,
// kind, extra, x, y, width, height), 3 close, 4 show, 32 message start, 33 call (16-bit string), 34
// end; inside a message Shift_JIS pairs trail byte first, 13 new line, 28 window, 29 end.
std::vector<std::uint8_t> dialogue_image(const std::vector<std::vector<std::uint8_t>>& strings) {
  // String i's pointer is written little-endian at kTable + 4 i, as the ROM offset plus
  // 0x08000000.
  constexpr std::size_t kTable = 0x74FC54;
  std::vector<std::uint8_t> rom(0x760000);
  // Strings are packed back to back from 0x100000, and any message offset is counted from the
  // start of its own string.
  std::size_t at = 0x100000;
  for (std::size_t i = 0; i < strings.size(); ++i) {
    // An empty string gets no pointer, so its table slot stays zero.
    if (strings[i].empty()) continue;
    const std::uint32_t pointer = 0x08000000u + static_cast<std::uint32_t>(at);
    for (int b = 0; b < 4; ++b)
      rom[kTable + 4 * i + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(pointer >> (8 * b));
    std::copy(strings[i].begin(), strings[i].end(), rom.begin() + static_cast<std::ptrdiff_t>(at));
    at += strings[i].size();
  }
  return rom;
}

// The expectations show the walking rules. A message is recorded in the window shown when it
// starts, or in the one named by its first window change; a later change is ignored. A called
// string's message keeps the caller's window and is recorded with the caller as the opener. A
// message in a closed window is dropped. Each record lists the other open windows' boxes, and its
// line count is one more than its new lines.
TEST(CollectMessageWindows, FollowsWindowsCallsAndWindowChanges) {
  const auto rom = dialogue_image({
      {1,  0,    1,    0,    5,    14,   20, 6,   // window 0: a list at (5, 14), 20 x 6
       1,  1,    0,    0,    1,    1,    10, 4,   // window 1 at (1, 1), 10 x 4, now current
       4,  0,                                     // show window 0
       32, 0xA0, 0x82, 13,   0xA0, 0x82, 29,      // 0x12: two lines in window 0
       33, 1,    0,                               // call string 1
       32, 28,   1,    0xA0, 0x82, 28,   0,  29,  // 0x1c: window 1 chosen first; a later change counts for nothing
       3,  1,                                     // close window 1
       32, 28,   1,    0xA0, 0x82, 29,            // 0x26: window 1 is closed: not recorded
       3,  0xFF, 34},
      {32, 0xA0, 0x82, 13, 13, 29, 34},  // three lines in the caller's window 0
  });
  const auto positions = extraction::load_text_table(rom, "dialogue");
  ASSERT_TRUE(positions && *positions);
  // The last argument is the string the walk starts from, here string 0.
  const auto records = game::collect_message_windows(rom, "dialogue", **positions, 0);
  const CellBox list{5, 14, 20, 6};
  const CellBox small{1, 1, 10, 4};
  EXPECT_EQ(records.size(), 3u);
  EXPECT_EQ(records.at("dialogue/0/0x12"), (MessageWindow{list, "dialogue", 0, 1, 0, 2, {small}}));
  EXPECT_EQ(records.at("dialogue/1/0x0"), (MessageWindow{list, "dialogue", 0, 1, 0, 3, {small}}));
  EXPECT_EQ(records.at("dialogue/0/0x1c"), (MessageWindow{small, "dialogue", 0, 0, 1, 1, {list}}));
}

// Show 0xFF chose slot 3, the highest open slot, even though slot 1 was opened last and is
// current.
TEST(CollectMessageWindows, CallsNestFourDeepAndShowPicksTheHighestOpenWindow) {
  const auto rom = dialogue_image({
      {1,  0,    1,    0,  5, 14, 20, 6,  // window 0
       1,  3,    0,    0,  1, 1,  10, 4,  // window 3
       1,  1,    0,    0,  0, 10, 4,  4,  // window 1, now current
       4,  0xFF,                          // show the highest open window: 3
       32, 0xA0, 0x82, 29,                // 0x1a
       33, 1,    0,    34},
      {33, 2, 0, 34},
      {33, 3, 0, 34},
      {33, 4, 0, 34},
      {32, 0xA0, 0x82, 29, 33, 5, 0, 34},  // walked four calls deep; its own call is not followed
      {32, 0xA0, 0x82, 29, 34},
  });
  const auto positions = extraction::load_text_table(rom, "dialogue");
  ASSERT_TRUE(positions && *positions);
  const auto records = game::collect_message_windows(rom, "dialogue", **positions, 0);
  // Only strings 0 and 4 are recorded: calls go 0 → 1 → 2 → 3 → 4, and string 5, a fifth call
  // deep, is never walked.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records.at("dialogue/0/0x1a").window, 3u);
  EXPECT_EQ(records.at("dialogue/4/0x0").window, 3u);
}

// Two strings of 1,365 calls to each other would be 1,365 to the fourth power visits: each string is
// walked once per depth instead, and a check decodes at most its budget.
TEST(CollectMessageWindows, StringsCallingEachOtherAreWalkedOncePerDepth) {
  std::vector<std::uint8_t> first{1, 0, 1, 0, 5, 14, 20, 6, 32, 0xA0, 0x82, 29};  // window 0; a message at 0x8
  std::vector<std::uint8_t> second;
  for (int n = 0; n < 1'365; ++n) {
    first.insert(first.end(), {33, 1, 0});
    second.insert(second.end(), {33, 0, 0});
  }
  const auto rom = dialogue_image({first, second});
  const auto positions = extraction::load_text_table(rom, "dialogue");
  ASSERT_TRUE(positions && *positions);
  // The budget is passed by reference and lowered as the walk goes, so the caller can see how much
  // was spent.
  std::uint64_t budget = game::kCheckBudget;
  const auto records = game::collect_message_windows(rom, "dialogue", **positions, 0, budget);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records.at("dialogue/0/0x8").window, 0u);
  // String 0 at depths 0, 2 and 4, string 1 at depths 1 and 3: five walks of 1,365 calls and more.
  EXPECT_LT(game::kCheckBudget - budget, 5u * 1'400u);

  // A spent budget ends the walk where it is.
  std::uint64_t little = 2;
  EXPECT_TRUE(game::collect_message_windows(rom, "dialogue", **positions, 0, little).empty());
  EXPECT_EQ(little, 0u);
}

// No window shows more than a few hundred characters: an entry of more than 65,536 bytes is taken
// out of the catalogue with a warning of its own; one of exactly 65,536 stays.
TEST(FromPo, EntriesOfMoreThan65536BytesAreSkipped) {
  Catalogue catalogue;
  catalogue.messages = {{"dialogue/30/0x0", std::string(65'536, 'a')},
                        {"dialogue/31/0x0", std::string(65'537, 'a')},
                        {"port/menu/quit", std::string(100'000, 'W')}};
  catalogue.help = std::string(65'537, 'h');
  // from_po edits the catalogue in place: oversized entries and the help line are removed, and the
  // warnings it returns describe each one.
  const auto warnings = Translation::from_po(catalogue, romkit::make_fixture_rom(), latin_font());
  ASSERT_TRUE(warnings) << game::to_string(warnings.error());
  for (const std::string& expected : {std::string("dialogue/31/0x0: the text is 65537 bytes, more than 65536"),
                                      std::string("name-entry/help: the text is 65537 bytes, more than 65536"),
                                      std::string("port/menu/quit: the text is 100000 bytes, more than 65536")}) {
    EXPECT_NE(std::find(warnings->begin(), warnings->end(), expected), warnings->end()) << expected;
  }
  for (const std::string& warning : *warnings) {
    // The port entry is removed before the width checks run, so it gets no width warning.
    EXPECT_FALSE(warning.starts_with("port/menu/quit: needs")) << warning;  // not measured: it is gone
  }
  EXPECT_EQ(catalogue.messages.size(), 1u);
  EXPECT_TRUE(catalogue.messages.contains("dialogue/30/0x0"));
  // The oversized help line is reset to no value, not to an empty string.
  EXPECT_FALSE(catalogue.help.has_value());
}

TEST(FromPo, ChecksOnlyMessageKeysAgainstTheRom) {
  // Port texts, the help line and the labels need no ROM: an empty image serves.
  Catalogue catalogue;
  catalogue.messages = {{"port/reach/back", "BACKWARDS"},
                        {"port/menu/quit", "Q"},
                        {"dialogue/1/1a", "not a key"},
                        {"port/unknown", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"}};
  catalogue.help = kana(21);
  catalogue.pages = {game::AlphabetPage{kana(7), {}}, game::AlphabetPage{kana(8), {}}};
  catalogue.window_sizes["stale"] = WindowSize{1, 1};
  // An empty image is enough here because no key names a script table, so the ROM is never read.
  // "dialogue/1/1a" and the long "port/unknown" text add no warning.
  const auto warnings = Translation::from_po(catalogue, {}, latin_font());
  ASSERT_TRUE(warnings) << game::to_string(warnings.error());
  const std::uint64_t back = latin_font().tiny_text_width("BACKWARDS");
  std::vector<std::string> expected{
      "name-entry/alphabet/1: the label needs 64 pixels, the window holds 56",
      "name-entry/help: needs 168 pixels, the help line holds 160",
  };
  // This width depends on the fixture font, so the warning is expected only when "BACKWARDS" is
  // wider than 36 pixels.
  if (back > 36) expected.push_back(fmt::format("port/reach/back: needs {} pixels, the port allows 36", back));
  EXPECT_EQ(*warnings, expected);
  // from_po clears window_sizes before it fills them, so an entry from an earlier run does not
  // survive.
  EXPECT_TRUE(catalogue.window_sizes.empty());
}

TEST(FromPo, TableErrors) {
  const auto rom = romkit::make_fixture_rom(romkit::Revision::R1);
  struct Case {
    std::string key;
    std::vector<std::uint8_t> image;
    game::TranslationError error;
  };
  // An unknown table name, even an empty one, is reported together with the key it came from. A
  // 0x1000-byte image fails while its script tables are read, and that error wraps extraction's
  // own message.
  const std::vector<Case> cases{
      {"xyz/1/0x0", rom, game::TranslationError::NoSuchTable{"xyz", "xyz/1/0x0"}},
      {"/1/0x0", rom, game::TranslationError::NoSuchTable{"", "/1/0x0"}},
      {"part/0/0x0", std::vector<std::uint8_t>(0x1000), game::TranslationError::Rom{""}},
  };
  for (const auto& [key, image, error] : cases) {
    Catalogue catalogue;
    catalogue.messages = {{key, "x"}, {"port/menu/quit", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"}};
    const auto result = Translation::from_po(catalogue, image, latin_font());
    // Any one of these errors makes the whole result an error, with no warnings returned.
    ASSERT_FALSE(result) << key;
    if (std::holds_alternative<game::TranslationError::Rom>(error.kind)) {
      EXPECT_EQ(game::to_string(result.error()),
                "cannot read the script tables: " +
                    extraction::to_string(extraction::load_text_table(image, "part").error()));
    } else {
      EXPECT_EQ(result.error(), error) << key;
    }
  }
  // The text names the whole key, so the entry can be found in the file.
  Catalogue catalogue;
  catalogue.messages = {{"nope/1/0x0", "x"}};
  EXPECT_EQ(game::to_string(Translation::from_po(catalogue, rom, latin_font()).error()),
            "no script table named `nope` in the key `nope/1/0x0`");
}

// A line or a key may be megabytes long: the messages about it quote its first 60 bytes at most, cut
// between two characters, and give its length, as reading and checking a file does.
TEST(FromPo, MessagesQuoteOnlyTheStartOfALongLineOrKey) {
  const std::size_t megabyte = 1'000'000;
  const std::string x60(60, 'x');
  const std::string long_table(megabyte, 'n');
  const std::string long_key = "nope/1/0x" + std::string(megabyte, '0');
  // 19 kana fill 58 bytes; the 20th would end at 61.
  const std::string kana_line = "x" + kana(megabyte);
  struct Case {
    std::string po;
    std::string message;
  };
  const std::vector<Case> cases{
      {"msgctxt \"a\"\nmsgid \"b\"\nmsgstr \"c\"\n" + std::string(megabyte, 'x') + "\n",
       "line 4: cannot read `" + x60 + "\u2026` (1000000 bytes)"},
      {kana_line + "\n", "line 1: cannot read `x" + kana(19) + "\u2026` (3000001 bytes)"},
      // A control character is shown escaped, four bytes each: fifteen of them fill the quote.
      {"msgctxt \"a\"\nmsgid \"b\"\nmsgstr \"c\"\n" + std::string(megabyte, '\x01') + "\n",
       "line 4: cannot read `" + std::string(15, '\x01') + "\u2026` (1000000 bytes)"},
      {"\xEF\xBB\xBF" + std::string(megabyte, 'x') + "\n",
       "line 1: cannot read `" + x60 + "\u2026` (1000000 bytes): the file starts with a byte-order mark"},
      // The key starts with the cut table name, so it is not quoted a second time.
      {"msgctxt \"" + long_table + "/1/0x0\"\nmsgstr \"b\"\n",
       "no script table named `" + std::string(60, 'n') + "\u2026` (1000000 bytes)"},
      {"msgctxt \"" + long_key + "\"\nmsgstr \"b\"\n",
       "no script table named `nope` in the key `" + long_key.substr(0, 60) + "\u2026` (1000009 bytes)"},
      {"msgctxt \"" + std::string(megabyte, 'k') + "\"\nmsgstr \"" + std::string(70'000, 'b') + "\"\n",
       std::string(60, 'k') + "\u2026 (1000000 bytes): the text is 70000 bytes, more than 65536"},
  };
  const auto rom = romkit::make_fixture_rom(romkit::Revision::R1);
  // A case may fail while parsing or while checking, or may pass with warnings, and each must
  // yield exactly one message.
  for (const auto& [po, message] : cases) {
    std::vector<std::string> shown;
    auto catalogue = game::parse_po(po);
    if (!catalogue) {
      shown.push_back(game::to_string(catalogue.error()));
    } else if (auto checked = Translation::from_po(*catalogue, rom, latin_font()); !checked) {
      shown.push_back(game::to_string(checked.error()));
    } else {
      shown = *checked;
    }
    ASSERT_EQ(shown.size(), 1u) << message;
    EXPECT_EQ(shown[0], message);
    // shown_text escapes the control characters, so this checks the size of the message as shown:
    // 60 bytes of quote keep it far below 200.
    EXPECT_LT(base::shown_text(shown[0]).size(), 200u) << message;
  }
}

struct Checked {
  std::vector<std::string> warnings;
  Catalogue catalogue;
};

Checked check(romkit::Revision revision, Catalogue catalogue) {
  // The two fixture ROMs are built on the first call and shared by every later call.
  static const auto r1 = romkit::make_fixture_rom(romkit::Revision::R1);
  static const auto r0 = romkit::make_fixture_rom(romkit::Revision::R0);
  // The catalogue is taken by value so that the caller can see from_po's edits in the returned
  // copy without its own being changed.
  auto warnings = Translation::from_po(catalogue, revision == romkit::Revision::R1 ? r1 : r0, latin_font());
  EXPECT_TRUE(warnings) << game::to_string(warnings.error());
  // A failed check still returns no warnings and the catalogue, so the test goes on after
  // reporting the error.
  return {warnings ? *warnings : std::vector<std::string>{}, std::move(catalogue)};
}

TEST(FromPo, OverTheFixtureInBothRevisions) {
  namespace fs = romkit::fixture_scripts;
  namespace ts = romkit::translation_scripts;
  Catalogue catalogue;
  catalogue.messages = {
      {"dialogue/10/0x8", kana(18)},                                   // 144 pixels in a text window of 20: fits
      {"dialogue/11/0x8", kana(18) + "\u30FC"},                        // 152 pixels: 21 cells
      {"dialogue/12/0x8", kana(29)},                                   // 232 pixels: too wide
      {fmt::format("dialogue/{}/0x8", ts::kGrowingList), "a\nb\nc"},   // three lines: height 8
      {fmt::format("dialogue/{}/0x20", ts::kCrowdedList), "a\nb\nc"},  // would cover window 1
      {fmt::format("dialogue/{}/0x8", fs::kCallChain), "Hi"},          // walks the call chain
      {fmt::format("dialogue/{}/0x0", fs::kCallMiddle), kana(19)},     // shown in the caller's window
      {fmt::format("dialogue/{}/0x0", fs::kTwoWindows), kana(1)},      // no message at 0: not checked
      {"dialogue/6/0x0", kana(40)},                                    // no such string
      {"part/316/0x0", kana(9)},                                       // 72 pixels: the part window
      {"part/317/0x0", kana(20)},                                      // not a part name
  };
  // The width of "a\nb\nc" comes from the font, so it is measured here and not written out.
  const TextMeasure abc = measure("a\nb\nc");
  const Checked r1 = check(romkit::Revision::R1, catalogue);
  const Checked r0 = check(romkit::Revision::R0, catalogue);
  EXPECT_EQ(r1.warnings,
            (std::vector<std::string>{
                "dialogue/12/0x8: needs 232 pixels, a window can hold 224",
                fmt::format("dialogue/701/0x20: needs {} pixels, but a larger window would cover the one at (5, 6)",
                            abc.width),
            }));
  // Sizes are keyed by the opening string and window, not by the message: "dialogue/11/0x8" gives
  // "dialogue/11/0x0". kCallMiddle's kana(19), 152 pixels, is the other 152-pixel entry, filed
  // under string 2, which opened the window. The part name's 72 pixels are filed under the part
  // window "system/16/0x2".
  EXPECT_EQ(r1.catalogue.window_sizes, (Sizes{
                                           {"dialogue/11/0x0", {152, 0}},
                                           {"dialogue/2/0x0", {152, 0}},
                                           {"dialogue/700/0x0", {abc.width, 3}},
                                           {"system/16/0x2", {72, 0}},
                                       }));
  // Both fixture revisions must produce the same warnings and the same edited catalogue.
  EXPECT_EQ(r0.warnings, r1.warnings);
  EXPECT_EQ(r0.catalogue, r1.catalogue);
}

TEST(FromPo, PartNamesWidenThePartWindowFrom65Pixels) {
  struct Case {
    std::string key;
    std::string text;
    std::optional<std::uint64_t> width;
  };
  // The part window gets a size only from 65 pixels up: 64 pixels add no entry, 65 add {65, 0}.
  // Texts under system strings 17 and 21 also widen it, while those under string 18 do not.
  const std::vector<Case> cases{
      {"part/0/0x0", "{var0:7}a.", std::nullopt},  // 56 + 6 + 2 pixels
      {"part/316/0x0", "{var0:7}a(", 65},         {"system/17/0x0", kana(9), 72}, {"system/21/0x0", kana(9), 72},
      {"system/18/0x0", kana(9), std::nullopt},
  };
  // {var0:7} is 56 pixels and "a." adds 8, so this text is 64 pixels, one short of the limit.
  EXPECT_EQ(measure(cases[0].text).width, 64u);
  for (const Case& c : cases) {
    Catalogue catalogue;
    catalogue.messages = {{c.key, c.text}};
    const auto sizes = check(romkit::Revision::R1, std::move(catalogue)).catalogue.window_sizes;
    if (c.width) {
      EXPECT_EQ(sizes, (Sizes{{"system/16/0x2", {*c.width, 0}}})) << c.key;
    } else {
      EXPECT_FALSE(sizes.contains("system/16/0x2")) << c.key;
    }
  }
}

TEST(FromPo, TheGrownWindowOpensLargerAndShowsTheTranslation) {
  namespace ts = romkit::translation_scripts;
  const auto rom = romkit::make_fixture_rom(romkit::Revision::R0);
  Catalogue catalogue;
  catalogue.messages = {{fmt::format("dialogue/{}/0x8", ts::kGrowingList), "Go on\nStop\nWait"}};
  // from_po must run before the catalogue is moved into the hook, because it is what writes the
  // window sizes that place_window reads.
  ASSERT_TRUE(Translation::from_po(catalogue, rom, latin_font()));
  game::Windows windows(rom, "Hero");
  game::install_hook(windows.hooks(), std::make_unique<Translation>(std::move(catalogue)));
  const auto positions = extraction::load_text_table(rom, "dialogue");
  ASSERT_TRUE(positions && *positions);
  game::ScriptRunner runner("dialogue", **positions);
  ASSERT_TRUE(runner.start(ts::kGrowingList));
  ASSERT_TRUE(runner.step(rom, {}, windows));
  // These match the "three lines, kept above the bottom" placement: 8 rows would end at row 22
  // from y 14, so the window opens at y 12.
  const game::Window* w = windows.slot(0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->x, 5u);
  EXPECT_EQ(w->y, 12u);
  EXPECT_EQ(w->width, 20u);
  EXPECT_EQ(w->height, 8u);
}

}  // namespace
