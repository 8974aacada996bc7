#pragma once

// Shops: the shop tables and price tables of the ROM, and what the party owns.
//
//   ROM table (revision-1 offset)   width   meaning
//   0x666E74 + (n mod 12)           1       shop number of slot n
//   0x75BCD4 + 16 shop              16      goods shop: up to four 4-byte entries, +0 kind (255 ends
//                                           the list; 0 item, any other value core), +1 id
//   0x75BE24 + 4 id                 4       item price, items 0..6 (the core prices follow)
//   0x75BE40 + 4 index              4       core price, cores 0..63
//   0x75BF40 + 8 shop               8       parts shop: up to four u16 part ids, 0xFFFF ends the list
//   part record + 4                 4       part price

#include <cstdint>
#include <optional>
#include <vector>

#include "extraction/tellan_party.hpp"
#include "formats/rom.hpp"

namespace extraction {

struct ShopGoods {
  bool is_core = false;
  std::uint8_t id = 0;
  friend bool operator==(const ShopGoods&, const ShopGoods&) = default;
};

std::optional<std::uint8_t> read_shop_number(formats::RomImage rom, std::uint16_t n);
// Nothing when the shop's 16 bytes are not in the ROM; an empty list when its first kind is 255.
std::optional<std::vector<ShopGoods>> read_shop_goods(formats::RomImage rom, std::uint8_t shop);
// Nothing when the shop's 8 bytes are not in the ROM.
std::optional<std::vector<std::uint16_t>> read_shop_parts(formats::RomImage rom, std::uint8_t shop);
// The u32 at the price table + 4 id, unbounded by the table's size (item 7 is core 0); 0 when it is
// not in the ROM.
std::uint32_t read_goods_price(formats::RomImage rom, bool is_core, std::uint8_t id);
std::optional<std::uint32_t> read_part_price(formats::RomImage rom, std::uint16_t part);
// Items 0..6 whose count is not 0, ascending.
std::vector<std::uint8_t> list_owned_items(StateBytes state);

}  // namespace extraction
