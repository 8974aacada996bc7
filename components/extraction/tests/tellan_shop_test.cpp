/*
 * Checks the shop readers against a hand-written image, the fixture image of both revisions, and
 * truncated images, then reads owned item counts from a game state. Shop numbers, goods lists,
 * parts lists and prices each come from fixed ROM tables indexed by number. The tests pin down the
 * record sizes: 16 bytes per goods shop, 8 per parts shop, 4 per price and 24 per part record.
 * They also show that reads past the image's end give nullopt, or 0 for goods prices.
 */
#include "extraction/tellan_shop.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "party_bytes.hpp"
#include "romkit/game_state.hpp"
#include "romkit/party_rules.hpp"
#include "support.hpp"

namespace {

using namespace extraction_test;
using extraction::ShopGoods;
using Goods = std::vector<ShopGoods>;
using Parts = std::vector<std::uint16_t>;

// Shop tables written from their byte layout in an otherwise empty image.
TEST(Shops, HandWrittenTables) {
  romkit::RomBuilder rom(romkit::Revision::R1);
  rom.write_header();
  // Twelve shop numbers; read_shop_number takes the index modulo 12, so shop 13 reads entry 1,
  // which is 41.
  const std::uint8_t numbers[12] = {40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51};
  rom.write(0x666E74, numbers);
  // Goods shop 1: item 2, core 5 (kind 7), then the end; shop 2 ends at once.
  const std::uint8_t goods[32] = {0,   2, 9, 9, 7, 5, 9, 9, 255, 0, 0, 0, 0, 0, 0, 0,  //
                                  255, 1, 9, 9, 0, 3, 9, 9, 0,   0, 0, 0, 0, 0, 0, 0};
  // Goods shops are 16-byte records of four 4-byte entries: a kind byte (0 for an item, 7 here for
  // a core), the id, then two bytes that are not read back; a kind of 255 ends the list. Shop 1
  // therefore starts 16 bytes in.
  rom.write(0x75BCD4 + 16, goods);
  // Parts shop 3: 0x0102, 0x0007, 0x0095, 0x0096 and no end marker.
  const std::uint8_t parts[8] = {0x02, 0x01, 0x07, 0x00, 0x95, 0x00, 0x96, 0x00};
  // Parts shops are 8 bytes of four little-endian 16-bit ids; with no end marker all four are
  // returned, 0x0095 and 0x0096 reading as 149 and 150.
  rom.write(0x75BF40 + 24, parts);
  // Prices are 4-byte little-endian words, so 24 bytes in is item 6, and 0x39 0x30 gives 0x3039 =
  // 12,345.
  const std::uint8_t prices[8] = {0x39, 0x30, 0x00, 0x00, 0x01, 0x00, 0x00, 0x80};  // 12,345 and 0x80000001
  rom.write(0x75BE24 + 24, prices);
  // Part records are 24 bytes with the price at offset 4, so this writes part 3's price.
  rom.write_u32(0x66C8F8 + 24 * 3 + 4, 777);
  const auto& r = rom.bytes();

  EXPECT_EQ(extraction::read_shop_number(r, 13), 41);
  EXPECT_EQ(extraction::read_shop_goods(r, 1), (Goods{{false, 2}, {true, 5}}));
  EXPECT_EQ(extraction::read_shop_goods(r, 2), Goods{});
  EXPECT_EQ(extraction::read_shop_parts(r, 3), (Parts{0x0102, 7, 149, 150}));
  EXPECT_EQ(extraction::read_goods_price(r, false, 6), 12345u);
  EXPECT_EQ(extraction::read_goods_price(r, false, 7), 0x80000001u);  // the first core price
  // Item id 7 and core id 0 read the same word: the core prices follow the seven item prices
  // directly.
  EXPECT_EQ(extraction::read_goods_price(r, true, 0), 0x80000001u);
  EXPECT_EQ(extraction::read_part_price(r, 3), 777u);
}

TEST(Shops, FixtureTablesInBothRevisions) {
  const auto f = romkit::party_rules_fixture();
  for (const auto revision : kRevisions) {
    const auto rom = romkit::make_fixture_rom(revision);
    // The index wraps at 12 for every number, 0xFFFF included.
    for (std::uint16_t n = 0; n < 40; ++n) EXPECT_EQ(extraction::read_shop_number(rom, n), f.shop_numbers[n % 12]);
    EXPECT_EQ(extraction::read_shop_number(rom, 13), extraction::read_shop_number(rom, 1));
    EXPECT_EQ(extraction::read_shop_number(rom, 0xFFFF), f.shop_numbers[0xFFFF % 12]);

    EXPECT_EQ(extraction::read_shop_goods(rom, 0), (Goods{{false, 0}, {false, 3}, {true, 12}}));
    EXPECT_EQ(extraction::read_shop_goods(rom, 1), (Goods{{false, 1}, {true, 5}, {false, 6}, {true, 63}}));
    EXPECT_EQ(extraction::read_shop_goods(rom, 2), Goods{});  // a first kind of 255

    EXPECT_EQ(extraction::read_shop_parts(rom, 0), (Parts{1, 2, 149}));
    EXPECT_EQ(extraction::read_shop_parts(rom, 1), (Parts{3, 4, 5, 6}));  // four ids without 0xFFFF
    EXPECT_EQ(extraction::read_shop_parts(rom, 2), Parts{});

    for (std::uint8_t id = 0; id < 7; ++id) EXPECT_EQ(extraction::read_goods_price(rom, false, id), f.item_prices[id]);
    for (std::uint8_t id = 0; id < 64; ++id) EXPECT_EQ(extraction::read_goods_price(rom, true, id), f.core_prices[id]);
    EXPECT_EQ(extraction::read_goods_price(rom, false, 7), f.core_prices[0]);
    // The last core prices are the material lists' bytes: list 2 is 12, 40, 255.
    EXPECT_EQ(extraction::read_goods_price(rom, true, 58), 0x00FF280Cu);
    EXPECT_EQ(extraction::read_goods_price(rom, true, 64), 0x00020001u);  // parts shop 0's first two ids

    EXPECT_EQ(extraction::read_part_price(rom, 2), 1250u);
    EXPECT_EQ(extraction::read_part_price(rom, 5), 7000u);
  }
}

TEST(Shops, NothingPastTheImagesEnd) {
  const auto rom = romkit::make_fixture_rom();
  // Cut one byte short of goods shop 2's record: shop 1 still reads, but shop 2 does not, even
  // though its first kind byte is 255, because its whole 16 bytes are required.
  const auto cut = truncated(rom, 0x75BCD4 + 16 * 2 + 15);
  EXPECT_TRUE(extraction::read_shop_goods(cut, 1));
  EXPECT_EQ(extraction::read_shop_goods(cut, 2), std::nullopt);
  EXPECT_EQ(extraction::read_shop_goods(cut, 255), std::nullopt);
  // A price past the end reads as 0 rather than nullopt.
  EXPECT_EQ(extraction::read_goods_price(cut, false, 0), 0u);
  EXPECT_EQ(extraction::read_shop_parts(cut, 0), std::nullopt);
  // One byte short of parts shop 1's 8-byte record.
  const auto parts_cut = truncated(rom, 0x75BF40 + 8 * 1 + 7);
  EXPECT_TRUE(extraction::read_shop_parts(parts_cut, 0));
  EXPECT_EQ(extraction::read_shop_parts(parts_cut, 1), std::nullopt);
  EXPECT_EQ(extraction::read_goods_price(parts_cut, true, 255), 0u);
  // Part 2's record spans bytes 48..71 from the table's start; this cut drops byte 71, so the
  // price at 52..55 is refused as well.
  EXPECT_EQ(extraction::read_part_price(truncated(rom, 0x66C8F8 + 24 * 3 - 1), 2), std::nullopt);
  // Only five shop numbers remain: index 5 is missing, while 16 wraps to entry 4.
  EXPECT_EQ(extraction::read_shop_number(truncated(rom, 0x666E74 + 5), 5), std::nullopt);
  EXPECT_EQ(extraction::read_shop_number(truncated(rom, 0x666E74 + 5), 16), 14);
}

TEST(Shops, OwnedItems) {
  auto s = romkit::GameStateBuilder().item(0, 1).item(4, 255).item(6, 2).bytes();
  EXPECT_EQ(extraction::list_owned_items(s), (std::vector<std::uint8_t>{0, 4, 6}));
  // Item counts start at state offset 13061, one byte per item: 13062 bytes keep only item 0's
  // count and 13061 keep none. A count of 255 is still listed.
  s.resize(13062);
  EXPECT_EQ(extraction::list_owned_items(s), (std::vector<std::uint8_t>{0}));
  s.resize(13061);
  EXPECT_EQ(extraction::list_owned_items(s), std::vector<std::uint8_t>{});
}

}  // namespace
