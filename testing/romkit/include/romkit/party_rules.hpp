#pragma once

// What the party rules and the shops read besides the party fixture's tables: more Vorak kinds
// (material rules and cores), parts with flag masks and amounts, member records for companions, the
// starting members' bonus rows, material kind lists, shop numbers, goods and parts shops and the
// price tables.
//
// The cartridge lays the material kind lists over its last ten core prices and its first parts
// shop; the fixture describes those bytes once (core prices 54..63 and parts shop 0 are what the
// lists make them) and places the lists as a shared table.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "romkit/builder.hpp"
#include "romkit/party.hpp"

namespace romkit {

namespace party_rule_offsets {
inline constexpr std::size_t kShopNumbers = 0x666E74;    // 12 bytes
inline constexpr std::size_t kBonusRows = 0x66BB38;      // 3 rows of five u16
inline constexpr std::size_t kGoodsShops = 0x75BCD4;     // 16 bytes a shop
inline constexpr std::size_t kItemPrices = 0x75BE24;     // 7 u32
inline constexpr std::size_t kCorePrices = 0x75BE40;     // 64 u32
inline constexpr std::size_t kMaterialLists = 0x75BF18;  // 6 × 8 bytes, over core prices 54..63 and parts shop 0
inline constexpr std::size_t kPartsShops = 0x75BF40;     // 8 bytes a shop
}  // namespace party_rule_offsets

struct GoodsSpec {
  std::uint8_t kind = 255;  // 255 ends the list, 0 item, any other value core
  std::uint8_t id = 0;
};

using MaterialListBytes = std::array<std::uint8_t, 8>;

struct PartyRulesFixture {
  // Kinds and parts the party fixture does not have.
  std::map<std::uint16_t, VorakSpec> voraks;
  std::map<std::uint16_t, PartSpec> parts;
  // Characters with one member record for every area row.
  std::map<std::uint8_t, MemberBytes> members;
  // Members 1 to 3: hp, stat_a, stat_b, amount and word bonus per party level.
  std::array<std::array<std::uint16_t, 5>, 3> bonus_rows{};
  std::array<std::uint8_t, 12> shop_numbers{};
  std::vector<std::array<GoodsSpec, 4>> goods_shops;
  std::array<std::uint32_t, 7> item_prices{};
  std::array<std::uint32_t, 64> core_prices{};
  std::vector<std::array<std::uint16_t, 4>> parts_shops;
  std::array<MaterialListBytes, 6> material_lists{};
};

PartyRulesFixture party_rules_fixture();
void add_party_rules_fixture(RomBuilder& builder);

}  // namespace romkit
