// A new game played from a recorded button log on the fixture, headless: the logo, the intro
// (skipped), the title and its menu, the name entry (the old name deleted, a name typed on two
// pages, one character taken back, confirmed with Start and "yes"), the closing, the first room
// (map 4) with its opening scene (its two messages answered with A), and a walk to the room's floor
// exit into the cave (map 2). The phases, the name, the maps and songs the hooks heard, frames at
// chosen points and a digest of the final state are checked; the frames and the digest against
// new_game_run.txt (refresh as golden_test.cpp says).

#include <gtest/gtest.h>

#include <algorithm>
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
  std::vector<game::GameEvent::ExitTaken> exits;
  std::vector<std::uint64_t> songs;
  std::uint64_t map = 0;
  std::uint64_t cell_x = 0;
  std::uint64_t cell_y = 0;
};

class MapLog final : public game::GameHook {
 public:
  explicit MapLog(PlayedRun& run) : run_(run) {}
  std::string_view name() const override { return "map-log"; }
  void on_event(const game::GameEvent& event) override {
    if (const auto* entered = std::get_if<game::GameEvent::MapEntered>(&event.kind)) run_.entered.push_back(*entered);
    if (const auto* exit = std::get_if<game::GameEvent::ExitTaken>(&event.kind)) run_.exits.push_back(*exit);
    if (const auto* song = std::get_if<game::GameEvent::SongStarted>(&event.kind)) run_.songs.push_back(song->song);
  }

 private:
  PlayedRun& run_;
};

// The walk from the opening's end (5, 2) to the floor exit on (18, 8): round the counter and the
// bystander, each leg as held steps (a cell takes 16).
struct Leg {
  platform::Button button;
  std::uint32_t cells;
};
constexpr std::array<Leg, 4> kWalk{{{pb::right, 1}, {pb::down, 7}, {pb::right, 12}, {pb::up, 1}}};
constexpr std::uint32_t kStepsPerCell = 16;
// Steps with A tapped on every other one while the opening plays, at most.
constexpr std::uint32_t kOpeningLimit = 3000;
constexpr std::uint32_t kFadeLimit = 200;


void play(const std::shared_ptr<const std::vector<std::uint8_t>>& rom, PlayedRun& run) {
  auto made = game::Game::new_with_logo(rom);
  ASSERT_TRUE(made) << fmt::format("{}", made.error());
  game::Game& game = *made;
  game::install_hook(game.hooks(), std::make_unique<MapLog>(run));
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
    run.frames[fmt::format("r1/new-game/{:04}-{}", game.step_count(), name)] = golden::frame_digest(frame);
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
  // The opening: its messages are answered with A until the hero is the player's again.
  platform::ButtonSet a_button;
  a_button.insert(pb::a);
  bool first_message = true;
  for (std::uint32_t i = 0;; ++i) {
    ASSERT_LT(i, kOpeningLimit) << "the opening did not end";
    const bool done = game.events().threads[3].idle() && game.events().wait.is_none() &&
                      game.field()->objects[0].behaviour == game::ObjectBehaviour::PlayerControl;
    if (done) break;
    if (first_message && std::holds_alternative<game::RunnerWait::Message>(game.events().wait.kind)) {
      first_message = false;
      for (int k = 0; k < 20; ++k) ASSERT_NO_FATAL_FAILURE(step({}));
      snapshot("opening-message");
    }
    ASSERT_NO_FATAL_FAILURE(step(i % 2 == 0 ? a_button : platform::ButtonSet{}));
  }
  snapshot("opening-done");
  for (const Leg& leg : kWalk) {
    platform::ButtonSet held;
    held.insert(leg.button);
    for (std::uint32_t i = 0; i < leg.cells * kStepsPerCell; ++i) ASSERT_NO_FATAL_FAILURE(step(held));
  }
  snapshot("at-the-exit");
  for (std::uint32_t i = 0; game.field()->map == 4; ++i) {
    ASSERT_LT(i, kFadeLimit) << "the exit was not taken";
    ASSERT_NO_FATAL_FAILURE(step({}));
  }
  for (int i = 0; i < 40; ++i) ASSERT_NO_FATAL_FAILURE(step({}));
  snapshot("cave");
  run.map = game.field()->map;
  run.cell_x = game.field()->objects[0].cell_x;
  run.cell_y = game.field()->objects[0].cell_y;
  // The final state in one digest: the image, the name, the map and the player's cell.
  std::vector<std::uint8_t> final_state = game.state_image();
  final_state.insert(final_state.end(), game.hero_name().begin(), game.hero_name().end());
  for (const std::uint64_t v : {run.map, run.cell_x, run.cell_y}) {
    for (int k = 0; k < 8; ++k) final_state.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  }
  run.frames["r1/new-game/state"] = formats::sha1_hex(final_state);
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
  EXPECT_EQ(run.entered, (std::vector<game::GameEvent::MapEntered>{{5, 2, 4}, {3, 3, 2}}));
  EXPECT_EQ(run.exits, (std::vector<game::GameEvent::ExitTaken>{{4, 0, 10}}));
  EXPECT_NE(std::find(run.songs.begin(), run.songs.end(), 69u), run.songs.end());
  EXPECT_EQ(run.map, 2u);
  EXPECT_EQ(run.cell_x, 3u);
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
  EXPECT_EQ(runs[0].entered, runs[1].entered);
  EXPECT_EQ(runs[0].songs, runs[1].songs);
}

}  // namespace
