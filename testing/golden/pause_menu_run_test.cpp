// The pause menu played from button logs through the real game, headless, on both revisions: the
// opening fade, the main screens of Classic and Enhanced play, the speed list, the slot list and its
// overwrite question, the quit question, the options, the statistics and achievement pages and the
// closing fade. Frames are checked against pause_menu_run.txt (refresh as golden_test.cpp says).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fakes/memory_storage.hpp"
#include "formats/header.hpp"
#include "formats/save.hpp"
#include "game-core/game/game.hpp"
#include "game-core/records/save_image.hpp"
#include "golden_table.hpp"
#include "romkit/fixture.hpp"
#include "romkit/game_state.hpp"

namespace {

namespace pb = platform::buttons;
using game::MenuTag;

// Builds the state image that both the slot-3 save and the loaded game start from. It empties the
// party, then adds one unit of kind 20 at 500 of 500 hp, puts character 0 on it, places it in
// formation cell 0 and sets the unit count to 1.
std::vector<std::uint8_t> party_state() {
  romkit::GameStateBuilder state;
  state.empty_party().area(2).party_level(7).experience(100).money(1234).stored_progress_byte(2);
  romkit::UnitSpec unit;
  unit.kind = 20;
  unit.hp = unit.max_hp = 500;
  state.unit(0, unit).character(0, 0x0A, 0).formation(0, 0, 0).unit_count(1);
  return std::move(state).take();
}

// Appends the song of each SongStarted event to a vector it shares with MenuRun, and ignores every
// other event. A test can then compare only the songs started after an index it noted.
class SongLog final : public game::GameHook {
 public:
  explicit SongLog(std::shared_ptr<std::vector<std::uint64_t>> songs) : songs_(std::move(songs)) {}
  std::string_view name() const override { return "songs"; }
  void on_event(const game::GameEvent& event) override {
    if (const auto* song = std::get_if<game::GameEvent::SongStarted>(&event.kind)) songs_->push_back(song->song);
  }

 private:
  std::shared_ptr<std::vector<std::uint64_t>> songs_;
};

// Drives one headless game through the pause menu. `prefix` goes in front of every snapshot name,
// so each revision and play mode writes to its own keys once the tables are merged.
struct MenuRun {
  std::string prefix;
  std::unique_ptr<game::Game> game;
  // Four in-memory save slots. `open` writes a save file into index 3 only, so that is the slot
  // whose choice raises the overwrite question.
  std::vector<fakes::MemorySave> slots{4};
  std::shared_ptr<std::vector<std::uint64_t>> songs = std::make_shared<std::vector<std::uint64_t>>();
  golden::Table frames;

  // Valid only while the game's phase holds a Menu; otherwise std::get throws
  // std::bad_variant_access.
  game::Menu& menu() { return *std::get<game::GamePhase::Menu>(game->phase().kind).menu; }
  void step(platform::ButtonSet buttons = {}) {
    const auto stepped = game->step(buttons);
    ASSERT_TRUE(stepped) << fmt::format("{}", stepped.error());
  }
  // Holds the button for exactly one step, then steps `after` times with nothing held (8 by
  // default). Each press is therefore seen once, and the screen moves on before the next check.
  void press(platform::Button b, int after = 8) {
    platform::ButtonSet held;
    held.insert(b);
    ASSERT_NO_FATAL_FAILURE(step(held));
    for (int i = 0; i < after; ++i) ASSERT_NO_FATAL_FAILURE(step());
  }
  // Walks the main cursor up to row 0, then down `row` times, then presses A. For example, from
  // cursor 4 to row 5 it presses up four times and down five times. Starting from row 0 keeps the
  // result independent of where an earlier screen left the cursor.
  void choose_row(std::uint64_t row) {
    for (std::uint64_t i = menu().main_cursor; i > 0; --i) ASSERT_NO_FATAL_FAILURE(press(pb::up, 2));
    for (std::uint64_t i = 0; i < row; ++i) ASSERT_NO_FATAL_FAILURE(press(pb::down, 2));
    ASSERT_NO_FATAL_FAILURE(press(pb::a));
  }
  // Draws into a fresh frame of the screen size and stores only the frame's digest, under prefix
  // plus name.
  void snapshot(const std::string& name) {
    platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
    game->draw(frame);
    frames[prefix + name] = golden::frame_digest(frame);
  }
  // Returns an empty string when the window slot is absent or has no line i. A find or equality
  // check then fails instead of indexing out of range.
  std::u32string line(std::uint8_t window, std::size_t i) const {
    const game::Window* w = game->windows().slot(window);
    return w != nullptr && i < w->lines.size() ? w->lines[i] : std::u32string();
  }
};

// Builds one fixture ROM per revision on first use and keeps it in a static array for every later
// run. The array index is the revision's numeric value, so it must be 0 or 1.
void open(MenuRun& run, romkit::Revision revision, const game::PlayMode& mode) {
  static std::shared_ptr<const std::vector<std::uint8_t>> roms[2];
  auto& rom = roms[static_cast<std::size_t>(revision)];
  if (!rom) rom = std::make_shared<const std::vector<std::uint8_t>>(romkit::make_fixture_rom(revision));
  auto made = game::Game::new_in_first_room(rom);
  ASSERT_TRUE(made);
  run.game = std::make_unique<game::Game>(std::move(*made));
  game::install_hook(run.game->hooks(), std::make_unique<SongLog>(run.songs));
  run.game->set_play_mode(mode);
  const auto layout = formats::read_save_descriptor(*rom);
  ASSERT_TRUE(layout);
  auto saved = game::build_save_image(*layout, std::nullopt, party_state(), "\u30C6\u30E9", {});
  ASSERT_TRUE(saved);
  run.slots[3].disk->set_file(*saved);
  std::vector<std::unique_ptr<platform::SaveStorage>> storages;
  for (const auto& s : run.slots) storages.push_back(s.storage());
  run.game->set_slot_storages(std::move(storages));
  // The statistics pages read these values: 12 won, 234000 play frames, and story battles with
  // bits 0, 1 and 3 set.
  game::StatsRecord stats;
  stats.won = 12;
  stats.play_frames = 216'000 + 3'600 * 5;
  stats.story_battles = 0b1011;
  ASSERT_TRUE(run.game->load_state_image(party_state(), "\u30CF\u30E4\u30C6\u30EB", stats));
  run.game->open_pause_menu();
  // The phase must be Menu after 33 steps. The loop below then runs the opening fade to its end,
  // taking snapshots when its count is exactly 25 and 41.
  for (int i = 0; i < 33; ++i) ASSERT_NO_FATAL_FAILURE(run.step());
  ASSERT_EQ(run.game->phase_kind(), game::GamePhaseKind::Menu);
  while (run.menu().fade_open.active) {
    if (run.menu().fade_open.count == 25) run.snapshot("opening-25");
    if (run.menu().fade_open.count == 41) run.snapshot("opening-41");
    ASSERT_NO_FATAL_FAILURE(run.step());
  }
  for (int i = 0; i < 20; ++i) ASSERT_NO_FATAL_FAILURE(run.step());
}

void play_classic(MenuRun& run, romkit::Revision revision) {
  run.prefix = fmt::format("r{}/classic/", static_cast<int>(revision));
  ASSERT_NO_FATAL_FAILURE(open(run, revision, game::PlayMode::classic()));
  run.snapshot("main");
  ASSERT_NO_FATAL_FAILURE(run.choose_row(4));
  ASSERT_TRUE(run.menu().state.is(MenuTag::SpeedList));
  run.snapshot("speed-list");
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));

  ASSERT_NO_FATAL_FAILURE(run.choose_row(5));
  ASSERT_TRUE(run.menu().state.is(MenuTag::SlotList));
  // Three downs from the list's first row reach index 3, the slot given a file in `open`;
  // save_slot confirms it.
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 2));
  run.snapshot("slot-list-3");
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_TRUE(run.menu().state.is(MenuTag::SaveQuestion));
  EXPECT_EQ(run.menu().save_slot, 3u);
  // "スロット４に上書きしますか？"
  EXPECT_NE(run.line(0, 0).find(U"\uFF14\u306B\u4E0A\u66F8\u304D"), std::u32string::npos);
  run.snapshot("overwrite-question");
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b, 12));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_TRUE(run.menu().state.is(MenuTag::MainList));

  const std::size_t before = run.songs->size();
  // No idle steps after this B, so the loop sees every closing step, including the one whose state
  // equals closing(20).
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b, 0));
  while (run.game->phase_kind() == game::GamePhaseKind::Menu) {
    if (run.menu().state == game::MenuState::closing(20)) run.snapshot("closing-20");
    ASSERT_NO_FATAL_FAILURE(run.step());
  }
  // From the closing B until the phase leaves Menu, the cancel song must be the only song started.
  EXPECT_EQ(std::vector<std::uint64_t>(run.songs->begin() + static_cast<std::ptrdiff_t>(before), run.songs->end()),
            std::vector<std::uint64_t>{game::kSongCancel});
}

void play_enhanced(MenuRun& run, romkit::Revision revision) {
  run.prefix = fmt::format("r{}/enhanced/", static_cast<int>(revision));
  // Enhanced play changes the main list: row 4 opens the options instead of the speed list, and
  // rows 6 to 8 open the pages checked below.
  ASSERT_NO_FATAL_FAILURE(open(run, revision, game::PlayMode::with({})));
  run.snapshot("main");
  EXPECT_EQ(run.line(3, 6), U"\u8A18\u9332");
  EXPECT_EQ(run.line(3, 7), U"\u5B9F\u7E3E");
  EXPECT_EQ(run.line(3, 8), U"\u7D42\u4E86");

  ASSERT_NO_FATAL_FAILURE(run.choose_row(4));
  ASSERT_TRUE(run.menu().state.is(MenuTag::Options));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::left, 2));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 2));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::right, 2));
  for (int i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 2));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::right, 2));
  run.snapshot("options-toggled");
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));

  ASSERT_NO_FATAL_FAILURE(run.choose_row(6));
  ASSERT_TRUE(run.menu().state.is(MenuTag::StatisticsPages));
  const std::size_t before = run.songs->size();
  // Three snapshot-then-right rounds cover pages 0 to 2. The expected songs are 64 for each of the
  // three page turns, then 63 for the B.
  for (int page = 0; page < 3; ++page) {
    run.snapshot(fmt::format("stats-{}", page));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::right, 2));
  }
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
  // A page turn each, then B.
  EXPECT_EQ(std::vector<std::uint64_t>(run.songs->begin() + static_cast<std::ptrdiff_t>(before), run.songs->end()),
            (std::vector<std::uint64_t>{64, 64, 64, 63}));

  ASSERT_NO_FATAL_FAILURE(run.choose_row(7));
  ASSERT_TRUE(run.menu().state.is(MenuTag::AchievementPages));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::left, 2));
  run.snapshot("achievements-11");
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));

  ASSERT_NO_FATAL_FAILURE(run.choose_row(8));
  ASSERT_TRUE(run.menu().state.is(MenuTag::QuitQuestion));
  run.snapshot("quit-question");
}

TEST(PauseMenuRun, ClassicAndEnhancedScreens) {
  golden::Table frames;
  // Runs R1 before R0, each with a fresh game per mode. The merged table goes to
  // check_revisions_agree with the golden file.
  for (const auto revision : {romkit::Revision::R1, romkit::Revision::R0}) {
    MenuRun classic;
    ASSERT_NO_FATAL_FAILURE(play_classic(classic, revision));
    MenuRun enhanced;
    ASSERT_NO_FATAL_FAILURE(play_enhanced(enhanced, revision));
    frames.insert(classic.frames.begin(), classic.frames.end());
    frames.insert(enhanced.frames.begin(), enhanced.frames.end());
  }
  golden::check_revisions_agree(std::move(frames), PAUSE_MENU_RUN_FILE);
}

}  // namespace
