// Shops inside the Menu: the shop record and its list entries, opening a shop, the dispatch of its
// steps, the quantity selector, and the display pieces the goods and part shops share.

#include "game-core/menu/menu_shop.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "extraction/tellan_party.hpp"
#include "formats/state_offsets.hpp"
#include "game-core/menu/menu.hpp"
#include "game-core/text/windows.hpp"
#include "menu_shared.hpp"

namespace game {

namespace {

namespace st = formats::state;

// Runs the Menu's shops. open_shop reads the goods or parts list for the shop from the ROM (the
// facility kind gets no list), resets the shop record, runs the opening scripts, shows the money
// and enters shop state 0. shop_menu then sends each finished script's button code and cursor,
// chosen by the state tag, to the handlers for the question, buy list, purchase, sell list and
// sale; facility shops go to facility_step instead. Held counts live as one byte each in the work
// save image at offsets from entry_count_offset, and prices come from the ROM. The money helpers
// saturate instead of wrapping.
constexpr std::uint8_t kCountWindow = 4;
constexpr std::uint8_t kQuantityWindow = 7;
// Goods item ids from 7 up are dropped from goods lists in open_shop.
constexpr std::uint8_t kItemKinds = 7;
// Core 63 has no name or description.
constexpr std::uint8_t kCoreKinds = 63;
// Shop kinds: 0 goods, 1 parts, 2 facility; open_shop clamps any higher kind to 2.
constexpr std::uint8_t kFacility = 2;

// The held buttons as the quantity selector reads them.
constexpr std::uint16_t kButtonLeft = 1u << 2;
constexpr std::uint16_t kButtonRight = 1u << 3;
constexpr std::uint16_t kButtonA = 1u << 4;
constexpr std::uint16_t kButtonB = 1u << 5;
// L and R step the quantity by ten; Left and Right step it by one.
constexpr std::uint16_t kButtonL = 1u << 8;
constexpr std::uint16_t kButtonR = 1u << 9;

// Opening script for each clamped kind, in the order goods, parts, facility.
constexpr std::array<std::uint64_t, 3> kOpeningScript{223, 242, 257};

}  // namespace

// Each goods entry keeps its id, with tag 1 for a core and 0 for an item.
std::vector<ShopEntry> u16_ids_to_list_entries(std::span<const extraction::ShopGoods> goods) {
  std::vector<ShopEntry> entries;
  entries.reserve(goods.size());
  for (const extraction::ShopGoods& g : goods) entries.push_back(ShopEntry::goods(g.is_core ? 1 : 0, g.id));
  return entries;
}

// Ids given as single bytes always become item goods, never cores.
std::vector<ShopEntry> u8_ids_to_list_entries(std::span<const std::uint8_t> items) {
  std::vector<ShopEntry> entries;
  entries.reserve(items.size());
  for (const std::uint8_t id : items) entries.push_back(ShopEntry::goods(0, id));
  return entries;
}

std::vector<ShopEntry> u16_ids_to_tagged_entries(std::span<const std::uint16_t> parts) {
  std::vector<ShopEntry> entries;
  entries.reserve(parts.size());
  for (const std::uint16_t id : parts) entries.push_back(ShopEntry::part(id));
  return entries;
}

// Buy mode reads the buy list at the cursor, and sell mode reads the sell list at sell_index(). An
// index past the end, or an entry whose tag is above 1, gives no entry.
std::optional<ShopEntry> ShopState::entry_at_cursor() const {
  const std::vector<ShopEntry>& list = sell_mode == 0 ? buy_list : sell_list;
  const std::uint64_t index = sell_mode == 0 ? cursor : sell_index();
  if (index >= list.size() || list[index].tag > 1) return std::nullopt;
  return list[index];
}

// Only one press is used, in the order L, R, Left, Right, and the quantity wraps between 1 and m.
// With m = 25: L from 15 gives 5, from 5 gives 1, from 1 gives 25; R from 10 gives 20, from 20
// gives 25, from 25 gives 1. With none of these pressed the result is empty, so the caller goes on
// to check A and B.
std::optional<std::uint32_t> step_quantity(std::uint32_t q, std::uint32_t m, std::uint16_t pressed) noexcept {
  if ((pressed & kButtonL) != 0) return q > 10 ? q - 10 : q == 1 ? m : 1;
  if ((pressed & kButtonR) != 0) return q <= m && m - q >= 10 ? q + 10 : q == m ? 1 : m;
  if ((pressed & kButtonLeft) != 0) return q >= 2 ? q - 1 : m;
  if ((pressed & kButtonRight) != 0) return q < m ? q + 1 : 1;
  return std::nullopt;
}

// The limit is the smaller of the room left under kGoodsLimit and what the money buys, but never
// below 1; a price of 0 counts as 1. For example, 500 money at price 120 buys 4, and room for only
// 2 makes the limit 2.
std::uint32_t goods_maximum(std::uint32_t money, std::uint32_t price, std::uint32_t count) noexcept {
  const std::uint32_t room = count > kGoodsLimit ? 0 : kGoodsLimit - count;
  return std::max<std::uint32_t>(std::min(room, money / std::max<std::uint32_t>(price, 1)), 1);
}

std::uint32_t trade_total(std::uint32_t price, std::uint32_t quantity) noexcept {
  // The product is taken in 64 bits and saturates at the largest uint32 instead of wrapping.
  const std::uint64_t total = std::uint64_t{price} * quantity;
  return total > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                           : static_cast<std::uint32_t>(total);
}

std::uint32_t pay(std::uint32_t money, std::uint32_t total) noexcept { return money > total ? money - total : 0; }

std::uint32_t earn(std::uint32_t money, std::uint32_t income) noexcept {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{money} + income, kMoneyLimit));
}

// Parts are counted at kPartStock plus the part id, but only below kFirstUnstockedPart. Goods are
// counted at the core stock or the item counts plus the id. Any other entry has no count.
std::optional<std::size_t> entry_count_offset(const ShopEntry& entry) {
  if (entry.is_part()) {
    if (entry.part_id() >= kFirstUnstockedPart) return std::nullopt;
    return kPartStock + entry.part_id();
  }
  if (!entry.is_goods()) return std::nullopt;
  return (entry.is_core() ? st::kCoreStock : st::kItemCounts) + entry.id();
}

std::uint32_t entry_price(formats::RomImage rom, const ShopEntry& entry) {
  // A part whose price cannot be read costs 0.
  if (entry.is_part()) return extraction::read_part_price(rom, entry.part_id()).value_or(0);
  if (entry.is_goods()) return extraction::read_goods_price(rom, entry.is_core(), entry.id());
  return 0;
}

std::uint8_t Menu::entry_count(const ShopEntry& entry) const {
  const auto at = entry_count_offset(entry);
  // An entry with no count offset, or an offset past the save image, reads as 0.
  return at && *at < work.size() ? work[*at] : 0;
}

void Menu::set_entry_count(const ShopEntry& entry, std::uint32_t count) {
  const auto at = entry_count_offset(entry);
  // Stock is a single byte, so counts above 255 are stored as 255; writes with no valid offset are
  // ignored.
  if (at && *at < work.size()) work[*at] = static_cast<std::uint8_t>(std::min<std::uint32_t>(count, 255));
}

base::Expected<void, ScriptError> Menu::open_shop(formats::RomImage rom, std::uint8_t kind, std::uint8_t number,
                                                  Windows& windows) {
  // An unknown kind opens like the facility: no list, and it leaves from its first question.
  const std::uint8_t k = std::min(kind, kFacility);
  std::vector<ShopEntry> buy_list;
  if (k == 0) {
    // Items past 6 would count into the core stock, and core 63 has no texts: such goods are left out.
    std::vector<extraction::ShopGoods> goods =
        extraction::read_shop_goods(rom, number).value_or(std::vector<extraction::ShopGoods>{});
    std::erase_if(goods, [](const extraction::ShopGoods& g) { return g.id >= (g.is_core ? kCoreKinds : kItemKinds); });
    buy_list = u16_ids_to_list_entries(goods);
  } else if (k == 1) {
    buy_list =
        u16_ids_to_tagged_entries(extraction::read_shop_parts(rom, number).value_or(std::vector<std::uint16_t>{}));
  }
  // A fresh record, so the lists, quantity and buttons of an earlier shop do not carry over.
  shop = ShopState{};
  shop->buy_list = std::move(buy_list);
  shop->kind = k;
  shop->shop_number = number;
  buttons = 0;
  windows.close(false, 0);
  // If the opening scripts or the money display fail, the error is returned before the state
  // changes to shop 0.
  if (auto ran = run_scripts(rom, {kOpeningScript[k], 44}, windows); !ran) return ran;
  if (auto shown = show_money(rom, windows); !shown) return shown;
  if (auto ran = run_script(rom, 24, windows); !ran) return ran;
  state = MenuState::shop(0);
  anim = 0;
  pending_frames = 0;
  fade_shop.start();
  return {};
}

// Dispatches by state tag. Tag 0 is the opening question, where code 1 (A) goes on and any other
// code cancels and closes. Tags 1 and 3 run scripts back to the question or the buy list. Tags 2
// and 7 are the buy and sell lists, tags 5 and 8 the purchase and sale answers, and tags 6 and 9
// redraw the lists. Other tags, such as 4, do nothing here.
base::Expected<void, ScriptError> Menu::shop_menu(formats::RomImage rom, std::uint16_t code, std::uint16_t cursor,
                                                  Windows& windows) {
  if (!shop) return {};
  if (shop->kind == kFacility) return facility_step(rom, code, cursor, windows);
  const bool parts = shop->kind == 1;
  switch (state.tag) {
    case 0:
      if (code == 1) return on_shop_question(rom, cursor, windows);
      windows.play_sound(kSongCancel);
      state = MenuState::closing(0);
      return {};
    case 1:
      windows.play_sound(kSongContinue);
      return start_script(parts ? 244 : 225, MenuState::shop(0));
    case 2:
      return on_buy_list_choice(rom, code, cursor, windows);
    case 3:
      windows.play_sound(kSongContinue);
      if (auto shown = show_entry_info(rom, windows); !shown) return shown;
      return start_script(35, MenuState::shop(2));
    case 5:
      return on_purchase_answer(rom, code, cursor, windows);
    case 6:
      windows.play_sound(kSongContinue);
      shop->refresh = 1;
      return refresh_buy_list(rom, windows);
    case 7:
      return on_sell_list_choice(rom, code, cursor, windows);
    case 8:
      return on_sale_answer(rom, code, cursor, windows);
    case 9:
      windows.play_sound(kSongContinue);
      shop->refresh = 2;
      return rebuild_sell_list(rom, windows);
    default:
      return {};
  }
}

// Dereferences shop, so it may run only while a shop is open. A step press is checked before A and
// B, so it wins if both are pressed in the same step; A and B each run script 15 before confirming
// or cancelling.
base::Expected<void, ScriptError> Menu::step_quantity_selector(formats::RomImage rom, std::uint16_t now,
                                                               Windows& windows) {
  const auto pressed = static_cast<std::uint16_t>(now & ~shop->previous_buttons);
  shop->previous_buttons = now;
  if (const auto q = step_quantity(shop->quantity, shop->max_quantity, pressed)) {
    windows.play_sound(kSongChange);
    shop->quantity = *q;
    return show_shop_quantity(rom, windows);
  }
  if ((pressed & kButtonA) != 0) {
    windows.play_sound(kSongConfirm);
    if (auto ran = run_script(rom, 15, windows); !ran) return ran;
    return confirm_quantity(rom, windows);
  }
  if ((pressed & kButtonB) != 0) {
    windows.play_sound(kSongCancel);
    if (auto ran = run_script(rom, 15, windows); !ran) return ran;
    return cancel_quantity(rom, windows);
  }
  return {};
}

// Part names come from the part table, and item names from message 240 plus the id. Core names
// come from the item_texts runner, which is stepped until it waits.
base::Expected<void, ScriptError> Menu::show_entry_name(formats::RomImage rom, const ShopEntry& entry,
                                                        std::uint8_t window, Windows& windows) {
  if (entry.is_part()) return write_part_name(rom, entry.part_id(), window, windows);
  if (!entry.is_goods()) return {};
  if (!entry.is_core()) return write_name(rom, 240 + std::uint64_t{entry.id()}, window, windows);
  // Core names come from "item", whose extra steps the menu owes.
  item_texts.set_current_window(window);
  item_texts.set_text_window(window);
  if (auto started = item_texts.start(entry.id()); !started) return started;
  return step_to_wait(rom, item_texts, windows, true);
}

// Script 25 runs first. Parts then show their weapon stats, or nothing if the part cannot be read.
// Core descriptions come from script 572 plus the id and item descriptions from item message 63
// plus the id, both in the help window.
base::Expected<void, ScriptError> Menu::show_entry_description(formats::RomImage rom, const ShopEntry& entry,
                                                               Windows& windows) {
  if (auto ran = run_script(rom, 25, windows); !ran) return ran;
  if (entry.is_part()) {
    const auto part = extraction::read_part(rom, entry.part_id());
    if (!part) return {};
    return write_weapon_stats(rom, kHelpWindow, part_values(*part), windows);
  }
  if (!entry.is_goods()) return {};
  if (entry.is_core()) return run_script_in(rom, 572 + std::uint64_t{entry.id()}, kHelpWindow, windows);
  return run_item_message(rom, 63 + std::uint64_t{entry.id()}, kHelpWindow, windows);
}

base::Expected<void, ScriptError> Menu::show_stock_count(formats::RomImage rom, std::uint64_t first,
                                                         std::uint64_t second, const ShopEntry& entry,
                                                         Windows& windows) {
  if (auto ran = run_script(rom, first, windows); !ran) return ran;
  // Parts and goods pass different widths for the held count.
  windows.put_number(kCountWindow, entry_count(entry), entry.is_part() ? 1 : 2, kSpaces);
  return run_script_in(rom, second, kCountWindow, windows);
}

base::Expected<void, ScriptError> Menu::show_money(formats::RomImage rom, Windows& windows) {
  if (auto ran = run_script_in(rom, 42, kMoneyWindow, windows); !ran) return ran;
  // The money is capped at kMoneyLimit before the cast to a signed number.
  windows.put_number(kMoneyWindow, static_cast<std::int32_t>(std::min(status.money, kMoneyLimit)), 7, kSpaces);
  return run_script_in(rom, 45, kMoneyWindow, windows);
}

base::Expected<void, ScriptError> Menu::show_money_after_trade(formats::RomImage rom, Windows& windows) {
  if (auto ran = run_scripts(rom, {1, 26}, windows); !ran) return ran;
  return show_money(rom, windows);
}

base::Expected<void, ScriptError> Menu::show_shop_quantity(formats::RomImage rom, Windows& windows) {
  if (auto ran = run_script(rom, 7, windows); !ran) return ran;
  if (auto ran = run_script_in(rom, 42, kQuantityWindow, windows); !ran) return ran;
  // With no open shop, the quantity shows as 1.
  const std::uint32_t quantity = shop ? shop->quantity : 1;
  windows.put_number(kQuantityWindow, static_cast<std::int32_t>(quantity), 2, kSpaces);
  return run_script(rom, 23, windows);
}

base::Expected<void, ScriptError> Menu::return_to_shop_question(formats::RomImage rom, std::uint64_t question,
                                                                Windows& windows) {
  // Scripts 13, 12 and 0 run before the question starts again in shop state 0.
  if (auto ran = run_scripts(rom, {13, 12, 0}, windows); !ran) return ran;
  return start_script(question, MenuState::shop(0));
}

base::Expected<void, ScriptError> Menu::finish_trade(formats::RomImage rom, std::uint8_t next, Windows& windows) {
  // Scripts 24 and 25 run, then key-wait script 37 starts, after which the shop moves to state
  // next.
  if (auto ran = run_scripts(rom, {24, 25}, windows); !ran) return ran;
  return start_script(37, MenuState::shop(next));
}

}  // namespace game
