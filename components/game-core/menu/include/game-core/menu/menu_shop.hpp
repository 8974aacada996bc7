#pragma once

// The shop a field event opens inside a Menu: its record, its list entries and the arithmetic of
// trading (the quantity selector, the most goods one can buy, payments and income). Kind 0 is the
// goods shop, 1 the part shop, 2 the Vorak facility.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "extraction/tellan_shop.hpp"
#include "formats/rom.hpp"

namespace game {

// One list entry, four bytes: tag (0 goods, 1 part, 2 none), goods group (0 item, 1 core; parts 0),
// then the goods id, or the part id little-endian.
struct ShopEntry {
  std::uint8_t tag = 2;
  std::uint8_t group = 0;
  std::uint8_t low = 0;
  std::uint8_t high = 0;

  static constexpr ShopEntry goods(std::uint8_t group, std::uint8_t id) noexcept { return {0, group, id, 0}; }
  static constexpr ShopEntry part(std::uint16_t id) noexcept {
    return {1, 0, static_cast<std::uint8_t>(id & 0xFF), static_cast<std::uint8_t>(id >> 8)};
  }
  constexpr bool is_goods() const noexcept { return tag == 0; }
  constexpr bool is_part() const noexcept { return tag == 1; }
  constexpr bool is_core() const noexcept { return is_goods() && (group & 1) != 0; }
  constexpr std::uint8_t id() const noexcept { return low; }
  constexpr std::uint16_t part_id() const noexcept { return static_cast<std::uint16_t>(low | high << 8); }
  // The four bytes read as a little-endian u32.
  constexpr std::uint32_t word() const noexcept {
    return static_cast<std::uint32_t>(tag) | static_cast<std::uint32_t>(group) << 8 |
           static_cast<std::uint32_t>(low) << 16 | static_cast<std::uint32_t>(high) << 24;
  }
  friend bool operator==(const ShopEntry&, const ShopEntry&) = default;
};

// Goods of a goods shop, as (group, id) pairs; the group is 1 for any core.
std::vector<ShopEntry> u16_ids_to_list_entries(std::span<const extraction::ShopGoods> goods);
// Items as goods of group 0.
std::vector<ShopEntry> u8_ids_to_list_entries(std::span<const std::uint8_t> items);
std::vector<ShopEntry> u16_ids_to_tagged_entries(std::span<const std::uint16_t> parts);

// What a facility list has drawn: the page in its window and the entry whose details show.
struct ListView {
  std::optional<std::uint64_t> drawn_page;
  std::optional<std::uint64_t> details_shown;
  friend bool operator==(const ListView&, const ListView&) = default;
};

struct RowCheck {
  std::uint64_t result = 2;  // 0, 1, or 2 for none
  std::uint64_t slot = 0;
  friend bool operator==(const RowCheck&, const RowCheck&) = default;
};

struct ShopState {
  // Goods and part shops.
  std::optional<std::uint64_t> shown_entry;
  std::optional<std::uint64_t> sell_page;
  std::optional<std::uint64_t> drawn_sell_page;
  // The Vorak facility.
  ListView repair_view, kinds_view, material_view, sale_view, character_view, unit_view;
  std::vector<std::uint8_t> kinds, materials;
  std::uint64_t kind_page = 0, kind_cursor = 0, material_page = 0, material_cursor = 0;
  bool material_chosen = false;
  std::uint8_t material_unit = 0;
  std::vector<std::uint8_t> sale_units;
  std::uint64_t sale_page = 0, sale_cursor = 0;
  std::uint8_t sale_redraw = 0;
  RowCheck row_check;
  std::vector<std::uint8_t> characters, character_units;
  std::uint64_t character_page = 0, character_cursor = 0, unit_page = 0, unit_cursor = 0;
  std::vector<std::uint8_t> repair_units;
  std::uint64_t repair_page = 0, repair_cursor = 0;
  std::uint64_t main_cursor = 0;
  std::uint8_t status_unit = 0;
  std::uint8_t status_context = 255;
  // Goods and part shops.
  std::vector<ShopEntry> buy_list;
  std::vector<ShopEntry> sell_list;
  std::uint64_t cursor = 0;
  std::uint32_t quantity = 1;
  std::uint32_t max_quantity = 1;
  std::uint8_t kind = 0;
  std::uint8_t shop_number = 0;
  std::uint16_t previous_buttons = 0;
  std::uint8_t sell_mode = 0;
  std::uint8_t refresh = 0;  // 1 the entry's information, 2 the whole sell page must be drawn again

  // The entry under the cursor, if any.
  std::optional<ShopEntry> entry_at_cursor() const;
  std::uint64_t sell_index() const noexcept { return sell_page.value_or(0) * 4 + cursor; }
};

inline constexpr std::uint32_t kMoneyLimit = 9'999'999;
inline constexpr std::uint32_t kGoodsLimit = 99;
inline constexpr std::uint32_t kPartLimit = 9;
inline constexpr std::uint16_t kFirstUnstockedPart = 150;
inline constexpr std::size_t kSellPageRows = 4;

// The quantity selector's keys: the new quantity for q of m, or nothing when no key of these was
// newly pressed. L and R step by ten, left and right by one; the first of L, R, left, right wins.
std::optional<std::uint32_t> step_quantity(std::uint32_t q, std::uint32_t m, std::uint16_t pressed) noexcept;
// The most goods the money buys while the count stays at most 99 (price 0 counts as 1); at least 1.
std::uint32_t goods_maximum(std::uint32_t money, std::uint32_t price, std::uint32_t count) noexcept;
// price × quantity, the largest u32 when it overflows.
std::uint32_t trade_total(std::uint32_t price, std::uint32_t quantity) noexcept;
std::uint32_t pay(std::uint32_t money, std::uint32_t total) noexcept;
std::uint32_t earn(std::uint32_t money, std::uint32_t income) noexcept;

// Where an entry's numbers live: its count byte in the state copy (nothing when it has none) and
// its price.
std::optional<std::size_t> entry_count_offset(const ShopEntry& entry);
std::uint32_t entry_price(formats::RomImage rom, const ShopEntry& entry);

// p percent of v for the assignment preview, in 32-bit two's-complement arithmetic: 16.16 fixed
// point rounded by bit 15 for 0 to 65,535, else (v ÷ 100) × p with the division truncated.
std::int32_t pct(std::int32_t v, std::int32_t p) noexcept;

// A character's unit byte in the state copy, 255 (none) when it lies outside.
std::uint8_t facility_character_unit(std::span<const std::uint8_t> work, std::uint8_t character);
// The scripts that refuse leaving the facility while one of characters 0 to 3 has no unit (the
// last one is started and waited on); empty when all four have one.
std::vector<std::uint64_t> leaving_scripts(std::span<const std::uint8_t> work);

}  // namespace game
