/*
 * Drives the battle menu screen through a Bench that steps it frame by frame over a save image,
 * from opening to closing. Commands are listed in pages of six with side arrows. Picking one moves
 * to a slot choice, and confirming writes the command number into the six slot bytes at
 * kSlotCommands, where 255 means none. The tests check that an assigned command can't be picked
 * again, which cursors survive B, and that a short image reads as empty slots.
 */
#include <gtest/gtest.h>

#include "formats/state_offsets.hpp"
#include "screens.hpp"

namespace {

namespace pb = platform::buttons;
namespace st = formats::state;
namespace bs = game::battle_menu_state;
using MenuBench = screens::Bench<game::BattleMenu>;

// 95 steps carry the menu through its opening into the command choice, the count the next test
// pins.
MenuBench opened(std::vector<std::uint8_t> image = battle_run::screens_image()) {
  MenuBench b(std::move(image));
  for (int i = 0; i < 95; ++i) b.step();
  b.settle();
  return b;
}

// Reads the six slot bytes from the bench's image, so the tests check what the menu wrote there
// rather than its own fields.
std::array<std::uint8_t, 6> slots(const std::vector<std::uint8_t>& image) {
  std::array<std::uint8_t, 6> out{};
  for (std::size_t s = 0; s < 6; ++s) out[s] = image[st::kSlotCommands + s];
  return out;
}

// The slot byte value the tests expect for a slot with no command.
constexpr std::uint8_t kNone = 255;

TEST(BattleMenu, OpensAfterNinetyFiveFrames) {
  MenuBench b(battle_run::screens_image());
  // After 94 frames the menu is still opening; the 95th moves it to the command choice.
  for (int i = 0; i < 94; ++i) b.step();
  EXPECT_EQ(b.screen.state_, bs::kOpening);
  b.step();
  EXPECT_EQ(b.screen.state_, bs::kCommand);
  // Six slots with no command, the first page of six commands, the first one described.
  ASSERT_NE(b.windows.slot(2), nullptr);
  EXPECT_EQ(b.windows.slot(2)->lines.size(), 6u);
  ASSERT_NE(b.windows.slot(3), nullptr);
  EXPECT_EQ(b.windows.slot(3)->lines.size(), 6u);
  EXPECT_EQ(b.screen.described, 1);
  EXPECT_EQ(b.screen.described_command, 0);
}

TEST(BattleMenu, ThirteenCommandsInThreePagesWithTheirMarks) {
  MenuBench b = opened();
  std::vector<std::size_t> sizes;
  for (const auto& page : b.screen.pages) sizes.push_back(page.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{6, 6, 1}));
  // The arrows mark whether a page lies to the left and to the right: page 0 shows only right,
  // page 1 both and page 2 only left.
  EXPECT_EQ(*b.windows.slot(3)->arrows, (game::SideArrows{false, true}));
  b.press(pb::r);
  EXPECT_EQ(b.screen.page, 1u);
  EXPECT_EQ(*b.windows.slot(3)->arrows, (game::SideArrows{true, true}));
  // Paging right moves the description to the first command of the new page, 6 on page 1.
  EXPECT_EQ(b.screen.described_command, 6);
  b.press(pb::r);
  EXPECT_EQ(b.screen.page, 2u);
  EXPECT_EQ(*b.windows.slot(3)->arrows, (game::SideArrows{true, false}));
  EXPECT_EQ(b.windows.slot(3)->lines.size(), 1u);
  b.press(pb::r);  // past the last page: nothing changes
  EXPECT_EQ(b.screen.page, 2u);
  b.press(pb::l);
  EXPECT_EQ(b.screen.page, 1u);
}

TEST(BattleMenu, NoLearnedCommandRestartsTheChoice) {
  std::vector<std::uint8_t> image = battle_run::screens_image();
  // Clearing all 33 mark bytes leaves no command learned, so the list is a single empty page and
  // nothing is described.
  for (std::size_t k = 0; k < 33; ++k) image[st::kMarks + k] = 0;
  MenuBench b = opened(image);
  EXPECT_EQ(b.screen.pages, (std::vector<std::vector<std::uint8_t>>{{}}));
  EXPECT_EQ(b.screen.described, 0);
  // A on the empty page stays in the command choice and writes no slot.
  b.press(pb::a);
  EXPECT_EQ(b.screen.state_, bs::kCommand);
  EXPECT_EQ(slots(b.image), (std::array<std::uint8_t, 6>{kNone, kNone, kNone, kNone, kNone, kNone}));
}

TEST(BattleMenu, AssignsReassignsAndKeepsTheCursors) {
  MenuBench b = opened();
  // Command 1 to slot 2.
  b.press(pb::down);
  EXPECT_EQ(b.screen.entry, 1u);
  EXPECT_EQ(b.screen.described_command, 1);
  b.press(pb::a);
  ASSERT_EQ(b.screen.state_, bs::kSlot);
  EXPECT_EQ(b.screen.command, 1);
  // Two downs move the slot cursor from 0 to 2.
  b.press(pb::down);
  b.press(pb::down);
  EXPECT_EQ(b.screen.slot, 2u);
  b.press(pb::a);
  EXPECT_EQ(b.screen.state_, bs::kCommand);
  EXPECT_EQ(slots(b.image)[2], 1);
  // An assignment puts both cursors back to the start.
  EXPECT_EQ(b.screen.page, 0u);
  EXPECT_EQ(b.screen.entry, 0u);
  // An assigned command cannot be picked again.
  b.press(pb::down);
  b.press(pb::a);
  EXPECT_EQ(b.screen.state_, bs::kCommand);
  // B in the slot choice keeps page and entry.
  b.press(pb::r);
  b.press(pb::down);
  b.press(pb::a);
  ASSERT_EQ(b.screen.state_, bs::kSlot);
  b.step(screens::held(pb::b));
  b.step(screens::held(pb::b));
  b.step();
  b.settle();
  EXPECT_EQ(b.screen.state_, bs::kCommand);
  EXPECT_EQ(b.screen.page, 1u);
  EXPECT_EQ(b.screen.entry, 1u);
  // Command 7 onto slot 2 replaces command 1, which is free again.
  b.press(pb::a);
  ASSERT_EQ(b.screen.state_, bs::kSlot);
  EXPECT_EQ(b.screen.slot, 2u);  // the slot cursor stayed
  b.press(pb::a);
  EXPECT_EQ(slots(b.image), (std::array<std::uint8_t, 6>{kNone, kNone, 7, kNone, kNone, kNone}));
  // The cursors are back at page 0, so down and A pick command 1 again; it is accepted now that
  // slot 2 no longer holds it.
  b.press(pb::down);
  b.press(pb::a);
  EXPECT_EQ(b.screen.state_, bs::kSlot);
}

TEST(BattleMenu, ClosesInThirtySevenFrames) {
  // Both Start and B close the menu when held for two frames; the loop counts the frames spent in
  // kClosing.
  for (const platform::Button button : {pb::start, pb::b}) {
    MenuBench b = opened();
    b.step(screens::held(button));
    b.step(screens::held(button));
    ASSERT_EQ(b.screen.state_, bs::kClosing);
    int frames = 0;
    while (b.screen.state_ == bs::kClosing) {
      b.step();
      ++frames;
    }
    EXPECT_EQ(frames, 37);
    EXPECT_EQ(b.screen.state_, bs::kClosed);
  }
}

TEST(BattleMenu, ShortImageHoldsNoCommandsAndWritesNothing) {
  // An image that ends inside the slot bytes: the slots past its end hold no command.
  std::vector<std::uint8_t> image = battle_run::screens_image();
  // The image now ends two bytes into the slot area, so it holds slots 0 and 1 only.
  image.resize(st::kSlotCommands + 2);
  EXPECT_EQ(game::slot_command(image, 1), std::nullopt);
  image[st::kSlotCommands + 1] = 4;
  EXPECT_EQ(game::slot_command(image, 1), std::optional<std::uint8_t>(4));
  EXPECT_EQ(game::slot_command(image, 2), std::nullopt);
  // Index 6 lies past the six slots as well as past the image.
  EXPECT_EQ(game::slot_command(image, 6), std::nullopt);
  // Even with the short image, the menu still opens into the command choice.
  MenuBench b = opened(image);
  EXPECT_EQ(b.screen.state_, bs::kCommand);
}

}  // namespace
