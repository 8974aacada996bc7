// romkit's save files against the save reader: the valid one reads from its first copy with the
// port's records, the damaged one from its second.

#include <gtest/gtest.h>

#include "formats/save.hpp"
#include "game-core/records/save_image.hpp"
#include "romkit/fixture.hpp"
#include "romkit/saves.hpp"

namespace {

TEST(FixtureSaves, ReadFromTheCopyTheyPromise) {
  const auto rom = romkit::make_fixture_rom();
  const auto layout = formats::read_save_descriptor(rom).value();
  const game::SlotSummary shown =
      game::SlotSummary::Saved{.name = "\u30A2\u30AD\u30E9", .money = 1234, .level = 5, .area = 3};

  const auto valid = romkit::fixture_save();
  const game::SaveSummary first = game::summarize_save(layout, valid);
  ASSERT_TRUE(std::holds_alternative<game::SaveSummary::FirstCopy>(first.kind));
  EXPECT_EQ(first.record()->stats.play_frames, 216'000u);
  EXPECT_EQ(game::slot_summary_from_record(first), shown);

  const game::SaveSummary later = game::summarize_save(layout, romkit::fixture_save_with_damaged_first_copy());
  ASSERT_TRUE(std::holds_alternative<game::SaveSummary::OtherCopy>(later.kind));
  EXPECT_EQ(later.record()->stats.play_frames, 216'000u);
  EXPECT_EQ(game::slot_summary_from_record(later), shown);
  EXPECT_EQ(later.record()->state, first.record()->state);
}

}  // namespace
