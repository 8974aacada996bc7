/*
 * Reads shop data from ROM tables: a 12-entry shop number table, per-shop goods of items or cores,
 * per-shop part lists and the price tables. It also lists the items the state holds. Each reader
 * finds its entry through rom_entry and returns nothing, or price 0 for goods, when the entry does
 * not fit. Goods and part lists stop at their end marker or after four entries.
 */
#include "extraction/tellan_shop.hpp"

#include "asset_reading.hpp"
#include "party_access.hpp"
#include "rom_tables.hpp"

namespace extraction {
namespace {

using namespace detail;

constexpr std::size_t kShopNumbers = 0x666E74;
constexpr std::size_t kShopNumberCount = 12;
constexpr std::size_t kGoodsShops = 0x75BCD4;
constexpr std::size_t kGoodsShopSize = 16;
constexpr std::size_t kGoodsEntrySize = 4;
constexpr std::uint8_t kGoodsEnd = 255;
constexpr std::uint8_t kItemGoods = 0;
constexpr std::size_t kItemPrices = 0x75BE24;
constexpr std::size_t kCorePrices = 0x75BE40;
constexpr std::size_t kPartsShops = 0x75BF40;
constexpr std::size_t kPartsShopSize = 8;
constexpr std::uint16_t kPartsEnd = 0xFFFF;
constexpr std::size_t kShopEntries = 4;
constexpr std::size_t kPartPrice = 4;

}  // namespace

std::optional<std::uint8_t> read_shop_number(formats::RomImage rom, std::uint16_t n) {
  // The shop number wraps modulo 12, so n = 14 reads entry 2.
  const auto at = rom_entry(rom, kShopNumbers, 1, n % kShopNumberCount, 1);
  if (!at) return std::nullopt;
  return rom[*at];
}

std::optional<std::vector<ShopGoods>> read_shop_goods(formats::RomImage rom, std::uint8_t shop) {
  const auto at = rom_entry(rom, kGoodsShops, kGoodsShopSize, shop, kGoodsShopSize);
  if (!at) return std::nullopt;
  std::vector<ShopGoods> goods;
  for (std::size_t i = 0; i < kShopEntries; ++i) {
    // In each 4-byte goods entry, byte 0 is the kind (0 for item, 255 for end, anything else for
    // core) and byte 1 is the id.
    const std::uint8_t kind = rom[*at + kGoodsEntrySize * i];
    if (kind == kGoodsEnd) break;
    goods.push_back({.is_core = kind != kItemGoods, .id = rom[*at + kGoodsEntrySize * i + 1]});
  }
  return goods;
}

std::optional<std::vector<std::uint16_t>> read_shop_parts(formats::RomImage rom, std::uint8_t shop) {
  const auto at = rom_entry(rom, kPartsShops, kPartsShopSize, shop, kPartsShopSize);
  if (!at) return std::nullopt;
  // The reader is limited to the shop's 8 bytes, which hold four 16-bit part ids, and 0xFFFF ends
  // the list early.
  const base::ByteReader r(rom.subspan(*at, kPartsShopSize));
  std::vector<std::uint16_t> parts;
  for (std::size_t i = 0; i < kShopEntries; ++i) {
    const std::uint16_t id = *r.u16(2 * i);
    if (id == kPartsEnd) break;
    parts.push_back(id);
  }
  return parts;
}

std::uint32_t read_goods_price(formats::RomImage rom, bool is_core, std::uint8_t id) {
  // A missing entry reads as price 0, the same as a free item.
  const auto at = rom_entry(rom, is_core ? kCorePrices : kItemPrices, 4, id, 4);
  return at ? *base::ByteReader(rom).u32(*at) : 0;
}

std::optional<std::uint32_t> read_part_price(formats::RomImage rom, std::uint16_t part) {
  const auto at = rom_entry(rom, kPartRecords, kPartRecordSize, part, kPartRecordSize);
  if (!at) return std::nullopt;
  // The price is the 32-bit value at byte 4 of the part record.
  return base::ByteReader(rom).u32(*at + kPartPrice);
}

std::vector<std::uint8_t> list_owned_items(StateBytes state) {
  std::vector<std::uint8_t> items;
  for (std::uint8_t id = 0; id < st::kItemKinds; ++id) {
    // An item count that cannot be read is treated as 0.
    if (base::ByteReader(state).u8(st::kItemCounts + id).value_or(0) != 0) items.push_back(id);
  }
  return items;
}

}  // namespace extraction
