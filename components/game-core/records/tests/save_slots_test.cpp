#include "game-core/records/save_slots.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "game-core/text/port_text.hpp"
#include "game-core/text/windows.hpp"
#include "text-support/support.hpp"

namespace {

using game::CellRect;
using game::SaveSlots;
using game::SlotChoice;
using game::SlotSummary;
using game::Windows;
using platform::ButtonSet;
namespace pb = platform::buttons;

ButtonSet key(platform::Button b) {
  ButtonSet set;
  set.insert(b);
  return set;
}

SlotSummary saved(std::string name, std::uint8_t level, std::uint8_t area, std::uint32_t money) {
  return SlotSummary::Saved{std::move(name), money, level, area};
}
const SlotSummary kEmpty = SlotSummary::Empty{};
const SlotSummary kBroken = SlotSummary::Broken{};

// The texts as the screen writes them (the port's defaults), spelled out here.
const std::u32string kGap = U"\u3000";
const std::u32string kEmptyText = U"データなし";
const std::u32string kBrokenText = U"こわれたデータ";
const std::u32string kLoadHelp = U"どのデータからつづけますか？";
const std::u32string kSaveHelp = U"どのスロットにセーブしますか？";
const std::u32string kAutosaveHelp = U"マップ移動時のオートセーブです";

// A line of a saved slot whose mark and name are `cells` 8-pixel characters: ideographic spaces
// pad it to cell 11, then the level.
std::u32string saved_line(std::u32string start, std::size_t cells, std::u32string level_digits) {
  return start + std::u32string(11 - cells, U'\u3000') + U"Ｌｖ" + level_digits;
}

struct Screen {
  Windows windows{formats::RomImage{}, "テラ"};
  SaveSlots slots;

  explicit Screen(SaveSlots s) : slots(std::move(s)) {
    windows.set_font(game::LatinFont());
    // The pause menu's help window is open before the list comes.
    if (!slots.open_help) windows.open(slots.help_window, 32, CellRect{0, 14, 30, 6}.pack(), 4);
    slots.draw_list(ButtonSet{}, windows);
  }
  // Presses one key for a step, then lets a step pass: a choice reports the step after it ends.
  SlotChoice act(platform::Button b) {
    const auto pressed = slots.update({}, key(b), windows);
    EXPECT_TRUE(pressed && *pressed == SlotChoice(SlotChoice::Stay{}));
    const auto after = slots.update({}, ButtonSet{}, windows);
    EXPECT_TRUE(after);
    return after ? *after : SlotChoice(SlotChoice::Stay{});
  }
  const game::Window& list() const { return *windows.slot(slots.list_window); }
  const game::Window& help() const { return *windows.slot(slots.help_window); }
};

SaveSlots title(std::vector<SlotSummary> entries, bool autosave = true) {
  return SaveSlots::for_continue(std::move(entries), autosave, {});
}

TEST(SaveSlots, TheListShowsMarksNamesLevelsAndNotesAndOpensTallEnough) {
  // Autosave and four slots on the title: marks Ａ, １ to ４; 12 cells high, grown upward from y 3.
  Screen s(title({saved("テラ", 12, 3, 500), kEmpty, kBroken, saved("ミオ", 7, 1, 0), kEmpty}));
  const std::vector<std::u32string> lines{
      saved_line(U"Ａ" + kGap + U"テラ", 4, U"１２"), U"１" + kGap + kEmptyText, U"２" + kGap + kBrokenText,
      saved_line(U"３" + kGap + U"ミオ", 4, U"７"),   U"４" + kGap + kEmptyText,
  };
  EXPECT_EQ(s.list().lines, lines);
  EXPECT_EQ(s.list().kind, 33);
  EXPECT_EQ(s.list().flags, 4);
  EXPECT_EQ((CellRect{static_cast<std::uint8_t>(s.list().x), static_cast<std::uint8_t>(s.list().y),
                      static_cast<std::uint8_t>(s.list().width), static_cast<std::uint8_t>(s.list().height)}),
            (CellRect{5, 1, 20, 12}));
  EXPECT_EQ(s.help().kind, 32);
  EXPECT_EQ(std::make_pair(s.help().y, s.help().height), std::make_pair(std::uint64_t{14}, std::uint64_t{6}));
  EXPECT_TRUE(s.list().visible && s.help().visible);
  // The autosave holds a game: its help line, then its area and money.
  EXPECT_EQ(s.help().lines, (std::vector<std::u32string>{kAutosaveHelp, U"エリア３　所持金５００Ｇ"}));
  EXPECT_EQ(s.windows.list_cursor(s.slots.list_window), 0u);
  EXPECT_TRUE(s.list().in_list_mode());
}

TEST(SaveSlots, ListRectangles) {
  struct Case {
    const char* name;
    CellRect configured;
    std::size_t entries;
    CellRect opened;
  };
  const Case cases[] = {
      {"five entries need 12 cells: grows up two", {5, 3, 20, 10}, 5, {5, 1, 20, 12}},
      {"four entries fit", {5, 3, 20, 10}, 4, {5, 3, 20, 10}},
      {"no entries", {5, 3, 20, 10}, 0, {5, 3, 20, 10}},
      {"the top stops at row 0 and the rest grows down", {8, 0, 22, 10}, 6, {8, 0, 22, 14}},
      {"ten entries would need 22 rows: capped at the screen", {5, 3, 20, 10}, 10, {5, 0, 20, 20}},
      {"127 entries would need 255", {5, 3, 20, 10}, 127, {5, 0, 20, 20}},
      {"a rectangle tall enough stays as it is", {0, 4, 20, 20}, 9, {0, 4, 20, 20}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CellRect::unpack(game::slot_list_rect(c.configured.pack(), c.entries)), c.opened) << c.name;
  }
}

TEST(SaveSlots, TheAutosaveAndNineSlotsScrollInAListAsTallAsTheScreen) {
  std::vector<SlotSummary> entries(9, kEmpty);
  entries.push_back(saved("テラ", 2, 4, 10));
  Screen s(title(std::move(entries)));
  EXPECT_EQ((CellRect{static_cast<std::uint8_t>(s.list().x), static_cast<std::uint8_t>(s.list().y),
                      static_cast<std::uint8_t>(s.list().width), static_cast<std::uint8_t>(s.list().height)}),
            (CellRect{5, 0, 20, 20}));
  EXPECT_EQ(s.windows.line_count(s.slots.list_window), 10u);
  // The cursor starts on the only game, the last entry: the list scrolls one line to show it.
  EXPECT_EQ(s.slots.cursor, 9u);
  EXPECT_EQ(s.list().scroll_top, 1u);
  EXPECT_EQ(s.list().lines.back(), saved_line(U"９" + kGap + U"テラ", 4, U"２"));
  for (int i = 0; i < 9; ++i) s.act(pb::up);
  EXPECT_EQ(s.slots.cursor, 0u);
  EXPECT_EQ(s.list().scroll_top, 0u);
  EXPECT_EQ(s.help().lines, std::vector<std::u32string>{kAutosaveHelp});
  for (int i = 0; i < 9; ++i) s.act(pb::down);
  EXPECT_EQ(s.list().scroll_top, 1u);
  EXPECT_EQ(s.act(pb::a), SlotChoice(SlotChoice::Chosen{9}));
}

TEST(SaveSlots, ContinuingMovesRefusesEmptySlotsAndChoosesBrokenOnes) {
  Screen s(title({saved("テラ", 12, 3, 500), kEmpty, kBroken}));
  s.windows.take_queued_sounds();

  // Onto an empty slot: the help keeps a single line.
  EXPECT_EQ(s.act(pb::down), SlotChoice(SlotChoice::Stay{}));
  EXPECT_EQ(s.slots.cursor, 1u);
  EXPECT_EQ(s.help().lines, std::vector<std::u32string>{kLoadHelp});

  // A on it: the confirm sound, then the refusal, and the list waits again on the same entry.
  EXPECT_EQ(s.act(pb::a), SlotChoice(SlotChoice::Stay{}));
  EXPECT_EQ(s.windows.take_queued_sounds(), (std::vector<std::uint8_t>{game::kSoundCursor, game::kSoundConfirm, 79}));
  EXPECT_TRUE(s.list().in_list_mode());

  // Back up onto the game: the area-and-money line comes back.
  EXPECT_EQ(s.act(pb::up), SlotChoice(SlotChoice::Stay{}));
  EXPECT_EQ(s.help().lines.size(), 2u);

  // A broken slot can be chosen; the list leaves list mode so no cursor shows.
  s.act(pb::down);
  s.act(pb::down);
  EXPECT_EQ(s.act(pb::a), SlotChoice(SlotChoice::Chosen{2}));
  EXPECT_FALSE(s.list().in_list_mode());
  EXPECT_EQ(s.help().lines, std::vector<std::u32string>{kLoadHelp});
}

TEST(SaveSlots, SavingChoosesEmptySlotsAndBCancelsWithItsSound) {
  {
    Screen s(SaveSlots::for_save({kEmpty, saved("テラ", 1, 0, 0)}, 8, 0));
    EXPECT_EQ(s.help().lines, std::vector<std::u32string>{kSaveHelp});
    EXPECT_EQ(s.list().lines.front(), U"１" + kGap + kEmptyText);
    EXPECT_EQ(s.act(pb::a), SlotChoice(SlotChoice::Chosen{0}));
  }
  {
    Screen s(SaveSlots::for_save({kEmpty, saved("テラ", 1, 0, 0)}, 8, 1));
    s.windows.take_queued_sounds();
    EXPECT_EQ(s.act(pb::b), SlotChoice(SlotChoice::Cancelled{1}));
    EXPECT_EQ(s.windows.take_queued_sounds(), std::vector<std::uint8_t>{63});
    EXPECT_FALSE(s.list().in_list_mode());
  }
}

TEST(SaveSlots, AStaleCursorIsLimitedToTheLastEntry) {
  Screen s(SaveSlots::for_save({kEmpty, kEmpty, saved("テラ", 5, 9, 77)}, 8, 7));
  EXPECT_EQ(s.slots.cursor, 2u);
  EXPECT_EQ(s.windows.list_cursor(s.slots.list_window), 2u);
  EXPECT_EQ(s.help().lines, (std::vector<std::u32string>{kSaveHelp, U"エリア９　所持金７７Ｇ"}));
  EXPECT_EQ(s.act(pb::a), SlotChoice(SlotChoice::Chosen{2}));
}

TEST(SaveSlots, TheContinueCursorStartsOnTheGameWrittenLast) {
  using Time = std::optional<std::filesystem::file_time_type>;
  const auto at = [](int seconds) { return Time(std::filesystem::file_time_type(std::chrono::seconds(seconds))); };
  const SlotSummary game = saved("テラ", 1, 0, 0);
  struct Case {
    const char* name;
    std::vector<SlotSummary> slots;
    std::vector<Time> written;
    std::size_t cursor;
  };
  const Case cases[] = {
      {"the latest game", {game, game, game}, {at(5), at(9), at(7)}, 1},
      {"the lower index on a tie", {game, game, game}, {at(5), at(9), at(9)}, 1},
      {"an empty slot's time does not count", {game, kEmpty}, {at(1), at(9)}, 0},
      {"without times the first game", {kEmpty, kBroken, game, game}, {}, 2},
      {"no game at all", {kEmpty, kBroken}, {at(1), at(2)}, 0},
      {"times before the clock's epoch compare as signed", {game, game, game}, {at(-9), at(3), at(-1)}, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SaveSlots::for_continue(c.slots, true, c.written).cursor, c.cursor) << c.name;
  }
}

TEST(SaveSlots, CloseClosesWhatTheScreenOpenedAndOnlyClearsABorrowedHelpWindow) {
  Screen title_screen(title({kEmpty}));
  title_screen.slots.close(title_screen.windows);
  EXPECT_EQ(title_screen.windows.slot(1), nullptr);
  EXPECT_EQ(title_screen.windows.slot(2), nullptr);

  Windows windows{formats::RomImage{}, "テラ"};
  windows.open(0, 32, CellRect{0, 14, 30, 6}.pack(), 4);
  windows.put_text(0, "menu help");
  SaveSlots pause = SaveSlots::for_save({kEmpty}, 8, 0);
  pause.draw_list(ButtonSet{}, windows);
  pause.close(windows);
  EXPECT_EQ(windows.slot(4), nullptr);
  ASSERT_NE(windows.slot(0), nullptr);
  EXPECT_TRUE(windows.slot(0)->lines.empty());
}

TEST(SaveSlots, EveryEntryStaysOneLineWhateverTheSavedName) {
  // Names come from save files: a line feed or a name wider than the room before the level would
  // otherwise add a line and put the cursor on the wrong slot.
  Screen s(SaveSlots::for_save({saved("Al\nex", 3, 0, 0), saved(std::string(54, 'W') + "i", 4, 0, 0), kEmpty}, 8, 0));
  ASSERT_EQ(s.list().lines.size(), 3u);
  EXPECT_EQ(s.list().lines[0].find(U'\n'), std::u32string::npos);
  EXPECT_NE(s.list().lines[1].find(U"Ｌｖ４"), std::u32string::npos);
  EXPECT_LE(s.list().widths[1], s.list().wrap_width());
  // The name is cut where the first letter would pass the level's column: no narrower one follows.
  EXPECT_NE(s.list().lines[1].find(U"WW"), std::u32string::npos);
  EXPECT_EQ(s.list().lines[1].find(U'i'), std::u32string::npos);
  EXPECT_EQ(s.list().lines[2], U"３" + kGap + kEmptyText);
  s.act(pb::down);
  s.act(pb::down);
  EXPECT_EQ(s.act(pb::a), SlotChoice(SlotChoice::Chosen{2}));

  // Nine 8-pixel letters after the mark and the gap end exactly at the level's column; a tenth is cut.
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += "テ";
  Screen exact(SaveSlots::for_save({saved(nine, 3, 0, 0), saved(nine + "ラ", 3, 0, 0)}, 8, 0));
  const std::u32string letters(9, U'テ');
  EXPECT_EQ(exact.list().lines,
            (std::vector<std::u32string>{U"１" + kGap + letters + U"Ｌｖ３", U"２" + kGap + letters + U"Ｌｖ３"}));
}

TEST(SaveSlots, AHookAnswersTheTexts) {
  class Texts : public game::GameHook {
   public:
    std::string_view name() const override { return "translation"; }
    std::optional<std::string> port_text(std::string_view key) const override {
      if (key == "port/save-slots/empty") return "Empty";
      if (key == "port/save-slots/autosave") return "A";
      return std::nullopt;
    }
  };
  Windows windows{formats::RomImage{}, "テラ"};
  windows.set_font(game::LatinFont());
  game::install_hook(windows.hooks(), std::make_unique<Texts>());
  SaveSlots screen = title({kEmpty, kEmpty});
  screen.draw_list(ButtonSet{}, windows);
  EXPECT_EQ(windows.slot(1)->lines, (std::vector<std::u32string>{U"A" + kGap + U"Empty", U"１" + kGap + U"Empty"}));
}

TEST(SaveSlots, TheGrownListReachesTheFrame) {
  const text_test::FixtureFont font;
  const gba::WindowSkin skin = text_test::skin_of(64);
  Screen s(title({kEmpty, kEmpty, kEmpty, kEmpty, kEmpty}));
  s.windows.freeze_all();
  platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, text_test::kBackdrop);
  s.windows.draw(frame, skin, font.renderer());
  // The list's top-left corner moved up to row 1; row 3, where it was configured, is inside it.
  EXPECT_NE(text_test::tile_at_cell(frame, skin, 5, 1), -1);
  EXPECT_EQ(text_test::tile_at_cell(frame, skin, 5, 0), -1);
  EXPECT_EQ(text_test::tile_at_cell(frame, skin, 5, 1), text_test::tile_at_cell(frame, skin, 0, 14));
}

}  // namespace
