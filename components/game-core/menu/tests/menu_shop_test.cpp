// The goods and part shops: the trading arithmetic by table, then buying, selling, refusals and the
// fades driven through Menu::update on the fixture cartridge.

#include <gtest/gtest.h>

#include "menu_run.hpp"
#include "romkit/game_state.hpp"
#include "romkit/menu_trade.hpp"

namespace game {
namespace {

namespace pb = platform::buttons;
using testing::kItemCounts;
using testing::kPartStock;
using testing::marker;
using testing::ScreenRun;

// Tests for the goods and part shops. The arithmetic tests call step_quantity, goods_maximum,
// trade_total, earn, pay and the entry builders directly against tables. The other tests use
// ShopRun, a ScreenRun started with a given amount of money. Its open enters a shop and answers
// the buy-or-sell question, and the test then presses buttons frame by frame. Each test compares
// the shop state number, the lists and quantities, window text, songs, money and work bytes. kL,
// kR, kLeft and kRight are the button bits that step_quantity reads.
constexpr std::uint16_t kL = 1u << 8;
constexpr std::uint16_t kR = 1u << 9;
constexpr std::uint16_t kLeft = 1u << 2;
constexpr std::uint16_t kRight = 1u << 3;

// R adds ten and L subtracts ten, clamping at 1 or the maximum, and from the end they would pass
// they wrap: 1 with L gives 12 of 12, while 5 with R clamps to 12. Left and Right step by one and
// wrap the same way. L together with Right turns 3 into 1, the L result. Bit 0x10 alone gives no
// quantity, and a maximum of 1 leaves 1.
TEST(ShopArithmetic, QuantitySelector) {
  const struct {
    std::uint32_t q, m;
    std::uint16_t pressed;
    std::optional<std::uint32_t> next;
  } cases[] = {
      {1, 12, kL, 12},
      {12, 12, kR, 1},
      {5, 12, kR, 12},
      {11, 12, kL, 1},
      {10, 12, kL, 1},
      {15, 30, kL, 5},
      {5, 30, kR, 15},
      {1, 12, kLeft, 12},
      {4, 12, kLeft, 3},
      {12, 12, kRight, 1},
      {4, 12, kRight, 5},
      {3, 12, kL | kRight, 1},
      {3, 12, 0x10, std::nullopt},
      {1, 1, kR, 1},
      {1, 1, kL, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(step_quantity(c.q, c.m, c.pressed), c.next) << c.q << " of " << c.m << " keys " << c.pressed;
  }
}

// goods_maximum is the smaller of 99 minus the count held and money divided by price, never below
// 1: 50 money at 20 with 97 held gives 2, and 200 held still gives 1. trade_total saturates at
// 0xFFFFFFFF. earn caps at 9,999,999, so selling 3 at 25 adds 75 / 2 = 37. pay stops at 0.
TEST(ShopArithmetic, MaximaTotalsAndMoney) {
  EXPECT_EQ(goods_maximum(50, 20, 97), 2u);
  EXPECT_EQ(goods_maximum(0, 0, 0), 1u);
  EXPECT_EQ(goods_maximum(1'000'000, 1, 0), 99u);
  EXPECT_EQ(goods_maximum(1'000'000, 1, 200), 1u);
  EXPECT_EQ(trade_total(25, 3), 75u);
  EXPECT_EQ(trade_total(0xFFFFFFFFu, 2), 0xFFFFFFFFu);
  EXPECT_EQ(earn(100, trade_total(25, 3) / 2), 137u);
  EXPECT_EQ(earn(9'999'990, 100), 9'999'999u);
  EXPECT_EQ(earn(0xFFFFFFFFu, 0xFFFFFFFFu), 9'999'999u);
  EXPECT_EQ(pay(50, 75), 0u);
  EXPECT_EQ(pay(500, 75), 425u);
}

TEST(ShopArithmetic, ListEntries) {
  const std::vector<extraction::ShopGoods> goods{{true, 4}, {false, 2}};
  const auto entries = u16_ids_to_list_entries(goods);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].word(), 0x00040100u);  // bytes 0, 1, 4, 0
  EXPECT_EQ(entries[1].word(), 0x00020000u);
  // The tagged id 300 (0x12C) lands in the high half, with 1 in the low byte.
  EXPECT_EQ(u16_ids_to_tagged_entries(std::vector<std::uint16_t>{300})[0].word(), 0x012C0001u);
  EXPECT_EQ(u8_ids_to_list_entries(std::vector<std::uint8_t>{6})[0], ShopEntry::goods(0, 6));
}

// An empty party in area 2 holding nothing, so each test adds only the stock it needs.
romkit::GameStateBuilder shop_party() {
  romkit::GameStateBuilder state;
  state.empty_party().area(2);
  return state;
}

// The entries a list window shows: one "・" each (the fixture's windows wrap long lines).
std::size_t entries_in(const ScreenRun& run, std::uint8_t window) {
  const std::u32string text = run.text(window);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), U'\u30FB'));
}

struct ShopRun : ScreenRun {
  // Money goes in the third status field, the one the tests read back as status.money.
  ShopRun(std::vector<std::uint8_t> work, std::uint32_t money) : ScreenRun(std::move(work), {2, 0, money, 3}) {}
  // Opens the shop and answers its question with row 0 (buy) or 1 (sell).
  void open(std::uint8_t kind, std::uint8_t number, int row) {
    ASSERT_TRUE(menu.open_shop(rom, kind, number, windows));
    // Sixty frames let the opening fade finish before the question (state 0) is checked.
    for (int i = 0; i < 60; ++i) ASSERT_NO_FATAL_FAILURE(step());
    ASSERT_EQ(menu.state, MenuState::shop(0));
    for (int i = 0; i < row; ++i) ASSERT_NO_FATAL_FAILURE(press(pb::down));
    ASSERT_NO_FATAL_FAILURE(press(pb::a));
  }
};

TEST(Shop, BuyingGoodsWithTheQuantitySelector) {
  const auto work = shop_party().item(0, 5).bytes();
  ShopRun run(work, 1000);
  ASSERT_NO_FATAL_FAILURE(run.open(0, 0, 0));
  ASSERT_EQ(run.menu.state, MenuState::shop(2));
  ASSERT_TRUE(run.menu.shop);
  // Items 0 and 3 and core 12, at 50, 80 and 220.
  EXPECT_EQ(run.menu.shop->buy_list,
            (std::vector<ShopEntry>{ShopEntry::goods(0, 0), ShopEntry::goods(0, 3), ShopEntry::goods(1, 12)}));
  EXPECT_EQ(run.windows.slot(5)->lines.size(), 3u);
  EXPECT_NE(run.line(5, 0).find(U"\uFF15\uFF10"), std::u32string::npos);
  std::u32string count = run.text(4);
  std::erase(count, U'\n');
  EXPECT_EQ(count.find(marker(228) + U"\u3000\uFF15"), 0u);  // the count held

  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, MenuState::shop(4));
  EXPECT_EQ(run.menu.shop->max_quantity, 20u);  // min(99 - 5, 1000 / 50)
  // R from 1 adds ten, giving 11.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::r, 4));
  EXPECT_EQ(run.menu.shop->quantity, 11u);
  // Held, R does not repeat; a new press goes to the maximum, then wraps to 1.
  platform::ButtonSet r;
  r.insert(pb::r);
  // Only the first of these held frames is a new press: 11 + 10 clamps to 20, and the held frames
  // add nothing.
  for (int i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(run.step(r));
  EXPECT_EQ(run.menu.shop->quantity, 20u);
  ASSERT_NO_FATAL_FAILURE(run.step());
  ASSERT_NO_FATAL_FAILURE(run.press(pb::r, 4));
  EXPECT_EQ(run.menu.shop->quantity, 1u);
  // Left from 1 wraps to 20, and a second Left gives 19.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::left, 4));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::left, 4));
  EXPECT_EQ(run.menu.shop->quantity, 19u);
  // Drains the queue so the confirm song is the only sound checked.
  run.played(0);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_TRUE(run.played(kSongConfirm));
  ASSERT_EQ(run.menu.state, MenuState::shop(5));
  // The question names the quantity and the total.
  EXPECT_NE(run.text(0).find(U"\uFF11\uFF19" + marker(235) + U"\uFF19\uFF15\uFF10" + marker(236)),
            std::u32string::npos);
  // Confirming pays 19 × 50 = 950, leaving 50, and raises the count from 5 to 24; no other work
  // byte changes.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_EQ(run.menu.state, MenuState::shop(6));
  EXPECT_EQ(run.menu.work[kItemCounts], 24u);
  EXPECT_EQ(run.menu.status.money, 50u);
  std::vector<std::uint8_t> expected = work;
  expected[kItemCounts] = 24;
  EXPECT_EQ(run.menu.work, expected);
  // A on the result message returns to the buy list (state 2).
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_EQ(run.menu.state, MenuState::shop(2));
}

// Row 1 of goods shop 0 is item 3 at 80, so 79 is too little. Part 0 costs 300, so 299 is too
// little. 99 goods and 9 parts are the carry limits. The unstockable part shop refuses with the
// same message as a full stock.
TEST(Shop, RefusedPurchasesChangeNothing) {
  const struct {
    const char* name;
    std::uint8_t kind, number;
    int row;
    std::uint32_t money;
    std::size_t stock_at;
    std::uint8_t stock;
    std::size_t message;
  } cases[] = {
      {"goods too dear", 0, 0, 1, 79, 0, 0, 232},
      {"goods at 99", 0, 0, 0, 10'000, kItemCounts, 99, 233},
      {"part too dear", 1, 0, 0, 299, 0, 0, 249},
      {"part at 9", 1, 0, 0, 10'000, kPartStock + 1, 9, 250},
      {"part 150 has no stock", 1, romkit::kUnstockablePartShop, 1, 10'000, 0, 0, 250},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    romkit::GameStateBuilder state = shop_party();
    // A stock_at of 0 means the case writes no stock.
    if (c.stock_at != 0) state.u8(c.stock_at, c.stock);
    const auto work = std::move(state).take();
    ShopRun run(work, c.money);
    ASSERT_NO_FATAL_FAILURE(run.open(c.kind, c.number, 0));
    for (int i = 0; i < c.row; ++i) ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
    run.played(0);
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    EXPECT_EQ(run.menu.state, MenuState::shop(3));
    EXPECT_TRUE(run.played(kSongRefused));
    EXPECT_NE(run.text(0).find(marker(c.message)), std::u32string::npos);
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    EXPECT_EQ(run.menu.state, MenuState::shop(2));
    EXPECT_EQ(run.menu.work, work);
    EXPECT_EQ(run.menu.status.money, c.money);
  }
}

TEST(Shop, BuyingAPart) {
  // Parts are bought one at a time: A goes from the list straight to the question (state 5)
  // without the selector. Part 1's stock rises from 3 to 4 and money from 1000 to 700.
  const auto work = shop_party().part_stock(1, 3).bytes();
  ShopRun run(work, 1000);
  ASSERT_NO_FATAL_FAILURE(run.open(1, 0, 0));
  EXPECT_EQ(run.menu.shop->buy_list.size(), 3u);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, MenuState::shop(5));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_EQ(run.menu.work[kPartStock + 1], 4u);
  EXPECT_EQ(run.menu.status.money, 700u);
}

TEST(Shop, TheLastAffordableAndCarriablePurchaseGoesThrough) {
  // Exactly the price, one below the carry limit: bought, the money at 0 and the count at the limit.
  const struct {
    const char* name;
    std::uint8_t kind;
    std::uint32_t money;
    std::size_t stock_at;
    std::uint8_t stock, after;
  } cases[] = {
      {"goods", 0, 50, kItemCounts, 98, 99},
      {"part", 1, 300, kPartStock + 1, 8, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto work = shop_party().u8(c.stock_at, c.stock).bytes();
    ShopRun run(work, c.money);
    ASSERT_NO_FATAL_FAILURE(run.open(c.kind, 0, 0));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    // Only goods open the selector; with 98 held and money for one, its maximum is 1.
    if (c.kind == 0) {
      ASSERT_EQ(run.menu.state, MenuState::shop(4));
      EXPECT_EQ(run.menu.shop->max_quantity, 1u);
      ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    }
    ASSERT_EQ(run.menu.state, MenuState::shop(5));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    EXPECT_EQ(run.menu.work[c.stock_at], c.after);
    EXPECT_EQ(run.menu.status.money, 0u);
  }
}

TEST(Shop, SellingTheLastEntryOfPageTwoGoesBackAPage) {
  romkit::GameStateBuilder state = shop_party();
  for (std::uint8_t i = 0; i < 5; ++i) state.item(i, 1);
  // This overwrites the count the loop gave item 4, so it is held three times.
  state.item(4, 3);
  const auto work = std::move(state).take();
  ShopRun run(work, 9'999'990);
  ASSERT_NO_FATAL_FAILURE(run.open(0, 0, 1));
  ASSERT_EQ(run.menu.state, MenuState::shop(7));
  EXPECT_EQ(run.menu.shop->sell_list.size(), 5u);
  // The sell list shows four entries a page, so five entries make two pages.
  EXPECT_EQ(entries_in(run, 4), 4u);
  // Only the right-hand arrow shows, because a later page exists.
  EXPECT_EQ(run.windows.slot(4)->arrows, (SideArrows{false, true}));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::r));
  EXPECT_EQ(run.menu.shop->sell_page, 1u);
  EXPECT_EQ(entries_in(run, 4), 1u);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::r));
  EXPECT_EQ(run.menu.shop->sell_page, 1u);
  // Item 4 (three held, 500 each): sell all three for 750, capped at the money limit.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, MenuState::shop(4));
  EXPECT_EQ(run.menu.shop->max_quantity, 3u);
  // Left from 1 wraps to the maximum, 3.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::left, 4));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, MenuState::shop(8));
  // Three at 500 is 1500, half of it 750; 9,999,990 + 750 is capped at 9,999,999.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_EQ(run.menu.work[kItemCounts + 4], 0u);
  EXPECT_EQ(run.menu.status.money, 9'999'999u);
  // With item 4 gone the list fits on one page, so the page returns to 0 with the cursor on the
  // new last entry, row 3, and neither arrow shows.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_EQ(run.menu.state, MenuState::shop(7));
  EXPECT_EQ(run.menu.shop->sell_page, 0u);
  EXPECT_EQ(run.menu.shop->cursor, 3u);
  EXPECT_EQ(entries_in(run, 4), 4u);
  EXPECT_EQ(run.windows.slot(4)->arrows, (SideArrows{false, false}));
}

TEST(Shop, SellingForHalfThePrice) {
  const auto work = shop_party().item(3, 4).bytes();
  ShopRun run(work, 100);
  ASSERT_NO_FATAL_FAILURE(run.open(0, 0, 1));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  // Right twice takes the quantity from 1 to 3.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::right, 4));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::right, 4));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  // 3 at 80 is 240, half of it 120.
  EXPECT_EQ(run.menu.status.money, 220u);
  // Four held minus three sold.
  EXPECT_EQ(run.menu.work[kItemCounts + 3], 1u);
}

TEST(Shop, NothingToSellAndLeaving) {
  ShopRun run(shop_party().take(), 0);
  // With nothing held, choosing sell shows a message (state 1), and A returns to the question.
  ASSERT_NO_FATAL_FAILURE(run.open(0, 0, 1));
  EXPECT_EQ(run.menu.state, MenuState::shop(1));
  EXPECT_NE(run.text(0).find(marker(226)), std::u32string::npos);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, MenuState::shop(0));
  platform::ButtonSet b;
  b.insert(pb::b);
  // B at the question starts the close, which runs through a fade, so the loop waits up to 100
  // frames for Closed.
  ASSERT_NO_FATAL_FAILURE(run.step(b));
  int frames = 0;
  while (run.last != MenuOutcome::Closed && frames < 100) {
    ASSERT_NO_FATAL_FAILURE(run.step());
    ++frames;
  }
  EXPECT_EQ(run.last, MenuOutcome::Closed);
  EXPECT_EQ(run.menu.state, MenuState::of(MenuTag::Closed));
}

// Counts the frames of the opening fade and of a close from closing(0), per shop kind. Kind 1
// opens in 42 and the others in 43; kind 2 closes in 53 and the others in 50.
TEST(Shop, FadesByKind) {
  for (const std::uint8_t kind : std::array<std::uint8_t, 3>{0, 1, 2}) {
    SCOPED_TRACE(static_cast<int>(kind));
    ShopRun run(shop_party().take(), 0);
    ASSERT_TRUE(run.menu.open_shop(run.rom, kind, 0, run.windows));
    int frames = 0;
    while (run.menu.fade_shop.active) {
      ASSERT_NO_FATAL_FAILURE(run.step());
      ++frames;
    }
    EXPECT_EQ(frames, kind == 1 ? 42 : 43);
    // Setting the state by hand starts the close without answering the question.
    run.menu.state = MenuState::closing(0);
    frames = 0;
    while (run.last != MenuOutcome::Closed) {
      ASSERT_NO_FATAL_FAILURE(run.step());
      ++frames;
    }
    EXPECT_EQ(frames, kind == 2 ? 53 : 50);
  }
}

TEST(Shop, NoShopAndAMissingRecord) {
  ShopRun run(shop_party().take(), 0);
  const MenuState before = run.menu.state;
  // Called before any shop is open, shop_menu succeeds and leaves the state as it was.
  ASSERT_TRUE(run.menu.shop_menu(run.rom, 1, 0, run.windows));
  EXPECT_EQ(run.menu.state, before);
  // Goods shop 2's record starts with its end mark: an empty buy list, and the shop opens.
  ASSERT_NO_FATAL_FAILURE(run.open(0, 2, 0));
  EXPECT_TRUE(run.menu.shop->buy_list.empty());
  EXPECT_EQ(run.menu.shop->cursor, 0u);
  EXPECT_EQ(run.menu.state, MenuState::shop(2));
}

TEST(Shop, GoodsPastTheItemsAndCoresAreLeftOut) {
  // Goods shop 0 lists item 7 (its count would be core 0's), core 63 (no texts), item 6 and core 62.
  std::vector<std::uint8_t> image = testing::fixture_image();
  // Goods shop 0's record in the image, with entries four bytes apart: a kind byte, then a number
  // byte.
  constexpr std::size_t kGoodsShop0 = 0x75BCD4;
  const std::uint8_t goods[4][2] = {{0, 7}, {1, 63}, {0, 6}, {2, 62}};
  for (std::size_t i = 0; i < 4; ++i) {
    image[kGoodsShop0 + 4 * i] = goods[i][0];
    image[kGoodsShop0 + 4 * i + 1] = goods[i][1];
  }
  ScreenRun run(shop_party().take(), {2, 0, 1000, 3}, image);
  ASSERT_TRUE(run.menu.open_shop(run.rom, 0, 0, run.windows));
  ASSERT_TRUE(run.menu.shop);
  // Of the four patched entries, only item 6 and the last one, listed as goods(1, 62), survive.
  EXPECT_EQ(run.menu.shop->buy_list, (std::vector<ShopEntry>{ShopEntry::goods(0, 6), ShopEntry::goods(1, 62)}));
}

TEST(Shop, ReachPlateShowsAPartOfTheList) {
  ShopRun run(shop_party().part_stock(3, 1).bytes(), 5000);
  auto reach = std::make_shared<testing::SlotReach>();
  run.menu.services = reach;
  run.menu.mode = ModeBytes{1, 0, 0, 0, 1, 0};
  // The first part of part shop 0 is queried as part 1 from slot 1, and the plate sits at 120, 81
  // with reach_kind 2.
  ASSERT_NO_FATAL_FAILURE(run.open(1, 0, 0));
  EXPECT_EQ(run.menu.reach_kind, 2);
  EXPECT_EQ(reach->last, (std::pair<std::uint16_t, std::uint8_t>{1, 1}));
  EXPECT_EQ(run.menu.reach.x, 120u);
  EXPECT_EQ(run.menu.reach.y, 81u);
  // The goods shop's entries are no parts.
  ShopRun goods(shop_party().bytes(), 5000);
  goods.menu.services = reach;
  goods.menu.mode = ModeBytes{1, 0, 0, 0, 1, 0};
  ASSERT_NO_FATAL_FAILURE(goods.open(0, 0, 0));
  EXPECT_EQ(goods.menu.reach_kind, -1);
}

}  // namespace
}  // namespace game
