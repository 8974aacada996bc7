// Continuing a saved game from the title, played from a button log on both revisions, headless:
// the title's menu, the continue list over four slot files (two saves, two empty), the cursor moved
// onto the other save, the Continuing fade and the saved map with its fade-in. Frames at chosen
// points and a digest of the continued state are checked against continue_run.txt (refresh as
// golden_test.cpp says). Then a save made after a walk, continued by a new game, gives the state
// the saving game had.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/memory_storage.hpp"
#include "formats/header.hpp"
#include "game-core/game/game.hpp"
#include "golden_table.hpp"
#include "romkit/fixture.hpp"
#include "romkit/game_state.hpp"
#include "romkit/party.hpp"
#include "romkit/saves.hpp"

namespace {

namespace pb = platform::buttons;
using game::GamePhaseKind;

// One row of the log: the button held for one step (none for a pause), then `idle` steps with
// nothing held, then a snapshot of the frame when the row names one.
struct LoggedPress {
  platform::Button button;
  std::uint32_t idle;
  std::string_view snapshot = {};
};

const std::vector<LoggedPress> kContinueLog{
    {pb::none, game::kLogoSteps - 1},
    {pb::none, 60},  // the intro plays until Start may skip it
    {pb::start, 45},
    {pb::start, 30, "title-menu"},
    {pb::down, 10},
    {pb::a, 10, "continue-list"},
    {pb::down, 10},
    {pb::a, 10, "continue-list-empty-refused"},  // slot 1 holds no save
    {pb::down, 10, "continue-list-moved"},
    {pb::a, 10, "continuing-fade"},
    {pb::none, 64, "continuing-black"},
    {pb::none, 20, "map-fading-in"},
    {pb::none, 30, "map"},
};

std::shared_ptr<const std::vector<std::uint8_t>> continue_fixture(romkit::Revision revision) {
  return std::make_shared<const std::vector<std::uint8_t>>(romkit::make_fixture_rom(revision));
}

std::vector<std::unique_ptr<platform::SaveStorage>> storages(const std::vector<fakes::MemorySave>& slots) {
  std::vector<std::unique_ptr<platform::SaveStorage>> list;
  for (const auto& s : slots) list.push_back(s.storage());
  return list;
}

// What a continued game holds: the image, the name, the map and the player's cell, the live
// progress and the statistics.
std::string state_digest(const game::Game& game) {
  std::vector<std::uint8_t> bytes = game.state_image();
  bytes.insert(bytes.end(), game.hero_name().begin(), game.hero_name().end());
  const auto& player = game.field()->objects.front();
  const auto& live = game.live_progress();
  const auto& stats = game.statistics();
  for (const std::uint64_t v : {game.field()->map, player.cell_x, player.cell_y, std::uint64_t{live.area},
                                std::uint64_t{live.counter}, std::uint64_t{live.money}, std::uint64_t{live.chapter},
                                std::uint64_t{stats.play_frames}, std::uint64_t{stats.won}}) {
    for (int k = 0; k < 8; ++k) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  }
  return formats::sha1_hex(bytes);
}

void play_continue(romkit::Revision revision, golden::Table& frames) {
  const std::string prefix = fmt::format("r{}/continue/", static_cast<int>(revision));
  std::vector<fakes::MemorySave> slots(4);
  slots[0].disk->set_file(romkit::fixture_save_at(6, 3, 4, true));
  slots[2].disk->set_file(romkit::fixture_save_at(10, 3, 4, true));
  auto made = game::Game::new_with_logo(continue_fixture(revision));
  ASSERT_TRUE(made) << fmt::format("{}", made.error());
  game::Game& game = *made;
  game.set_slot_storages(storages(slots));
  for (const LoggedPress& input : kContinueLog) {
    platform::ButtonSet held;
    if (input.button != pb::none) held.insert(input.button);
    for (std::uint32_t i = 0; i <= input.idle; ++i) {
      const auto stepped = game.step(i == 0 ? held : platform::ButtonSet{});
      ASSERT_TRUE(stepped) << "step " << game.step_count() << ": " << fmt::format("{}", stepped.error());
    }
    if (!input.snapshot.empty()) {
      platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
      game.draw(frame);
      frames[prefix + fmt::format("{:04}-{}", game.step_count(), input.snapshot)] =
          golden::frame_digest(frame);
    }
    if (input.snapshot == "continue-list") {
      ASSERT_NE(game.slot_list(), nullptr);
      EXPECT_EQ(game.slot_list()->cursor, 0u);
    }
  }
  ASSERT_EQ(game.phase_kind(), GamePhaseKind::Field);
  EXPECT_EQ(game.continued_slot(), std::optional<std::size_t>{2});
  EXPECT_EQ(game.field()->map, 10u);
  frames[prefix + "state"] = state_digest(game);
}

TEST(ContinueRun, FromTheTitleThroughTheContinueListIntoTheSavedMap) {
  golden::Table frames;
  for (const auto revision : {romkit::Revision::R1, romkit::Revision::R0}) {
    ASSERT_NO_FATAL_FAILURE(play_continue(revision, frames));
  }
  // Revision 0 holds the same content, moved: the same log draws the same frames.
  for (const auto& [name, digest] : frames) {
    if (name.starts_with("r0/")) {
      EXPECT_EQ(digest, frames.at("r1/" + name.substr(3))) << name;
    }
  }
  std::erase_if(frames, [](const auto& row) { return row.first.starts_with("r0/"); });
  golden::check_table(frames, CONTINUE_RUN_FILE);
}

// Steps until the Continuing phase has given way to the field and its fade-in is over.
void continue_into_field(game::Game& game) {
  for (int i = 0; i < 200 && !(game.phase_kind() == GamePhaseKind::Field && game.events().wait.is_none()); ++i) {
    ASSERT_TRUE(game.step({}));
  }
  ASSERT_EQ(game.phase_kind(), GamePhaseKind::Field);
  ASSERT_TRUE(game.events().wait.is_none());
}

// A save in the hall (map 10, an area of its own without roaming enemies), its area byte the
// hall's as entering it writes it.
std::vector<std::uint8_t> hall_save() {
  romkit::GameStateBuilder state;
  state.area(1).party_level(5).money(1234).name(U"\u30A2\u30AD\u30E9").position(10, 3, 4).flag(287);
  return romkit::make_save_file(romkit::party_fixture().save,
                                {.state = state.bytes(), .name = "\u30A2\u30AD\u30E9", .play_frames = 216'000});
}

TEST(ContinueRun, ASaveAfterAWalkContinuesIntoTheSameState) {
  for (const auto revision : {romkit::Revision::R1, romkit::Revision::R0}) {
    SCOPED_TRACE(static_cast<int>(revision));
    const auto rom = continue_fixture(revision);
    std::vector<fakes::MemorySave> slots(2);
    slots[0].disk->set_file(hall_save());
    auto first = game::Game::create(rom);
    ASSERT_TRUE(first);
    first->set_slot_storages(storages(slots));
    first->continue_from(game::SaveSourceKind::Slot, 0);
    ASSERT_TRUE(first->apply_pending_load());
    ASSERT_NO_FATAL_FAILURE(continue_into_field(*first));
    // A walk down and back left, two cells each.
    for (const auto button : {pb::down, pb::left}) {
      platform::ButtonSet held;
      held.insert(button);
      for (int i = 0; i < 32; ++i) ASSERT_TRUE(first->step(held));
    }
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(first->step({}));
    const auto& walked = first->field()->objects.front();
    ASSERT_NE(std::make_pair(walked.cell_x, walked.cell_y), std::make_pair(std::uint64_t{3}, std::uint64_t{4}));
    ASSERT_TRUE(first->save_to_slot(first->live_progress(), 1));
    const std::string saved = state_digest(*first);

    auto second = game::Game::new_with_logo(rom);
    ASSERT_TRUE(second);
    second->set_slot_storages(storages(slots));
    second->continue_from(game::SaveSourceKind::Slot, 1);
    ASSERT_TRUE(second->apply_pending_load());
    // Taken before the field's steps count play time.
    EXPECT_EQ(state_digest(*second), saved);
    ASSERT_NO_FATAL_FAILURE(continue_into_field(*second));
    EXPECT_EQ(second->field()->objects.front().cell_x, walked.cell_x);
    EXPECT_EQ(second->field()->objects.front().cell_y, walked.cell_y);
  }
}

}  // namespace
