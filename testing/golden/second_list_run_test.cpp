// The pause menu's second list played from button logs through the real game, headless, on both
// revisions: the party status, the unit list's second page, a unit's detail with its Vorak picture
// and two of its part pages, the part list with the reach plate on the front and on the back row,
// the research and core lists, both guides opened from the guide list (the index, a machine page
// sliding in and shown, one without a picture, a character page with its portrait), a guide opened
// from the title (an unknown machine's silhouette) and closed back to it, and the refusals of empty
// lists. Browsing changes nothing: the state image after the menu closes is the one it opened with,
// and the story flags are back after each guide. Frames are checked against second_list_run.txt
// (refresh as golden_test.cpp says).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dump-support/ppm.hpp"
#include "formats/header.hpp"
#include "game-core/game/game.hpp"
#include "golden_table.hpp"
#include "romkit/fixture.hpp"
#include "romkit/game_state.hpp"
#include "romkit/text.hpp"

namespace {

namespace pb = platform::buttons;
using game::MenuTag;

constexpr std::size_t kKnownCharacters = 13476;

// Seven teams on units of kind 1 but the first (kind 20, which has a sprite sheet), unit 2
// wrecked; stocked parts, two researched kinds (0 known to the machine guide, 3 not), two cores;
// character 2 known to the character guide.
std::vector<std::uint8_t> second_list_party_state() {
  romkit::GameStateBuilder state;
  state.empty_party().area(2).party_level(7).money(1234).stored_progress_byte(2);
  for (std::uint8_t u = 0; u < 7; ++u) {
    romkit::UnitSpec unit;
    unit.kind = u == 0 ? 20 : 1;
    unit.hp = 480 - u;
    unit.max_hp = 500;
    unit.ep = unit.max_ep = 40;
    unit.stat_a = 30;
    unit.stat_b = 20;
    unit.grade = 3;
    unit.parts = {1, 0xFFFF, 0xFFFF, 3, 0xFFFF, 3};
    unit.slot_flags = {1, 2, 1, 0, 0, 3};
    if (u == 2) unit.flags = 0x800;
    state.unit(u, unit);
    state.character(u == 0 ? 0 : u + 4u, 0x0A, u);
  }
  state.unit_count(7).formation(0, 0, 0).formation(4, 2, 6);
  state.part_stock(1, 2).part_stock(3, 1);
  state.xolth(0, 1).xolth(92, 1).core(12, 3).core(5, 1);
  state.u8(kKnownCharacters + 4 * 2, 0x20);
  return std::move(state).take();
}

// Every part reaches the enemy's middle cell of the row facing the slot.
class FakeReach final : public game::MenuBattleServices {
 public:
  std::unique_ptr<game::FormationOverlay> open_formation(formats::RomImage, std::span<const std::uint8_t>,
                                                        const game::FormationLayout&) override {
    return nullptr;
  }
  std::optional<game::ReachCells> weapon_reach(formats::RomImage, std::uint16_t, std::uint8_t slot) override {
    game::ReachCells cells{};
    cells[slot < 3 ? 7 : 10] = 2;
    cells[slot] = 1;
    return cells;
  }
};

const std::shared_ptr<const std::vector<std::uint8_t>>& fixture(romkit::Revision revision) {
  static std::shared_ptr<const std::vector<std::uint8_t>> roms[2];
  auto& rom = roms[static_cast<std::size_t>(revision)];
  if (!rom) rom = std::make_shared<const std::vector<std::uint8_t>>(romkit::make_fixture_rom(revision));
  return rom;
}

struct ListRun {
  std::string prefix;
  std::unique_ptr<game::Game> game;
  golden::Table frames;

  game::Menu& menu() { return *std::get<game::GamePhase::Menu>(game->phase().kind).menu; }
  game::GuideScreen& guide() {
    if (game->phase_kind() == game::GamePhaseKind::Guides) {
      return *std::get<game::GamePhase::Guides>(game->phase().kind).guide;
    }
    return *menu().guide;
  }
  void step(platform::ButtonSet buttons = {}) {
    const auto stepped = game->step(buttons);
    ASSERT_TRUE(stepped) << fmt::format("{}", stepped.error());
  }
  void press(platform::Button b, int after = 8) {
    platform::ButtonSet held;
    held.insert(b);
    ASSERT_NO_FATAL_FAILURE(step(held));
    for (int i = 0; i < after; ++i) ASSERT_NO_FATAL_FAILURE(step());
  }
  // Moves a list's cursor from `from` to `row` and chooses it.
  void choose(std::uint64_t from, std::uint64_t row) {
    for (std::uint64_t i = from; i > row; --i) ASSERT_NO_FATAL_FAILURE(press(pb::up, 2));
    for (std::uint64_t i = from; i < row; ++i) ASSERT_NO_FATAL_FAILURE(press(pb::down, 2));
    ASSERT_NO_FATAL_FAILURE(press(pb::a));
  }
  void choose_sub(std::uint64_t row) {
    ASSERT_TRUE(menu().state.is(MenuTag::SubList));
    ASSERT_NO_FATAL_FAILURE(choose(menu().second_list_cursor, row));
  }
  // Steps until the guide holds the state (and the count, when given); at most 400 steps.
  void guide_until(std::uint8_t state, std::optional<std::uint32_t> counter = std::nullopt) {
    for (int i = 0; i < 400; ++i) {
      if (guide().state == state && (!counter || guide().counter == *counter)) return;
      ASSERT_NO_FATAL_FAILURE(step());
    }
    FAIL() << "the guide never reached state " << int{state};
  }
  // Steps until the index has faded in (its fade length changes on the way back from a page).
  void index_shown() {
    for (int i = 0; i < 400; ++i) {
      if (guide().state == 1 && guide().counter == guide().fade_length) return;
      ASSERT_NO_FATAL_FAILURE(step());
    }
    FAIL() << "the index never showed";
  }
  void snapshot(const std::string& name) {
    platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
    game->draw(frame);
    frames[prefix + name] = golden::frame_digest(frame);
    // TELLAN_SECOND_LIST_FRAMES=<dir> keeps the frames as PPM pictures for a look.
    if (const char* dir = std::getenv("TELLAN_SECOND_LIST_FRAMES")) {
      std::string file = prefix + name + ".ppm";
      std::replace(file.begin(), file.end(), '/', '-');
      EXPECT_TRUE(dump_support::write_ppm(std::filesystem::path(dir) / file, frame));
    }
  }
};

// The guide opened from the guide list's row, browsed, and closed: back in the guide list.
void play_guide(ListRun& run, std::uint64_t row) {
  const auto flags = run.game->windows().sorted_flags();
  ASSERT_NO_FATAL_FAILURE(run.choose(run.menu().guide_row, row));
  ASSERT_TRUE(run.menu().guide);
  ASSERT_NO_FATAL_FAILURE(run.index_shown());
  if (row == 0) {
    run.snapshot("guide-index");
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a, 0));
    ASSERT_NO_FATAL_FAILURE(run.guide_until(7, 8));
    run.snapshot("machine-sliding");
    ASSERT_NO_FATAL_FAILURE(run.guide_until(8));
    EXPECT_EQ(run.guide().guide_runner.saved()[5], 0);
    run.snapshot("machine-known");
    ASSERT_NO_FATAL_FAILURE(run.press(pb::r, 1));  // the game hands a press on at the next step
    ASSERT_NO_FATAL_FAILURE(run.guide_until(8));
    EXPECT_EQ(run.guide().guide_runner.saved()[5], 3);
    run.snapshot("machine-without-picture");  // kind 3 has no guide picture
  } else {
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a, 0));
    ASSERT_NO_FATAL_FAILURE(run.guide_until(8));
    EXPECT_EQ(run.guide().entry, 1u);  // character 1 is unknown: character 2's page
    EXPECT_TRUE(run.guide().portrait);
    for (int i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(run.step());
    run.snapshot("character-page");
  }
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b, 0));
  ASSERT_NO_FATAL_FAILURE(run.index_shown());
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b, 0));
  for (int i = 0; i < 200 && (run.menu().guide || run.menu().fade_guide.active); ++i) {
    ASSERT_NO_FATAL_FAILURE(run.step());
  }
  ASSERT_FALSE(run.menu().guide);
  ASSERT_FALSE(run.menu().fade_guide.active);
  ASSERT_TRUE(run.menu().state.is(MenuTag::GuideList));
  EXPECT_EQ(run.menu().guide_row, row);
  EXPECT_EQ(run.game->windows().sorted_flags(), flags);
  ASSERT_NO_FATAL_FAILURE(run.step());
}

void play_menu(ListRun& run, romkit::Revision revision) {
  run.prefix = fmt::format("r{}/menu/", static_cast<int>(revision));
  auto made = game::Game::new_in_first_room(fixture(revision));
  ASSERT_TRUE(made);
  run.game = std::make_unique<game::Game>(std::move(*made));
  run.game->set_play_mode(game::PlayMode::with({}));
  run.game->set_menu_services(std::make_shared<FakeReach>());
  ASSERT_TRUE(run.game->load_state_image(second_list_party_state(), "\u30CF\u30E4\u30C6\u30EB", {}));
  // Story flags the character guide's index overwrites while it is open.
  for (const std::uint16_t f : {std::uint16_t{3}, std::uint16_t{12}, std::uint16_t{20}, std::uint16_t{31}}) run.game->windows().set_flag(f, true);
  const std::vector<std::uint8_t> image = run.game->state_image();
  run.game->open_pause_menu();
  for (int i = 0; i < 33 + 43 + 20; ++i) ASSERT_NO_FATAL_FAILURE(run.step());
  ASSERT_EQ(run.game->phase_kind(), game::GamePhaseKind::Menu);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));  // main row 0: the second list
  ASSERT_TRUE(run.menu().state.is(MenuTag::SubList));

  ASSERT_NO_FATAL_FAILURE(run.choose_sub(0));
  ASSERT_TRUE(run.menu().state.is(MenuTag::PartyStatus));
  run.snapshot("party-status");
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));

  ASSERT_NO_FATAL_FAILURE(run.choose_sub(1));
  ASSERT_TRUE(run.menu().state.is(MenuTag::UnitList));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::r));
  EXPECT_EQ(run.menu().unit_cursor, 6u);
  run.snapshot("unit-list-page-1");
  ASSERT_NO_FATAL_FAILURE(run.press(pb::l));
  EXPECT_EQ(run.menu().unit_cursor, 0u);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_TRUE(run.menu().state.is(MenuTag::UnitPage));
  EXPECT_EQ(run.menu().vorak_shown, 1);
  run.snapshot("unit-detail");
  for (std::uint64_t page = 0; page < 4; ++page) {
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    ASSERT_EQ(run.menu().state, game::MenuState::unit_page_next(page));
    if (page == 0 || page == 3) run.snapshot(fmt::format("part-page-{}", page));
  }
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
  ASSERT_TRUE(run.menu().state.is(MenuTag::UnitList));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));

  ASSERT_NO_FATAL_FAILURE(run.choose_sub(2));
  ASSERT_TRUE(run.menu().state.is(MenuTag::PartList));
  ASSERT_EQ(run.menu().reach_kind, 1);
  run.snapshot("part-list-front");
  ASSERT_NO_FATAL_FAILURE(run.press(pb::select, 2));
  ASSERT_TRUE(run.menu().reach_plate_back);
  run.snapshot("part-list-back");
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));

  ASSERT_NO_FATAL_FAILURE(run.choose_sub(3));
  ASSERT_TRUE(run.menu().state.is(MenuTag::ResearchList));
  run.snapshot("research-list");
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
  ASSERT_NO_FATAL_FAILURE(run.choose_sub(4));
  ASSERT_TRUE(run.menu().state.is(MenuTag::ResearchList));
  EXPECT_EQ(run.menu().research_list, (std::vector<std::uint8_t>{5, 12}));
  run.snapshot("core-list");
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));

  ASSERT_NO_FATAL_FAILURE(run.choose_sub(5));
  ASSERT_TRUE(run.menu().state.is(MenuTag::GuideList)) << int{run.menu().state.tag} << " " << run.menu().second_list_cursor;
  ASSERT_NO_FATAL_FAILURE(play_guide(run, 0));
  ASSERT_NO_FATAL_FAILURE(play_guide(run, 1));

  // Back out: the guide list, the second list, the main list, and the menu closes.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
  ASSERT_TRUE(run.menu().state.is(MenuTag::SubList));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
  ASSERT_TRUE(run.menu().state.is(MenuTag::MainList));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b, 0));
  for (int i = 0; i < 60 && run.game->phase_kind() == game::GamePhaseKind::Menu; ++i) {
    ASSERT_NO_FATAL_FAILURE(run.step());
  }
  ASSERT_EQ(run.game->phase_kind(), game::GamePhaseKind::Field);
  EXPECT_EQ(run.game->state_image(), image);
}

// A party with nothing stocked, researched or kept but core 63, which no table describes: the part,
// research and core lists refuse with their messages and the second list comes back.
void play_refusals(ListRun& run, romkit::Revision revision) {
  run.prefix = fmt::format("r{}/refusals/", static_cast<int>(revision));
  auto made = game::Game::new_in_first_room(fixture(revision));
  ASSERT_TRUE(made);
  run.game = std::make_unique<game::Game>(std::move(*made));
  romkit::GameStateBuilder state;
  state.empty_party().area(2).party_level(7).stored_progress_byte(2).core(63, 1);
  romkit::UnitSpec unit;
  unit.kind = 20;
  unit.hp = unit.max_hp = 500;
  state.unit(0, unit).character(0, 0x0A, 0).formation(0, 0, 0).unit_count(1);
  ASSERT_TRUE(run.game->load_state_image(std::move(state).take(), "\u30CF\u30E4\u30C6\u30EB", {}));
  const std::vector<std::uint8_t> image = run.game->state_image();
  run.game->open_pause_menu();
  for (int i = 0; i < 33 + 43 + 20; ++i) ASSERT_NO_FATAL_FAILURE(run.step());
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  for (const std::uint64_t row : {2u, 3u, 4u}) {
    ASSERT_NO_FATAL_FAILURE(run.choose_sub(row));
    ASSERT_EQ(run.menu().state, game::MenuState::message(2)) << row;
    run.snapshot(fmt::format("row-{}", row));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    ASSERT_TRUE(run.menu().state.is(MenuTag::SubList)) << row;
  }
  EXPECT_EQ(run.menu().work, image);
}

// The title's machine guide entry: the title darkens under the guide, the index, and B back to the
// title.
void play_title(ListRun& run, romkit::Revision revision) {
  run.prefix = fmt::format("r{}/title/", static_cast<int>(revision));
  const auto rom = std::make_shared<const std::vector<std::uint8_t>>(
      romkit::with_title_script(*fixture(revision), romkit::title_script_yielding(4)));
  auto made = game::Game::new_with_logo(rom);
  ASSERT_TRUE(made);
  run.game = std::make_unique<game::Game>(std::move(*made));
  for (std::uint32_t i = 0; i < game::kLogoSteps + 60; ++i) ASSERT_NO_FATAL_FAILURE(run.step());
  ASSERT_NO_FATAL_FAILURE(run.press(pb::start, 45));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::start, 30));
  ASSERT_EQ(run.game->phase_kind(), game::GamePhaseKind::Title);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a, 0));
  for (int i = 0; i < 5 && run.game->phase_kind() == game::GamePhaseKind::Title; ++i) ASSERT_NO_FATAL_FAILURE(run.step());
  ASSERT_EQ(run.game->phase_kind(), game::GamePhaseKind::Guides);
  ASSERT_NO_FATAL_FAILURE(run.guide_until(0, 10));
  run.snapshot("guide-opening-10");
  ASSERT_NO_FATAL_FAILURE(run.index_shown());
  run.snapshot("guide-index");
  // A new game's image knows no machine: kind 0's page shows its silhouette.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a, 0));
  ASSERT_NO_FATAL_FAILURE(run.guide_until(8));
  ASSERT_TRUE(run.guide().picture);
  run.snapshot("machine-unknown");
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b, 0));
  ASSERT_NO_FATAL_FAILURE(run.index_shown());
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b, 0));
  for (int i = 0; i < 200 && run.game->phase_kind() == game::GamePhaseKind::Guides; ++i) {
    ASSERT_NO_FATAL_FAILURE(run.step());
  }
  ASSERT_EQ(run.game->phase_kind(), game::GamePhaseKind::Title);
  for (int i = 0; i < 10; ++i) ASSERT_NO_FATAL_FAILURE(run.step());
  run.snapshot("title-again");
}

TEST(SecondListRun, EveryScreenAndBothGuides) {
  golden::Table frames;
  for (const auto revision : {romkit::Revision::R1, romkit::Revision::R0}) {
    ListRun menu;
    ASSERT_NO_FATAL_FAILURE(play_menu(menu, revision));
    ListRun title;
    ASSERT_NO_FATAL_FAILURE(play_title(title, revision));
    ListRun refusals;
    ASSERT_NO_FATAL_FAILURE(play_refusals(refusals, revision));
    for (const ListRun* run : {&menu, &title, &refusals}) frames.insert(run->frames.begin(), run->frames.end());
  }
  // Revision 0 holds the same content, moved: the same logs draw the same frames.
  for (const auto& [name, digest] : frames) {
    if (name.starts_with("r0/")) {
      EXPECT_EQ(digest, frames.at("r1/" + name.substr(3))) << name;
    }
  }
  std::erase_if(frames, [](const auto& row) { return row.first.starts_with("r0/"); });
  // No two of the menu's screens look alike; the index is the same from the title.
  EXPECT_EQ(frames.at("r1/menu/guide-index"), frames.at("r1/title/guide-index"));
  std::vector<std::string> digests;
  for (const auto& [name, digest] : frames) {
    if (name.starts_with("r1/menu/")) digests.push_back(digest);
  }
  std::sort(digests.begin(), digests.end());
  EXPECT_EQ(std::adjacent_find(digests.begin(), digests.end()), digests.end());
  golden::check_table(frames, SECOND_LIST_RUN_FILE);
}

}  // namespace
