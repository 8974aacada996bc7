/*
 * Builds the party-rules fixture and writes it into a RomBuilder image. Vorak and part records go
 * through the layouts in party.cpp, followed by a companion member table, bonus rows, shop
 * numbers, goods and parts shops, item and core prices, and material lists. party_rules_fixture()
 * only fills a struct, and add_party_rules_fixture() serialises each table little-endian at its
 * party_offsets or party_rule_offsets place. Material list 5 and core prices 54 to 63 are derived
 * from other tables, so their bytes match those tables exactly.
 */
#include "romkit/party_rules.hpp"

#include "le_bytes.hpp"
#include "member_record.hpp"

namespace romkit {
namespace {

// Reads half 0 (bytes 0-3) or half 1 (bytes 4-7) of an 8-byte list little-endian. List 0's bytes
// 57 92 255 0 give 0x00FF5C39 for half 0, and its half 1 is 0x00002710.
std::uint32_t u32_of(const MaterialListBytes& list, std::size_t half) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(list[4 * half + i]) << (8 * i);
  return v;
}

}  // namespace

PartyRulesFixture party_rules_fixture() {
  PartyRulesFixture f;
  // Material rules: 12 needs nothing; 40 takes list 2 (kinds 12 and 40, so only 12) and core 7; 41
  // takes the empty list 3; 43 takes list 4, which runs on into list 5; 44 is large; 45 needs only
  // its second core; 46 names a core past the stock.
  f.voraks[12] = VorakSpec{.flags = 0x0001,
                           .slot_flags = {1, 2, 0, 0, 0, 0},
                           .parts = {4, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
                           .cost = 500,
                           .value = 1000,
                           .base_hp = 300,
                           .base_ep = 50,
                           .stat_a = 20,
                           .stat_b = 10};
  f.voraks[40] = VorakSpec{.flags = 0x0001,
                           .slot_flags = {1, 1, 2, 0, 0, 0},
                           .cost = 2000,
                           .value = 4000,
                           .material_rule = 252,
                           .first_core = 7,
                           .base_hp = 600,
                           .base_ep = 70,
                           .stat_a = 40,
                           .stat_b = 25};
  f.voraks[41] = VorakSpec{.cost = 10, .value = 10, .material_rule = 253, .base_hp = 100, .base_ep = 10};
  f.voraks[43] = VorakSpec{.cost = 3000, .value = 6000, .material_rule = 254, .base_hp = 800, .base_ep = 90};
  f.voraks[44] = VorakSpec{.flags = 0x0002,
                           .size = 2,
                           .slot_flags = {3, 3, 1, 0, 0, 0},
                           .cost = 9000,
                           .value = 20000,
                           .base_hp = 1500,
                           .base_ep = 120,
                           .stat_a = 80,
                           .stat_b = 60};
  f.voraks[45] = VorakSpec{.cost = 100, .value = 100, .second_core = 9, .base_hp = 200, .base_ep = 20};
  f.voraks[46] = VorakSpec{.cost = 100, .value = 100, .first_core = 64, .base_hp = 200, .base_ep = 20};

  f.parts[4] = PartSpec{.flags = 0x2000C001, .price = 450, .word = 100, .amount = 7, .params = 0x01010101};
  f.parts[5] = PartSpec{.flags = 0x20800000, .price = 7000, .word = 0, .amount = 70000};
  f.parts[6] = PartSpec{.flags = 0x00000002, .price = 80, .word = 3, .amount = 10};
  f.parts[7] = PartSpec{.flags = 0x00000001, .price = 1500, .word = 200, .amount = 1000};

  // Companions 0 to 5 are characters 18 to 23.
  for (std::uint8_t c = 18; c <= 23; ++c) {
    const auto n = static_cast<std::int16_t>(c - 18);
    // Companion n is character 18 + n; the first stat rises with n (10 for character 18, 15 for
    // 23), and the other four are shared.
    f.members[c] = member_record(c, {static_cast<std::int16_t>(10 + n), 5, -5, 20, 50});
  }

  f.bonus_rows = {{{10, 5, 5, 20, 30}, {0xFFF6, 0, 3, 0, 700}, {1, 2, 3, 4, 5}}};
  f.shop_numbers = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
  // Three shops of four {kind, id} pairs; add_party_rules_fixture pads each pair to 4 bytes with
  // 0xEE.
  f.goods_shops = {
      {{{0, 0}, {0, 3}, {1, 12}, {255, 0}}},
      {{{0, 1}, {2, 5}, {0, 6}, {9, 63}}},
      {{{255, 1}, {0, 2}, {0, 3}, {0, 4}}},
  };
  f.item_prices = {50, 120, 300, 80, 500, 1000, 2500};
  f.parts_shops = {{1, 2, 149, 0xFFFF}, {3, 4, 5, 6}, {0xFFFF, 1, 2, 3}};

  // Each list is 8 bytes. In lists 0 to 3, a 255 ends the kind bytes and bytes 4-7 hold a
  // little-endian 32-bit value (list 1's 0xE8, 0x03 is 1000), while list 4 has no 255 anywhere.
  f.material_lists[0] = {57, 92, 255, 0, 0x10, 0x27, 0, 0};
  f.material_lists[1] = {3, 255, 0, 0, 0xE8, 0x03, 0, 0};
  f.material_lists[2] = {12, 40, 255, 0, 0x2C, 0x01, 0, 0};
  f.material_lists[3] = {255, 0, 0, 0, 0x88, 0x13, 0, 0};
  f.material_lists[4] = {15, 15, 15, 15, 15, 15, 15, 15};
  // List 5 is parts shop 0 written low byte first: 1 0 2 0 149 0 255 255, so its first 255 is at
  // byte 6.
  for (std::size_t i = 0; i < 4; ++i) {
    f.material_lists[5][2 * i] = static_cast<std::uint8_t>(f.parts_shops[0][i]);
    f.material_lists[5][2 * i + 1] = static_cast<std::uint8_t>(f.parts_shops[0][i] >> 8);
  }
  // Price i is 100 + 10i below 54, so core price 7 is 170.
  for (std::size_t i = 0; i < 54; ++i) f.core_prices[i] = static_cast<std::uint32_t>(100 + 10 * i);
  // Prices 54 to 63 are lists 0 to 4 read as pairs of 32-bit words, so these price bytes equal the
  // lists' bytes; price 54 is 0x00FF5C39.
  for (std::size_t list = 0; list < 5; ++list) {
    f.core_prices[54 + 2 * list] = u32_of(f.material_lists[list], 0);
    f.core_prices[55 + 2 * list] = u32_of(f.material_lists[list], 1);
  }
  return f;
}

void add_party_rules_fixture(RomBuilder& builder) {
  const PartyRulesFixture f = party_rules_fixture();
  for (const auto& [kind, spec] : f.voraks) {
    builder.place(party_offsets::kVorakRecords + 76u * kind, vorak_record_bytes(spec));
  }
  for (const auto& [id, spec] : f.parts) builder.place(party_offsets::kPartRecords + 24u * id, part_record_bytes(spec));

  // Pointer entries 10c + row of every listed character, from the first to the last.
  const std::size_t first = 10u * f.members.begin()->first;
  std::vector<std::uint8_t> pointers(4 * (10u * f.members.rbegin()->first + 10 - first), 0);
  for (const auto& [character, record] : f.members) {
    const auto pointer = static_cast<std::uint32_t>(kRomBase + builder.add(record, 1));
    for (std::size_t row = 0; row < 10; ++row) {
      const std::size_t entry = 10u * character + row - first;
      for (std::size_t i = 0; i < 4; ++i) pointers[4 * entry + i] = static_cast<std::uint8_t>(pointer >> (8 * i));
    }
  }
  builder.place(party_offsets::kMemberTable + 4 * first, pointers);

  std::vector<std::uint8_t> rows;
  for (const auto& row : f.bonus_rows) {
    for (const std::uint16_t v : row) put_u16(rows, v);
  }
  builder.place(party_rule_offsets::kBonusRows, rows);
  builder.place(party_rule_offsets::kShopNumbers, f.shop_numbers);

  std::vector<std::uint8_t> goods;
  for (const auto& shop : f.goods_shops) {
    for (const GoodsSpec& g : shop) goods.insert(goods.end(), {g.kind, g.id, 0xEE, 0xEE});
  }
  builder.place(party_rule_offsets::kGoodsShops, goods);

  // Core prices follow directly after the last item price in one run of 32-bit words at
  // kItemPrices.
  std::vector<std::uint8_t> prices;
  for (const std::uint32_t p : f.item_prices) put_u32(prices, p);
  for (const std::uint32_t p : f.core_prices) put_u32(prices, p);
  builder.place(party_rule_offsets::kItemPrices, prices);

  std::vector<std::uint8_t> shops;
  for (const auto& shop : f.parts_shops) {
    for (const std::uint16_t id : shop) put_u16(shops, id);
  }
  builder.place(party_rule_offsets::kPartsShops, shops);

  std::vector<std::uint8_t> lists;
  for (const auto& list : f.material_lists) lists.insert(lists.end(), list.begin(), list.end());
  builder.place_shared(party_rule_offsets::kMaterialLists, lists);
}

}  // namespace romkit
