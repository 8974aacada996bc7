// The second list and its screens, driven through Menu::update on the fixture cartridge.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game-core/menu/menu.hpp"
#include "game-core/text/text_renderer.hpp"
#include "game-core/text/windows.hpp"
#include "romkit/fixture.hpp"
#include "romkit/game_state.hpp"
#include "romkit/menu.hpp"
#include "romkit/party.hpp"

namespace game {
namespace {

namespace pb = platform::buttons;

// Tests for the pause menu's second list and the screens it leads to: party status, the unit list
// and its detail pages, the part, research and core lists, refusals on empty lists, page turning,
// the reach plate and the unit picture. Each test builds save bytes with seven_teams and wraps
// them in MenuRun, which owns the ROM view, the Windows and a Menu created over the same image.
// MenuRun drives Menu::update one frame per step with the held buttons. open reaches the second
// list through the pause menu and choose confirms a row. The checks then read window lines, Menu
// fields, queued sounds and the work bytes.
const std::vector<std::uint8_t>& fixture_rom() {
  static const auto rom = romkit::make_fixture_rom();
  return rom;
}

// Shorthand for romkit::menu_marker, so expected text can be built from a marker number.
std::u32string m(std::size_t n) { return romkit::menu_marker(n); }

// Seven characters on units of kind 1 (unit 2 wrecked), the hero's and the last in the formation.
romkit::GameStateBuilder seven_teams(std::uint16_t first_kind = 1) {
  // The builder comes back unfinished, so a test can add part stock, cores or research before
  // calling take().
  romkit::GameStateBuilder state;
  state.empty_party().area(2).party_level(7);
  for (std::uint8_t u = 0; u < 7; ++u) {
    romkit::UnitSpec unit;
    // Only unit 0 takes first_kind, so a test can give the hero's unit a kind with a sprite sheet
    // (20) while the others stay kind 1.
    unit.kind = u == 0 ? first_kind : 1;
    // HP drops by one per unit, from 480 on unit 0 to 474 on unit 6, so the status lines differ
    // from one another.
    unit.hp = 480 - u;
    unit.max_hp = 500;
    unit.ep = unit.max_ep = 40;
    unit.stat_a = 30;
    unit.stat_b = 20;
    unit.grade = 3;
    // Slot 0 holds part 1 and slot 5 part 3; the 0xFFFF entries are what the detail pages later
    // show as empty slots.
    unit.parts = {1, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 3};
    unit.slot_flags = {1, 2, 1, 0, 0, 3};
    // Flag 0x800 on unit 2 is the wrecked state that the status test expects to see drawn in place
    // of HP.
    if (u == 2) unit.flags = 0x800;
    state.unit(u, unit);
    // The hero is character 0 and every other unit u carries character u + 4, so characters 5 to
    // 10.
    state.character(u == 0 ? 0 : u + 4u, 0x0A, u);
  }
  state.unit_count(7).formation(0, 0, 0).formation(4, 2, 6);
  return state;
}

// Test harness: rom and windows are built from the same image, and the Menu is created with status
// {2, 0, 0, 3} over the given work bytes.
struct MenuRun {
  explicit MenuRun(std::vector<std::uint8_t> work, formats::RomImage image = fixture_rom())
      : rom(image), windows(image, "\u30CF\u30E4"), menu(*Menu::create(image, {2, 0, 0, 3}, std::move(work))) {}

  // Runs one frame. A failed update stops the test through ASSERT. Any outcome other than Stay is
  // kept in last, so a Closed reached a few frames earlier is still visible.
  void step(platform::ButtonSet held = {}) {
    auto outcome = menu.update(rom, held, windows);
    ASSERT_TRUE(outcome) << fmt::format("{}", outcome.error());
    if (*outcome != MenuOutcome::Stay) last = *outcome;
  }
  // Holds b for a single frame, then releases it for after frames (8 by default) so transitions
  // settle before the next check.
  void press(platform::Button b, int after = 8) {
    platform::ButtonSet set;
    set.insert(b);
    step(set);
    for (int i = 0; i < after; ++i) step();
  }
  // Sixty idle frames let the pause menu appear before row 0 is confirmed. The state check stops
  // callers from pressing into the wrong screen.
  void open() {
    ASSERT_TRUE(menu.open_pause_menu(rom, windows));
    for (int i = 0; i < 60; ++i) step();
    press(pb::a);  // main row 0
    ASSERT_EQ(menu.state, MenuState::of(MenuTag::SubList));
  }
  // Row counts from the current cursor, with two idle frames after each down so every move
  // registers as a new press.
  void choose(int row) {
    for (int i = 0; i < row; ++i) press(pb::down, 2);
    press(pb::a);
  }
  // Returns an empty string when the window is not open or is too short, so a check on a missing
  // line fails by comparison instead of crashing.
  std::u32string line(std::uint8_t w, std::size_t i) const {
    const Window* win = windows.slot(w);
    return win != nullptr && i < win->lines.size() ? win->lines[i] : U"";
  }
  // Every line of the window, a line feed between two.
  std::u32string text(std::uint8_t w) const {
    std::u32string all;
    const Window* win = windows.slot(w);
    if (win == nullptr) return all;
    for (const auto& l : win->lines) all += (all.empty() ? U"" : U"\n") + l;
    return all;
  }
  // This takes and clears the sound queue. A second call therefore sees only the sounds queued
  // after the first, which is why tests drain the queue before the action they check.
  bool played(std::uint8_t song) {
    const auto sounds = windows.take_queued_sounds();
    return std::find(sounds.begin(), sounds.end(), song) != sounds.end();
  }

  formats::RomImage rom;
  Windows windows;
  Menu menu;
  // Last outcome other than Stay that step saw.
  MenuOutcome last = MenuOutcome::Stay;
};

// Row 0 opens party status with six lines in window 1. Confirming returns to the second list.
TEST(MenuSecondList, PartyStatusShowsTheFormation) {
  const auto work = seven_teams().take();
  MenuRun run(work);
  ASSERT_NO_FATAL_FAILURE(run.open());
  ASSERT_NO_FATAL_FAILURE(run.choose(0));
  ASSERT_EQ(run.menu.state, MenuState::of(MenuTag::PartyStatus));
  const Window* w = run.windows.slot(1);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->lines.size(), 6u);
  // The hero: HP ends in cell 14, "／" in cell 15, then the maximum and the EP pair.
  EXPECT_NE(run.line(1, 0).find(U"\uFF14\uFF18\uFF10\uFF0F\u3000\uFF15\uFF10\uFF10"), std::u32string::npos);
  EXPECT_EQ(run.line(1, 1), U"\u30FC\u30FC");
  // Slot 4 holds the wrecked unit: 87 in place of its HP.
  EXPECT_NE(run.line(1, 4).find(m(87)), std::u32string::npos);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_EQ(run.menu.state, MenuState::of(MenuTag::SubList));
  // The status screen only reads the save, so the work bytes equal the ones passed in.
  EXPECT_EQ(run.menu.work, work);
}

// Row 1 opens the unit list: seven records at six per page, so the second page holds one row.
TEST(MenuSecondList, UnitListPagesOfSix) {
  MenuRun run(seven_teams().take());
  ASSERT_NO_FATAL_FAILURE(run.open());
  ASSERT_NO_FATAL_FAILURE(run.choose(1));
  ASSERT_EQ(run.menu.state, MenuState::of(MenuTag::UnitList));
  ASSERT_EQ(run.menu.teams.records.size(), 7u);
  EXPECT_EQ(run.windows.slot(3)->lines.size(), 6u);
  // Four downs put the cursor on row 4 of the first page.
  for (int i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 12));
  EXPECT_EQ(run.menu.unit_cursor, 4u);
  // Drains the move sounds so played() below sees only what the page turn queues.
  run.windows.take_queued_sounds();
  // R from row 4 lands on the second page's only row; L goes back to row 0 of the first.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::r));
  EXPECT_EQ(run.menu.unit_cursor, 6u);
  EXPECT_EQ(run.windows.slot(3)->lines.size(), 1u);
  EXPECT_TRUE(run.played(kSongChange));
  // R on the last page keeps the cursor and queues no change song.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::r));
  EXPECT_EQ(run.menu.unit_cursor, 6u);
  EXPECT_FALSE(run.played(kSongChange));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::l));
  EXPECT_EQ(run.menu.unit_cursor, 0u);
  EXPECT_EQ(run.windows.slot(3)->lines.size(), 6u);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
  EXPECT_EQ(run.menu.state, MenuState::of(MenuTag::SubList));
  EXPECT_TRUE(run.played(kSongCancel));
}

TEST(MenuSecondList, BonusSigns) {
  MenuRun run(seven_teams().take());
  run.menu.teams.records[0].bonuses = {-15, 0, 7, 100, -1};
  // Opening the list directly skips the pause menu, and window 1 holds the highlighted record's
  // pane.
  ASSERT_TRUE(run.menu.open_unit_list(run.rom, run.windows));
  EXPECT_EQ(run.line(1, 1).substr(run.line(1, 1).size() - 5), U"\uFF0D\u3000\uFF11\uFF15\uFF05");
  EXPECT_EQ(run.line(1, 2).substr(run.line(1, 2).size() - 5), U"\uFF0B\u3000\u3000\uFF10\uFF05");
  EXPECT_EQ(run.line(1, 4).substr(run.line(1, 4).size() - 5), U"\uFF0B\uFF11\uFF10\uFF10\uFF05");
}

TEST(MenuSecondList, UnitDetailAndItsSixPartPages) {
  const auto work = seven_teams().take();
  MenuRun run(work);
  ASSERT_NO_FATAL_FAILURE(run.open());
  ASSERT_NO_FATAL_FAILURE(run.choose(1));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, MenuState::of(MenuTag::UnitPage));
  // The detail screen sets the picture flag and records the unit's kind; the part pages below
  // clear the flag.
  EXPECT_EQ(run.menu.vorak_shown, 1u);
  EXPECT_EQ(run.menu.vorak_kind, 1);
  // The pane shows marker 81, HP 480, marker 86 and the maximum 500 on one line, with stat_b (20)
  // after marker 84 on a later line.
  EXPECT_NE(run.text(1).find(m(81) + U"\u3000\uFF14\uFF18\uFF10" + m(86) + U"\u3000\uFF15\uFF10\uFF10\n"),
            std::u32string::npos);
  EXPECT_NE(run.text(1).find(U"\n" + m(84) + U"\u3000\uFF12\uFF10" + m(39) + U"\n"), std::u32string::npos);

  // A walks pages 0 to 5: slots 0 to 2 into panes 1 to 3, then 3 to 5 into the same panes.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_EQ(run.menu.state, MenuState::unit_page_next(0));
  EXPECT_EQ(run.menu.vorak_shown, 0u);
  EXPECT_EQ(run.line(1, 0), m(214) + m(41) + U"\u3042");  // slot kind 1 holding part 1
  EXPECT_EQ(run.line(1, 1).substr(0, m(94).size()), m(94));
  // Each further A advances one page, through page 5.
  for (std::uint64_t page = 1; page <= 5; ++page) {
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    EXPECT_EQ(run.menu.state, MenuState::unit_page_next(page));
  }
  EXPECT_EQ(run.line(2, 0), m(213));  // slot 4 is empty
  // A on the last page returns to the list with the cursor back on row 0.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_EQ(run.menu.state, MenuState::of(MenuTag::UnitList));
  EXPECT_EQ(run.menu.unit_cursor, 0u);

  // B on a page goes back to the list too.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  // The two presses above opened the detail and then page 0, so B is pressed on a part page.
  // Draining the queue first means only B can queue the cancel song.
  run.windows.take_queued_sounds();
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
  EXPECT_EQ(run.menu.state, MenuState::of(MenuTag::UnitList));
  EXPECT_TRUE(run.played(kSongCancel));
  // None of these screens writes to the work bytes.
  EXPECT_EQ(run.menu.work, work);
}

// With only core 63 held, rows 2, 3 and 4 (parts, research, cores) have nothing to list. Each
// shows message 57, 58 or 60 in window 0 and plays the refused song, and A returns to the second
// list with the continue song.
TEST(MenuSecondList, EmptyListsRefuseAndComeBack) {
  romkit::GameStateBuilder only_core_63 = seven_teams();
  only_core_63.core(63, 1);
  const auto work = std::move(only_core_63).take();
  for (const auto& [row, script] : std::vector<std::pair<int, std::size_t>>{{2, 57}, {3, 58}, {4, 60}}) {
    // A fresh MenuRun per row, over the same bytes, keeps one refusal from leaking state into the
    // next.
    MenuRun run(work);
    ASSERT_NO_FATAL_FAILURE(run.open());
    run.windows.take_queued_sounds();
    ASSERT_NO_FATAL_FAILURE(run.choose(row));
    EXPECT_EQ(run.menu.state, MenuState::message(2)) << row;
    EXPECT_EQ(run.line(0, 0), m(script));
    EXPECT_TRUE(run.played(kSongRefused));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    EXPECT_EQ(run.menu.state, MenuState::of(MenuTag::SubList));
    EXPECT_TRUE(run.played(kSongContinue));
    EXPECT_EQ(run.menu.work, work);
  }
}

TEST(MenuSecondList, PartListDescribesTheHighlightedPart) {
  // Part 1 becomes a weapon of power 12.75 with all four attributes; parts 3 and 149 are in stock too.
  std::vector<std::uint8_t> patched = fixture_rom();
  const std::size_t record = romkit::party_offsets::kPartRecords + 24;
  patched[record] = 0x01;
  patched[record + 1] = 0x3C;
  patched[record + 12] = 0x00;
  patched[record + 13] = 0xC0;
  patched[record + 14] = 0x0C;
  patched[record + 15] = 0x00;
  romkit::GameStateBuilder state = seven_teams();
  state.part_stock(1, 2).part_stock(3, 1).part_stock(149, 4);
  const auto work = std::move(state).take();
  // The patched image replaces the usual one for the ROM view, the Windows and the Menu alike.
  MenuRun run(work, patched);
  ASSERT_NO_FATAL_FAILURE(run.open());
  ASSERT_NO_FATAL_FAILURE(run.choose(2));
  ASSERT_EQ(run.menu.state, MenuState::of(MenuTag::PartList));
  // The list holds the stocked part numbers, here 1, 3 and 149.
  EXPECT_EQ(run.menu.part_list, (std::vector<std::uint16_t>{1, 3, 149}));
  // Name, eight columns, the count.
  EXPECT_EQ(run.line(2, 0), U"\u3042" + std::u32string(7, U'\u3000') + U"\u30FB\uFF12");
  // The power truncates; the attributes go two to a line.
  const std::u32string pane = run.text(1);
  EXPECT_NE(pane.find(m(104) + U"\u3000\uFF11\uFF12"), std::u32string::npos);
  EXPECT_NE(pane.find(m(206) + U"\n\u3000" + m(208) + U"\u3000" + m(209) + U"\n\u3000" + m(210) + U"\u3000" + m(211) +
                      U"\n\u3000"),
            std::u32string::npos);

  // Down shows part 3's stacked effect; A goes back to the second list without a song.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 12));
  // shown is the index of the entry described in the pane, here part 3 at index 1.
  EXPECT_EQ(run.menu.part_pages.shown, std::optional<std::size_t>(1));
  EXPECT_EQ(run.text(1).substr(0, 4 + m(175).size()), U"\u3042\u3042\n\u3000" + m(175));
  run.windows.take_queued_sounds();
  // Leaving by A goes back like B does but queues no cancel song.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_EQ(run.menu.state, MenuState::of(MenuTag::SubList));
  EXPECT_FALSE(run.played(kSongCancel));
  EXPECT_EQ(run.menu.work, work);
}

TEST(MenuSecondList, ResearchAndCoreLists) {
  romkit::GameStateBuilder state = seven_teams();
  state.xolth(92, 1).xolth(1, 1).core(12, 3).core(63, 1);
  const auto work = std::move(state).take();
  MenuRun run(work);
  ASSERT_NO_FATAL_FAILURE(run.open());
  ASSERT_NO_FATAL_FAILURE(run.choose(3));
  ASSERT_EQ(run.menu.state, MenuState::of(MenuTag::ResearchList));
  // Research 92 and 1 were added in that order but are listed as {1, 92}, by number.
  EXPECT_EQ(run.menu.research_list, (std::vector<std::uint8_t>{1, 92}));
  EXPECT_EQ(run.windows.slot(2)->lines.size(), 2u);
  EXPECT_EQ(run.line(1, 0).substr(0, m(109).size()), m(109));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
  EXPECT_EQ(run.menu.state, MenuState::of(MenuTag::SubList));

  // Core 63 is left out; a core's name is padded to eight columns before its count.
  ASSERT_NO_FATAL_FAILURE(run.choose(1));
  // The second list kept its cursor on row 3, so choose(1) moves one down to row 4, the core list.
  // That list reuses the ResearchList state and research_list.
  ASSERT_EQ(run.menu.state, MenuState::of(MenuTag::ResearchList));
  EXPECT_EQ(run.menu.research_list, (std::vector<std::uint8_t>{12}));
  // Core 12's count of 3 is drawn in two cells after the padded name.
  EXPECT_EQ(run.line(2, 0), U"\u3042" + std::u32string(7, U'\u3000') + U"\u30FB\uFF10\uFF13");
  EXPECT_EQ(run.line(1, 0), U"\u3042");
  EXPECT_EQ(run.menu.work, work);
}

// L and R keep the list's row, limited to the rows of the page they turn to, and the pane describes
// the entry then under the cursor: the stocked-part, research and core lists, from every row of
// every page, at lengths whose last page is full and whose last page holds one entry.
TEST(MenuSecondList, PageTurnsDescribeTheEntryUnderTheCursor) {
  // For each kind and length, every row of every page is drawn directly and then R or L is
  // pressed. The landing page, the described entry, the selected index and the window cursor are
  // compared with a computed expectation.
  enum class Kind { Parts, Research, Cores };
  for (const Kind kind : {Kind::Parts, Kind::Research, Kind::Cores}) {
    for (const std::size_t length : {6u, 7u, 12u, 13u}) {
      SCOPED_TRACE(fmt::format("list {} of {}", static_cast<int>(kind), length));
      romkit::GameStateBuilder state = seven_teams();
      state.part_stock(1, 1).xolth(1, 1).core(12, 1);
      MenuRun run(std::move(state).take());
      ASSERT_NO_FATAL_FAILURE(run.open());
      ASSERT_NO_FATAL_FAILURE(run.choose(kind == Kind::Parts ? 2 : kind == Kind::Research ? 3 : 4));
      // The list's entries repeat the one the party holds: only their places count here.
      PagedList& pages = kind == Kind::Parts ? run.menu.part_pages : run.menu.research_pages;
      if (kind == Kind::Parts) {
        run.menu.part_list.assign(length, 1);
      } else {
        run.menu.research_list.assign(length, kind == Kind::Research ? 1 : 12);
      }
      // Clearing shown before the redraw means only the frames that follow can refill it, so the
      // check below proves the pane followed the cursor.
      const auto draw_at = [&](std::size_t page, std::size_t row) {
        pages.page = page;
        pages.shown.reset();
        return kind == Kind::Parts ? run.menu.draw_part_list(run.rom, true, row, run.windows)
                                   : run.menu.draw_research_list(run.rom, true, row, run.windows);
      };
      // Rounds up: lengths 6, 7, 12 and 13 give 1, 2, 2 and 3 pages.
      const std::size_t page_count = (length + 5) / 6;
      // Six rows per page except the last; with length 13, page 2 has 13 - 12 = 1 row.
      const auto rows_of = [&](std::size_t page) { return std::min<std::size_t>(6, length - 6 * page); };
      for (std::size_t page = 0; page < page_count; ++page) {
        for (std::size_t row = 0; row < rows_of(page); ++row) {
          for (const bool forward : {true, false}) {
            SCOPED_TRACE(fmt::format("page {} row {} {}", page, row, forward ? "R" : "L"));
            ASSERT_TRUE(draw_at(page, row));
            for (int i = 0; i < 12; ++i) ASSERT_NO_FATAL_FAILURE(run.step());
            ASSERT_EQ(pages.shown, std::optional<std::size_t>(6 * page + row));
            ASSERT_NO_FATAL_FAILURE(run.press(forward ? pb::r : pb::l, 12));
            // R turns only before the last page and L only after the first; otherwise the page
            // stays.
            const bool turns = forward ? page + 1 < page_count : page > 0;
            const std::size_t to = turns ? (forward ? page + 1 : page - 1) : page;
            // The row is kept unless the new page is shorter: with length 7, row 4 of page 0 and R
            // lands on page 1, row 0.
            const std::size_t to_row = std::min(row, rows_of(to) - 1);
            EXPECT_EQ(pages.page, to);
            EXPECT_EQ(pages.shown, std::optional<std::size_t>(6 * to + to_row));
            EXPECT_EQ(pages.selected(), 6 * to + to_row);
            EXPECT_EQ(run.windows.list_cursor(2), to_row);
          }
        }
      }
    }
  }
}

// When the menu was opened from a battle, B on the unit list closes the whole menu instead of
// returning to the second list.
TEST(MenuSecondList, FromABattleBClosesTheUnitList) {
  MenuRun run(seven_teams().take());
  run.menu.from_battle = true;
  ASSERT_TRUE(run.menu.open_from_battle(run.rom, run.windows));
  ASSERT_EQ(run.menu.state, MenuState::of(MenuTag::UnitList));
  // Four idle frames let the list finish opening before B.
  for (int i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(run.step());
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b, 2));
  EXPECT_EQ(run.last, MenuOutcome::Closed);
  EXPECT_EQ(run.menu.state, MenuState::of(MenuTag::Closed));
}

TEST(MenuSecondList, NoNameForCharactersPastTheTable) {
  MenuRun run(seven_teams().take());
  // Window 1 is opened by hand, 30 by 4 cells, so the name has somewhere to go without any menu
  // screen open.
  run.windows.open(1, 0, CellRect{0, 0, 30, 4}.pack(), 0);
  // Indexes 87 and 200 succeed but write nothing; 86 still gets a name.
  ASSERT_TRUE(run.menu.write_character_name(run.rom, 87, 1, run.windows));
  ASSERT_TRUE(run.menu.write_character_name(run.rom, 200, 1, run.windows));
  EXPECT_EQ(run.line(1, 0), U"");
  ASSERT_TRUE(run.menu.write_character_name(run.rom, 86, 1, run.windows));
  EXPECT_EQ(run.line(1, 0), U"\u3042");
}

// Reach of part p from slot s: the one cell 6 + s marked, part 149 none.
class FakeReach final : public MenuBattleServices {
 public:
  // No formation overlay is offered; these tests use only reach.
  std::unique_ptr<FormationOverlay> open_formation(formats::RomImage, std::span<const std::uint8_t>,
                                                  const FormationLayout&) override {
    return nullptr;
  }
  // Records every query so a test can tell whether reach was asked at all.
  std::optional<ReachCells> weapon_reach(formats::RomImage, std::uint16_t part, std::uint8_t slot) override {
    asked.emplace_back(part, slot);
    if (part == 149) return std::nullopt;
    ReachCells cells{};
    // Slot 1 marks cell 7 and slot 4 marks cell 10, which lets the test tell the front plate from
    // the back plate.
    cells[6 + slot] = 2;
    return cells;
  }
  std::vector<std::pair<std::uint16_t, std::uint8_t>> asked;
};

// With mode byte 1, the first entry (part 1) is queried from slot 1, so cell 7 is marked, with the
// plate at x 129. Select switches to the back plate, queried from slot 4 (cell 10).
TEST(MenuSecondList, ReachPlateFollowsThePartList) {
  romkit::GameStateBuilder state = seven_teams();
  state.part_stock(1, 2).part_stock(3, 1).part_stock(149, 4);
  MenuRun run(std::move(state).take());
  auto reach = std::make_shared<FakeReach>();
  run.menu.services = reach;
  run.menu.mode = ModeBytes{1, 0, 0, 0, 1, 0};
  ASSERT_NO_FATAL_FAILURE(run.open());
  ASSERT_NO_FATAL_FAILURE(run.choose(2));
  ASSERT_EQ(run.menu.reach_kind, 1);
  EXPECT_EQ(run.menu.reach.x, 129u);
  EXPECT_EQ(run.menu.reach.marks[7], 2);
  EXPECT_FALSE(run.menu.reach_plate_back);
  // Select moves the plate to the back row, song 64.
  run.windows.take_queued_sounds();
  ASSERT_NO_FATAL_FAILURE(run.press(pb::select, 2));
  EXPECT_TRUE(run.played(kSongChange));
  EXPECT_TRUE(run.menu.reach_plate_back);
  EXPECT_EQ(run.menu.reach.marks[10], 2);
  // A part without a reach shows no plate; Classic play never asks.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 12));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 12));
  EXPECT_EQ(run.menu.part_pages.shown, std::optional<std::size_t>(2));
  EXPECT_EQ(run.menu.reach_kind, -1);
  // With the Classic mode byte, moving up to part 3 must not query the services at all.
  run.menu.mode = ModeBytes{kClassicModeByte, 0, 0, 0, 1, 0};
  reach->asked.clear();
  ASSERT_NO_FATAL_FAILURE(run.press(pb::up, 12));
  EXPECT_EQ(run.menu.reach_kind, -1);
  EXPECT_TRUE(reach->asked.empty());
}

// Draws the detail with and without the picture flag and expects the frames to differ. With kind
// 150 and the flag set again, the frame must match the one with no picture.
TEST(MenuSecondList, VorakPictureOnTheUnitDetail) {
  // Kind 20 has a sprite sheet.
  MenuRun run(seven_teams(20).take());
  ASSERT_FALSE(run.menu.unit_sprites.empty());
  ASSERT_TRUE(run.menu.open_unit_list(run.rom, run.windows));
  ASSERT_TRUE(run.menu.show_unit_detail(run.rom, run.windows));
  // A blank skin keeps the two frames equal apart from the picture.
  const gba::WindowSkin skin(std::vector<std::uint8_t>(64 * 32), std::array<std::uint16_t, 16>{});
  const TextRenderer renderer(run.rom, {}, std::nullopt, LatinFont());
  platform::Frame shown(240, 160, {}), hidden(240, 160, {});
  run.menu.draw(shown, run.windows, skin, renderer);
  run.menu.vorak_shown = 0;
  run.menu.draw(hidden, run.windows, skin, renderer);
  EXPECT_NE(shown, hidden);
  // A kind without a sprite sheet shows nothing.
  run.menu.vorak_shown = 1;
  run.menu.vorak_kind = 150;
  run.menu.draw(shown, run.windows, skin, renderer);
  EXPECT_EQ(shown, hidden);
}

}  // namespace
}  // namespace game
