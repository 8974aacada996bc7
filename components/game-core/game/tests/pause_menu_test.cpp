// The pause menu through the real game: opened over a loaded party, its outcomes and what they do to
// the state image, the live progress values, the play mode and the slot files.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "fakes/memory_storage.hpp"
#include "formats/progress.hpp"
#include "formats/save.hpp"
#include "formats/state_offsets.hpp"
#include "game-core/battle/formation.hpp"
#include "game-core/game/game.hpp"
#include "game-core/records/save_image.hpp"
#include "game_test_support.hpp"
#include "romkit/game_state.hpp"

namespace {

namespace pb = platform::buttons;
using game::GamePhaseKind;
using game::MenuTag;
using game_test::fixture_rom;

constexpr std::string_view kHero = "\u30CF\u30E4\u30C6\u30EB";

// Builds the state image that every menu test loads: a party of two units of kind 20 with 500 hp
// each, characters 0 and 5, formation entries 0 and 3 holding those two characters, and stored
// progress byte 2, which load_state_image reports back as live value 3.
std::vector<std::uint8_t> party_state() {
  romkit::GameStateBuilder state;
  state.empty_party().area(2).party_level(7).experience(100).money(1234).stored_progress_byte(2);
  romkit::UnitSpec unit;
  unit.kind = 20;
  unit.hp = unit.max_hp = 500;
  state.unit(0, unit).unit(1, unit).unit_count(2);
  state.character(0, 0x0A, 0).character(5, 0x02, 1).formation(0, 0, 0).formation(3, 1, 5);
  return std::move(state).take();
}

// Bundles a game opened on its pause menu with the fake slot storages it writes to, the event log
// it records into, and the exact image it loaded, so tests can compare later state against that
// image.
struct MenuGame {
  std::unique_ptr<game::Game> game;
  std::vector<fakes::MemorySave> slots;
  game_test::EventLog log;
  std::vector<std::uint8_t> image;  // the state as loaded

  // std::get throws if the phase is not Menu, so call this only while the menu is open.
  game::Menu& menu() { return *std::get<game::GamePhase::Menu>(game->phase().kind).menu; }

  // A failed ASSERT here returns only from step, not from the test; the fade test therefore wraps
  // its calls in ASSERT_NO_FATAL_FAILURE.
  void step(platform::ButtonSet buttons = {}) {
    auto stepped = game->step(buttons);
    ASSERT_TRUE(stepped) << fmt::format("{}", stepped.error());
  }
  // One step with the button held, then `after` idle steps so the next press is seen as new and
  // the menu has time to react; 8 by default, 2 for cursor moves, 40 where a write or a fade must
  // finish.
  void press(platform::Button b, int after = 8) {
    step(game_test::press(b));
    for (int i = 0; i < after; ++i) step();
  }
  // Moves the cursor up to row 0 first, then down `row` times, then presses A; from cursor 2 to
  // row 5 that is 2 ups and 5 downs. This relies on each press moving exactly one row.
  void choose_row(std::uint64_t row) {
    for (std::uint64_t i = menu().main_cursor; i > 0; --i) press(pb::up, 2);
    for (std::uint64_t i = 0; i < row; ++i) press(pb::down, 2);
    press(pb::a);
  }
  // One entry per slot, in slot order: the file bytes, or nullopt where the slot holds no file.
  std::vector<std::optional<std::vector<std::uint8_t>>> files() const {
    std::vector<std::optional<std::vector<std::uint8_t>>> out;
    for (const auto& s : slots) out.push_back(s.disk->file());
    return out;
  }
};

// The play mode, the slot storages and the services are all set before the image is loaded and the
// menu opened, so the menu sees them as it opens; the steps after opening let it reach its Menu
// phase.
MenuGame open_menu(std::size_t slots, const game::PlayMode& mode = game::PlayMode::classic(),
                   std::shared_ptr<game::MenuBattleServices> services = nullptr) {
  MenuGame m;
  auto made = game::Game::new_in_first_room(fixture_rom());
  EXPECT_TRUE(made);
  m.game = std::make_unique<game::Game>(std::move(*made));
  m.log = game_test::record(*m.game);
  m.game->set_play_mode(mode);
  m.slots.resize(slots);
  std::vector<std::unique_ptr<platform::SaveStorage>> storages;
  // Each storage is taken from its MemorySave, so writes by the game appear in m.slots[i].disk.
  for (const auto& s : m.slots) storages.push_back(s.storage());
  m.game->set_slot_storages(std::move(storages));
  m.game->set_menu_services(std::move(services));
  m.image = party_state();
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_TRUE(m.game->load_state_image(m.image, std::string(kHero), {}));
  m.game->open_pause_menu();
  for (int i = 0; i < 33 + 60; ++i) m.step();
  EXPECT_EQ(m.game->phase_kind(), GamePhaseKind::Menu);
  return m;
}

TEST(PauseMenu, LoadStateImageTakesTheProgressValues) {
  auto made = game::Game::new_in_first_room(fixture_rom());
  ASSERT_TRUE(made);
  ASSERT_TRUE(made->load_state_image(party_state(), "x", {}));
  // The stored progress byte 2 is reported as 3; the same offset of one appears in the
  // message-speed test below.
  EXPECT_EQ(made->live_progress(), (game::LiveProgress{2, 100, 1234, 3}));
  EXPECT_EQ(made->hero_name(), "x");
  // A 100-byte image is rejected and must leave the loaded values in place.
  EXPECT_FALSE(made->load_state_image(std::vector<std::uint8_t>(100), "x", {}));
  // A menu that cannot open leaves the phase as it was: only the field opens it.
  made->open_pause_menu();
  EXPECT_EQ(made->phase_kind(), GamePhaseKind::PauseOpening);
}

// With a single slot, row 5 goes straight to the save question, with no slot list.
TEST(PauseMenu, SaveWritesTheWorkCopyWithItsProgressRecord) {
  MenuGame m = open_menu(1);
  const auto events_before = m.log->size();
  m.choose_row(5);
  ASSERT_TRUE(m.menu().state.is(MenuTag::SaveQuestion));
  m.press(pb::a, 40);
  ASSERT_TRUE(m.slots[0].disk->file());

  // The expected image is the loaded one with only its progress record rewritten: progress field
  // 3, the encoded hero name, map 4 and position (5, 2).
  std::vector<std::uint8_t> expected = m.image;
  auto progress = formats::read_progress(expected);
  ASSERT_TRUE(progress);
  progress->progress_byte = 3;
  progress->name = formats::encode_name(kHero).units;
  progress->map = 4;
  progress->x = 5;
  progress->y = 2;
  ASSERT_TRUE(formats::write_progress(*progress, expected));
  EXPECT_EQ(m.game->state_image(), expected);
  // The record's progress field and the byte at kProgressByte are separate; the byte keeps the
  // loaded 2.
  EXPECT_EQ(expected[formats::state::kProgressByte], 2);

  const auto layout = formats::read_save_descriptor(*fixture_rom());
  ASSERT_TRUE(layout);
  // Copy record 0 of slot 0's file must hold both the rewritten image and the hero name.
  const auto record = game::read_copy_record(*m.slots[0].disk->file(), *layout, 0);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->state, expected);
  EXPECT_EQ(record->name, kHero);
  EXPECT_EQ(m.game->continued_slot(), std::optional<std::size_t>(0));
  // Only events logged after the save was chosen are counted, so earlier saves would not be mixed
  // in.
  const std::vector<game::GameEvent> after(m.log->begin() + static_cast<std::ptrdiff_t>(events_before), m.log->end());
  EXPECT_EQ(game_test::events_of<game::GameEvent::SaveStarted>(after).size(), 1u);
  // Message 161, then back on the main list.
  m.press(pb::a);
  EXPECT_TRUE(m.menu().state.is(MenuTag::MainList));
}

// The save carries the menu's message speed (stored less one), not the game's, which takes it only
// when the menu closes; slot index 3 of four is the one written.
TEST(PauseMenu, SaveStoresTheMenusSpeedLessOne) {
  // The speed list opens on row 2 (speed 3). Speed 1 needs two ups and speed 5 two downs; the two
  // loops handle both directions.
  for (const std::uint32_t speed : {1u, 5u}) {
    MenuGame m = open_menu(4);
    m.choose_row(4);
    ASSERT_TRUE(m.menu().state.is(MenuTag::SpeedList));
    for (std::uint32_t row = 2; row > speed - 1; --row) m.press(pb::up, 2);
    for (std::uint32_t row = 2; row < speed - 1; ++row) m.press(pb::down, 2);
    m.press(pb::a);
    ASSERT_EQ(m.menu().status.message_speed, speed);
    m.choose_row(5);
    ASSERT_TRUE(m.menu().state.is(MenuTag::SlotList));
    // Three downs from slot 0 select slot index 3.
    for (int i = 0; i < 3; ++i) m.press(pb::down, 2);
    m.press(pb::a, 4);
    ASSERT_TRUE(m.menu().state.is(MenuTag::SaveQuestion));
    m.press(pb::a, 40);

    const auto files = m.files();
    // Three of the four files stay empty, so exactly one slot was written.
    EXPECT_EQ(std::count(files.begin(), files.end(), std::nullopt), 3);
    ASSERT_TRUE(files[3]);
    const auto layout = formats::read_save_descriptor(*fixture_rom());
    ASSERT_TRUE(layout);
    const auto record = game::read_copy_record(*files[3], *layout, 0);
    ASSERT_TRUE(record);
    // Speed 1 is stored as 0 and speed 5 as 4.
    EXPECT_EQ(record->state[formats::state::kProgressByte], speed - 1);
    EXPECT_EQ(record->state, m.game->state_image());
    // While the menu is open, the game's live value keeps the loaded 3.
    EXPECT_EQ(m.game->live_progress().chapter, 3);
    EXPECT_EQ(m.menu().save_slot, 3u);

    m.press(pb::a);
    m.press(pb::b, 40);
    ASSERT_EQ(m.game->phase_kind(), GamePhaseKind::Field);
    // Only after B closes the menu does the live value take the chosen speed.
    EXPECT_EQ(m.game->live_progress().chapter, speed);
  }
}

TEST(PauseMenu, ClosedTakesTheStatusAndTheWorkCopy) {
  MenuGame m = open_menu(1);
  m.choose_row(4);
  ASSERT_TRUE(m.menu().state.is(MenuTag::SpeedList));
  // Two ups from row 2 select speed 1.
  m.press(pb::up, 2);
  m.press(pb::up, 2);
  m.press(pb::a);
  EXPECT_EQ(m.menu().status.message_speed, 1u);
  // The step that closes the menu restarts the map objects' animations at 1.
  m.press(pb::b, 0);
  // Steps until the menu gives way to the field, with a bound of 40 steps so a menu that never
  // closes fails instead of hanging.
  for (int i = 0; i < 40 && m.game->phase_kind() == GamePhaseKind::Menu; ++i) m.step();
  ASSERT_EQ(m.game->phase_kind(), GamePhaseKind::Field);
  for (const auto& object : m.game->field()->objects) EXPECT_EQ(object.anim_counter, 1u);
  // Nothing was saved, so the state image is still the loaded one, while the live value has taken
  // speed 1.
  EXPECT_EQ(m.game->state_image(), m.image);
  EXPECT_EQ(m.game->live_progress().chapter, 1);
  EXPECT_EQ(game_test::events_of<game::GameEvent::MenuClosed>(*m.log).size(), 1u);
}

// Closing the menu fades the field in from black: the event runner's level 31, after a wait of 16
// steps. The field stays black from the frame of the closing step (the menu's closing fade ended
// black) until the fade-in passes half way. Until the fade has ended the player neither walks nor
// opens the menu again; then the same keys walk.
TEST(PauseMenu, ClosingFadesTheFieldInBeforeThePlayerMoves) {
  MenuGame m = open_menu(1);
  m.press(pb::b, 0);
  for (int i = 0; i < 40 && m.game->phase_kind() == GamePhaseKind::Menu; ++i) m.step();
  ASSERT_EQ(m.game->phase_kind(), GamePhaseKind::Field);
  EXPECT_EQ(m.game->events().fade_level, 31);
  EXPECT_EQ(m.game->events().wait, game::RunnerWait(game::RunnerWait::FadeIn{0, 0, 16, 0}));
  // The frame is prefilled with a non-black colour, so a draw that left pixels untouched cannot
  // pass as black.
  const auto drawn_black = [&] {
    platform::Frame frame(240, 160, platform::Rgb{1, 2, 3});
    m.game->draw(frame);
    return frame == platform::Frame(240, 160, platform::Rgb{});
  };
  EXPECT_TRUE(drawn_black());

  const game::MapObject& player = m.game->field()->objects.front();
  const auto cell = std::pair(player.cell_x, player.cell_y);
  // Down is held on every step and Start on every other step, so both walking and reopening the
  // menu are attempted during the fade.
  const auto held = [](bool start) {
    platform::ButtonSet set = game_test::press(pb::down);
    if (start) set.insert(pb::start);
    return set;
  };
  // The step that ends the fade already plays: until then nothing moves.
  int fading = 0;
  // The break comes before the position check, because the step that ends the wait may already
  // move the player.
  while (fading < 200) {
    ASSERT_NO_FATAL_FAILURE(m.step(held(fading % 2 == 0)));
    ++fading;
    ASSERT_EQ(m.game->phase_kind(), GamePhaseKind::Field);
    if (m.game->events().wait.is_none()) break;
    ASSERT_EQ(std::pair(player.cell_x, player.cell_y), cell);
    // While screen_fade is 16 or more, every pixel drawn must be black.
    if (m.game->screen_fade() >= 16) {
      ASSERT_TRUE(drawn_black()) << "step " << fading;
    }
  }
  EXPECT_TRUE(m.game->events().wait.is_none());
  EXPECT_EQ(m.game->events().fade_level, 0);
  // The fade cannot end sooner than the 16-step wait plus the 31 levels.
  EXPECT_GE(fading, 16 + 31);
  for (int i = 0; i < 40; ++i) ASSERT_NO_FATAL_FAILURE(m.step(held(false)));
  // Once the fade has ended, the same held Down moves the player off the starting cell.
  EXPECT_NE(std::pair(player.cell_x, player.cell_y), cell);
}

TEST(PauseMenu, OptionsReachThePlayModeOnClose) {
  game::Enhancements switches;
  MenuGame m = open_menu(1, game::PlayMode::with(switches));
  m.choose_row(4);
  // With an enhanced mode, row 4 is Options; in classic mode the same row is the speed list.
  ASSERT_TRUE(m.menu().state.is(MenuTag::Options));
  m.press(pb::down, 2);
  m.press(pb::a, 2);  // battle animations off
  m.press(pb::b, 4);
  ASSERT_TRUE(m.menu().state.is(MenuTag::MainList)) << int(m.menu().state.tag);
  m.press(pb::b, 40);
  ASSERT_EQ(m.game->phase_kind(), GamePhaseKind::Field);
  ASSERT_FALSE(m.game->play_mode().is_classic());
  // The switch flipped in the menu reaches the game's mode only through the close, and exactly one
  // ModeChanged event is logged.
  EXPECT_FALSE(m.game->play_mode().enhanced->battle_animations);
  const auto changes = game_test::events_of<game::GameEvent::ModeChanged>(*m.log);
  ASSERT_EQ(changes.size(), 1u);
}

TEST(PauseMenu, QuitCopiesNothing) {
  MenuGame m = open_menu(1, game::PlayMode::with({}));
  m.choose_row(4);
  m.press(pb::right, 2);  // speed 3 -> 4 in the menu's copy only
  m.press(pb::b, 4);
  // Row 8 is quit; A answers yes and ends the game in the Exit phase.
  m.choose_row(8);
  ASSERT_TRUE(m.menu().state.is(MenuTag::QuitQuestion));
  m.press(pb::a, 4);
  EXPECT_EQ(m.game->phase_kind(), GamePhaseKind::Exit);
  // The speed changed in the menu's copy reaches neither the image nor the live value.
  EXPECT_EQ(m.game->state_image(), m.image);
  EXPECT_EQ(m.game->live_progress().chapter, 3);
}

TEST(PauseMenu, RefusalsChangeNothing) {
  MenuGame m = open_menu(1, game::PlayMode::with({}));
  const auto files = m.files();
  // No items.
  m.choose_row(1);
  // With no items, row 1 shows message 6 instead of a list.
  EXPECT_EQ(m.menu().state, game::MenuState::message(6));
  m.press(pb::a);
  // Save answered no.
  m.choose_row(5);
  ASSERT_TRUE(m.menu().state.is(MenuTag::SaveQuestion));
  // Down moves the answer to no; the following A presses confirm it and dismiss what follows.
  m.press(pb::down, 2);
  m.press(pb::a, 10);
  m.press(pb::a);
  // Quit answered no.
  m.choose_row(8);
  m.press(pb::down, 2);
  m.press(pb::a);
  // Row 3 without a formation screen.
  m.choose_row(3);
  EXPECT_EQ(m.menu().state, game::MenuState::message(0));
  m.press(pb::a);
  EXPECT_TRUE(m.menu().state.is(MenuTag::MainList));
  // The menu's work copy, the game's image and every slot file all match their state from before
  // the refusals.
  EXPECT_EQ(m.menu().work, m.image);
  EXPECT_EQ(m.game->state_image(), m.image);
  EXPECT_EQ(m.files(), files);
}

TEST(PauseMenu, AFailedWriteKeepsTheSlotFile) {
  MenuGame m = open_menu(2);
  const auto layout = formats::read_save_descriptor(*fixture_rom());
  ASSERT_TRUE(layout);
  // Slot 1 holds an older save named "old", and its storage fails at the writing step.
  auto old = game::build_save_image(*layout, std::nullopt, m.image, "old", {});
  ASSERT_TRUE(old);
  m.slots[1].disk->set_file(*old);
  m.slots[1].disk->fail_writes_at(fakes::WriteStep::Writing);
  // The menu was opened before slot 1 had a file, so its slot summaries are read again here.
  m.game->prepare_menu_slots(m.menu());
  m.choose_row(5);
  ASSERT_TRUE(m.menu().state.is(MenuTag::SlotList));
  // With two slots the slot list appears; one down selects slot 1.
  m.press(pb::down, 2);
  m.press(pb::a, 4);
  ASSERT_TRUE(m.menu().state.is(MenuTag::SaveQuestion));
  m.press(pb::a, 40);
  // The failed write keeps the old file and reports the failure, and the continued slot stays
  // unset.
  EXPECT_EQ(m.slots[1].disk->file(), *old);
  EXPECT_FALSE(game_test::events_of<game::GameEvent::SaveReport>(*m.log).empty());
  EXPECT_EQ(m.game->continued_slot(), std::nullopt);
}

// A formation screen that swaps the front and back slots of the first column, then is done.
class SwappingFormation final : public game::FormationOverlay {
 public:
  // Swaps the four bytes of formation entries 0 and 3 in the work copy, only on the first step.
  base::Expected<void, game::ScriptError> step(formats::RomImage, platform::ButtonSet, game::Windows&,
                                               std::span<std::uint8_t> work) override {
    if (++steps_ == 1) {
      for (std::size_t b = 0; b < 4; ++b) {
        std::swap(work[formats::state::formation_at(0) + b], work[formats::state::formation_at(3) + b]);
      }
    }
    return {};
  }
  void draw(platform::Frame& frame, const game::Windows&, const gba::WindowSkin&, const game::TextRenderer&,
            std::span<const std::uint8_t>) const override {
    // A flat colour that the test reads back to show the overlay is drawn in place of the menu.
    frame.fill({1, 2, 3});
  }
  // Reports 1 until 20 steps have passed, then reports done so the menu can take the screen back.
  std::uint8_t state() const override { return steps_ >= 20 ? game::kFormationDone : 1; }
  std::uint32_t counter() const override { return steps_; }
  std::uint32_t limit() const override { return 0; }
  std::uint32_t fade_start() const override { return 4; }
  std::uint32_t fade_end() const override { return 44; }

 private:
  std::uint32_t steps_ = 0;
};

class FakeServices final : public game::MenuBattleServices {
 public:
  // Records the layout it was asked for and hands back a new swapping screen each time.
  std::unique_ptr<game::FormationOverlay> open_formation(formats::RomImage, std::span<const std::uint8_t>,
                                                         const game::FormationLayout& layout) override {
    layouts.push_back(layout);
    return std::make_unique<SwappingFormation>();
  }
  // No reach cells for any weapon.
  std::optional<game::ReachCells> weapon_reach(formats::RomImage, std::uint16_t, std::uint8_t) override {
    return std::nullopt;
  }
  std::vector<game::FormationLayout> layouts;
};

TEST(PauseMenu, FormationScreenMovesAUnit) {
  auto services = std::make_shared<FakeServices>();
  MenuGame m = open_menu(1, game::PlayMode::classic(), services);
  m.choose_row(3);
  ASSERT_EQ(services->layouts.size(), 1u);
  EXPECT_EQ(services->layouts[0], game::kPauseFormationLayout);
  platform::Frame frame(240, 160, {});
  m.game->draw(frame);
  EXPECT_EQ(frame.at(0, 0), (platform::Rgb{1, 2, 3}));
  // Waits, at most 30 steps, for the menu to start fading back from the formation screen.
  for (int i = 0; i < 30 && !m.menu().fade_return.active; ++i) m.step();
  ASSERT_TRUE(m.menu().fade_return.active);
  // Entry 0 held character 0 and entry 3 held character 5; after the swap they are exchanged.
  EXPECT_EQ(m.menu().teams.formation[0].character, 5);
  EXPECT_EQ(m.menu().teams.formation[3].character, 0);
  for (int i = 0; i < 40; ++i) m.step();
  EXPECT_FALSE(m.menu().fade_return.active);
  EXPECT_TRUE(m.menu().state.is(MenuTag::MainList));
  m.press(pb::b, 40);
  ASSERT_EQ(m.game->phase_kind(), GamePhaseKind::Field);
  // The swapped work copy reaches the game's image only when the menu closes; offset 1 in an entry
  // holds its character.
  EXPECT_EQ(m.game->state_image()[formats::state::formation_at(0) + 1], 5);
  EXPECT_EQ(m.game->state_image()[formats::state::formation_at(3) + 1], 0);
}

TEST(PauseMenu, TheBattlesFormationScreenFromRowThree) {
  // The battle layer's own screen with the pause menu's timings: open at 95, Start closes it in 44
  // frames and the menu's list comes back.
  MenuGame m = open_menu(1, game::PlayMode::classic(), std::make_shared<game::BattleServices>());
  m.choose_row(3);
  ASSERT_NE(m.menu().formation, nullptr);
  // State 0 means the screen is still opening; state 1 means it takes input.
  for (int i = 0; i < 200 && m.menu().formation->state() == 0; ++i) m.step();
  ASSERT_EQ(m.menu().formation->state(), 1);
  platform::Frame frame(240, 160, {});
  m.game->draw(frame);
  // Start alternates with idle steps so that each press is seen as a new one, until the screen
  // reaches state 3.
  for (int i = 0; i < 200 && m.menu().formation->state() != 3; ++i) {
    m.step(game_test::press(pb::start));
    m.step();
  }
  ASSERT_EQ(m.menu().formation->state(), 3);
  // The menu releases the screen once its closing ends, and only then does its list come back.
  for (int i = 0; i < 400 && m.menu().formation; ++i) m.step();
  EXPECT_EQ(m.menu().formation, nullptr);
  for (int i = 0; i < 80 && !m.menu().state.is(MenuTag::MainList); ++i) m.step();
  EXPECT_TRUE(m.menu().state.is(MenuTag::MainList));
}

TEST(PauseMenu, DefaultSlotPrefersTheContinuedThenTheFirstEmpty) {
  MenuGame m = open_menu(3);
  // With all three slots empty, the first empty slot, 0, is the default.
  EXPECT_EQ(m.menu().save_slot, 0u);
  EXPECT_EQ(m.menu().slot_summaries.size(), 3u);
  const auto layout = formats::read_save_descriptor(*fixture_rom());
  auto full = game::build_save_image(*layout, std::nullopt, m.image, "a", {});
  ASSERT_TRUE(full);
  m.slots[0].disk->set_file(*full);
  m.game->prepare_menu_slots(m.menu());
  // Once slot 0 holds a file, the first empty slot is 1.
  EXPECT_EQ(m.menu().save_slot, 1u);
  // A direct save into slot 0 makes it the continued slot, which is preferred over the empty slot
  // 1.
  ASSERT_TRUE(m.game->save_to_slot(m.game->live_progress(), 0));
  m.game->prepare_menu_slots(m.menu());
  EXPECT_EQ(m.menu().save_slot, 0u);  // the slot saved into last
}

}  // namespace
