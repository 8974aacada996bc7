// A new game played from a recorded button log on the fixture, headless: the logo, the intro
// (skipped), the title and its menu, the name entry (the old name deleted, a name typed on two
// pages, one character taken back, confirmed with Start and "yes"), the closing, and the first room
// (map 4), where the player walks a few cells. The phases, the name and frames at chosen points are
// checked; the frames against new_game_run.txt (refresh as golden_test.cpp says).

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/header.hpp"
#include "formats/progress.hpp"
#include "game-core/game/game.hpp"
#include "golden_table.hpp"
#include "romkit/fixture.hpp"

namespace {

namespace pb = platform::buttons;
using game::GamePhaseKind;

// One row of the log: the button held for one step (none for a pause), then `idle` steps with
// nothing held, then a snapshot of the frame when the row names one.
struct Input {
  platform::Button button;
  std::uint32_t idle;
  std::string_view snapshot = {};
};

constexpr std::uint32_t kClosingSteps = 66;

// The closing's steps are counted after the log, up to kClosingSteps.
const std::vector<Input> kLog{
    {pb::none, game::kLogoSteps - 1, "title-shown"},
    {pb::none, 60},  // the intro plays until Start may skip it
    {pb::start, 45, "title"},
    {pb::start, 30, "title-menu"},
    {pb::a, 4, "name-entry-opened"},
    // The old name away.
    {pb::b, 1},
    {pb::b, 1},
    {pb::b, 1},
    {pb::b, 1},
    // Page 0: the first three cells of its first row.
    {pb::a, 1},
    {pb::right, 1},
    {pb::a, 1},
    {pb::right, 1},
    {pb::a, 1},
    // Page 1, third row: two cells, the second taken back.
    {pb::select, 1},
    {pb::down, 1},
    {pb::down, 1},
    {pb::a, 1},
    {pb::right, 1},
    {pb::a, 1, "name-entry-typed"},
    {pb::b, 1},
    {pb::start, 40, "name-entry-question"},
    {pb::a, 2},
};

struct PlayedRun {
  std::vector<GamePhaseKind> phases;  // each phase once, in the order entered
  std::size_t title_step = 0;         // the step that showed the title
  golden::Table frames;
  std::string name;
  formats::NameUnits state_name{};
  std::uint32_t closing_counter = 0;
  std::vector<game::GameEvent::MapEntered> entered;
  std::uint64_t cell_x = 0;
  std::uint64_t cell_y = 0;
};

class MapLog final : public game::GameHook {
 public:
  explicit MapLog(std::vector<game::GameEvent::MapEntered>& entered) : entered_(entered) {}
  std::string_view name() const override { return "map-log"; }
  void on_event(const game::GameEvent& event) override {
    if (const auto* entered = std::get_if<game::GameEvent::MapEntered>(&event.kind)) entered_.push_back(*entered);
  }

 private:
  std::vector<game::GameEvent::MapEntered>& entered_;
};


void play(const std::shared_ptr<const std::vector<std::uint8_t>>& rom, PlayedRun& run) {
  auto made = game::Game::new_with_logo(rom);
  ASSERT_TRUE(made) << fmt::format("{}", made.error());
  game::Game& game = *made;
  game::install_hook(game.hooks(), std::make_unique<MapLog>(run.entered));
  run.phases.push_back(game.phase_kind());
  const auto step = [&](platform::ButtonSet buttons) {
    const auto stepped = game.step(buttons);
    ASSERT_TRUE(stepped) << "step " << game.step_count() << ": " << fmt::format("{}", stepped.error());
    if (game.phase_kind() != run.phases.back()) {
      run.phases.push_back(game.phase_kind());
      if (game.phase_kind() == GamePhaseKind::Title) run.title_step = game.step_count();
    }
  };
  const auto snapshot = [&](std::string_view name) {
    platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
    game.draw(frame);
    run.frames[fmt::format("r1/new-game/{:04}-{}", game.step_count(), name)] = formats::sha1_hex(frame.to_rgb24());
  };

  for (const Input& input : kLog) {
    platform::ButtonSet held;
    if (input.button != pb::none) held.insert(input.button);
    ASSERT_NO_FATAL_FAILURE(step(held));
    for (std::uint32_t i = 0; i < input.idle; ++i) ASSERT_NO_FATAL_FAILURE(step({}));
    if (!input.snapshot.empty()) snapshot(input.snapshot);
  }
  for (;;) {
    const auto* closing = std::get_if<game::GamePhase::NameEntryClosing>(&game.phase().kind);
    ASSERT_NE(closing, nullptr) << "not closing at step " << game.step_count();
    run.closing_counter = closing->counter;
    // Its windows gone, darkening from the fifth step, black from the twentieth.
    if (closing->counter == 1 || closing->counter == 10 || closing->counter == kClosingSteps) {
      snapshot(fmt::format("closing-{}", closing->counter));
    }
    if (closing->counter >= kClosingSteps) break;
    ASSERT_NO_FATAL_FAILURE(step({}));
  }
  ASSERT_NO_FATAL_FAILURE(step({}));
  ASSERT_NO_FATAL_FAILURE(step({}));
  snapshot("first-room");
  // Two cells right, then one down, then standing.
  platform::ButtonSet right;
  right.insert(pb::right);
  platform::ButtonSet down;
  down.insert(pb::down);
  for (int i = 0; i < 32; ++i) ASSERT_NO_FATAL_FAILURE(step(right));
  snapshot("first-room-walking");
  for (int i = 0; i < 16; ++i) ASSERT_NO_FATAL_FAILURE(step(down));
  for (int i = 0; i < 20; ++i) ASSERT_NO_FATAL_FAILURE(step({}));
  snapshot("first-room-walked");
  run.cell_x = game.field()->objects[0].cell_x;
  run.cell_y = game.field()->objects[0].cell_y;
  run.name = game.hero_name();
  const auto progress = formats::read_progress(game.state_image());
  ASSERT_TRUE(progress);
  run.state_name = progress->name;
}

TEST(NewGameRun, FromTheLogoThroughTheNameEntryIntoTheClosing) {
  const auto rom = std::make_shared<const std::vector<std::uint8_t>>(romkit::make_fixture_rom(romkit::Revision::R1));
  PlayedRun run;
  ASSERT_NO_FATAL_FAILURE(play(rom, run));

  EXPECT_EQ(run.phases, (std::vector<GamePhaseKind>{GamePhaseKind::Logo, GamePhaseKind::Title, GamePhaseKind::NameEntry,
                                                    GamePhaseKind::NameEntryClosing, GamePhaseKind::Field}));
  EXPECT_EQ(run.entered, (std::vector<game::GameEvent::MapEntered>{{5, 2, 4}}));
  EXPECT_EQ(run.cell_x, 7u);
  EXPECT_EQ(run.cell_y, 3u);
  EXPECT_EQ(run.title_step, game::kLogoSteps);
  EXPECT_EQ(run.closing_counter, kClosingSteps);
  // ぁ, あ, ぃ from page 0 and ォ from page 1 (its neighbour オ taken back); in the state as the
  // Shift_JIS codes 829F, 82A0, 82A1 and 8348.
  EXPECT_EQ(run.name, "\u3041\u3042\u3043\u30A9");
  EXPECT_EQ(run.state_name, (formats::NameUnits{0x829F, 0x82A0, 0x82A1, 0x8348, 0, 0, 0, 0}));
  golden::check_table(run.frames, NEW_GAME_RUN_FILE);
}

// Revision 0 holds the same content, moved: the same log plays the same game.
TEST(NewGameRun, RevisionZeroPlaysTheSame) {
  PlayedRun runs[2];
  for (const auto revision : {romkit::Revision::R0, romkit::Revision::R1}) {
    const auto rom = std::make_shared<const std::vector<std::uint8_t>>(romkit::make_fixture_rom(revision));
    ASSERT_NO_FATAL_FAILURE(play(rom, runs[static_cast<std::size_t>(revision)]));
  }
  EXPECT_EQ(runs[0].phases, runs[1].phases);
  EXPECT_EQ(runs[0].frames, runs[1].frames);
  EXPECT_EQ(runs[0].name, runs[1].name);
  EXPECT_EQ(runs[0].state_name, runs[1].state_name);
  EXPECT_EQ(runs[0].cell_x, runs[1].cell_x);
}

}  // namespace
