// Trading in the goods shop (kind 0) and the part shop (kind 1): the main question, the buy list
// with its prices, the quantity selector's answers, the yes/no question with the total, and the
// sell list in pages of four at half price.

#include <algorithm>

#include "extraction/tellan_party_units.hpp"
#include "extraction/tellan_shop.hpp"
#include "game-core/menu/menu.hpp"
#include "game-core/text/windows.hpp"
#include "menu_shared.hpp"

namespace game {

namespace {

// Runs the buy and sell dialogues of shops of kind 0 and 1. Each step prints into windows and then
// starts a script under a shop(n) state. Buying goes from the question to a price list (state 2),
// then to the quantity selector (state 4) for goods or straight to a yes/no question (state 5),
// then to on_purchase_answer. Selling builds the list, draws a page (state 7), then uses the
// selector or a yes/no question (state 8), then on_sale_answer. The shop's refresh, cursor,
// shown_entry and page fields decide what gets redrawn. Most handlers dereference shop without a
// check, so a shop must be open.
constexpr std::uint8_t kSellWindow = 4;
constexpr std::uint8_t kBuyWindow = 5;
constexpr std::uint32_t kSellableParts = 15;

// A shop's script for a role, by kind (0 goods, 1 parts).
struct KindScripts {
  // One script id per dialogue role. The row is chosen by kind == 1 ? 1 : 0, so any kind other
  // than 1 uses the goods row.
  std::uint64_t question, nothing_to_sell, buy_heading, count_before, count_after, too_expensive, too_many,
      trade_before, purchase_after_total, sale_after_total, traded, answered_no, sell_heading;
};
constexpr KindScripts kScripts[2] = {
    {225, 226, 227, 228, 229, 232, 233, 234, 236, 241, 237, 238, 239},
    {244, 245, 246, 247, 248, 249, 250, 251, 252, 256, 253, 254, 255},
};
constexpr std::uint64_t kQuantityAfter = 235;
constexpr std::uint64_t kBuyingHeading = 230;
constexpr std::uint64_t kSellingHeading = 240;

// Clamps to kMoneyLimit before the signed cast, so any larger value prints as the limit.
std::int32_t shown(std::uint32_t value) { return static_cast<std::int32_t>(std::min(value, kMoneyLimit)); }

}  // namespace

base::Expected<void, ScriptError> Menu::on_shop_question(formats::RomImage rom, std::uint16_t cursor,
                                                         Windows& windows) {
  const KindScripts& s = kScripts[shop->kind == 1 ? 1 : 0];
  // Cursor row 1 is the sell branch; any other row buys.
  if (cursor == 1) {
    // With nothing to sell, the refused sound plays and nothing_to_sell starts in shop(1) without
    // drawing a list.
    if (collect_sellable(rom).empty()) {
      windows.play_sound(kSongRefused);
      return start_script(s.nothing_to_sell, MenuState::shop(1));
    }
    if (auto ran = run_scripts(rom, {0, s.sell_heading}, windows); !ran) return ran;
    // sell_page set to 0 with drawn_sell_page empty counts as a page change in draw_sell_page, so
    // page 0 is drawn.
    shop->sell_mode = 1;
    shop->refresh = 0;
    shop->sell_page = 0;
    shop->drawn_sell_page.reset();
    shop->shown_entry.reset();
    shop->cursor = 0;
    return rebuild_sell_list(rom, windows);
  }
  if (auto ran = run_scripts(rom, {0, s.buy_heading}, windows); !ran) return ran;
  const std::vector<ShopEntry> entries = shop->buy_list;
  // Each row holds the name, a tab to column 9, a 7-wide price and script 45. Line breaks follow
  // only the first three entries and never the last.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (auto named = show_entry_name(rom, entries[i], kBuyWindow, windows); !named) return named;
    if (Window* w = windows.slot(kBuyWindow)) w->tab_to(9);
    windows.put_number(kBuyWindow, shown(entry_price(rom, entries[i])), 7, kSpaces);
    if (auto ran = run_script_in(rom, 45, kBuyWindow, windows); !ran) return ran;
    if (i < 3 && i + 1 < entries.size()) windows.line_break(kBuyWindow);
  }
  shop->sell_mode = 0;
  shop->refresh = 0;
  shop->cursor = 0;
  // With shown_entry reset, show_entry_info describes the cursor entry without first running the
  // clearing scripts.
  shop->shown_entry.reset();
  if (auto info = show_entry_info(rom, windows); !info) return info;
  return start_script(35, MenuState::shop(2));
}

base::Expected<void, ScriptError> Menu::show_entry_info(formats::RomImage rom, Windows& windows) {
  // An out-of-range cursor draws nothing and leaves shown_entry unchanged.
  if (shop->cursor >= shop->buy_list.size()) return {};
  const KindScripts& s = kScripts[shop->kind == 1 ? 1 : 0];
  const ShopEntry entry = shop->buy_list[shop->cursor];
  // A description already on screen is cleared with scripts 0 and 4 first.
  if (shop->shown_entry) {
    if (auto ran = run_scripts(rom, {0, 4}, windows); !ran) return ran;
  }
  if (auto count = show_stock_count(rom, s.count_before, s.count_after, entry, windows); !count) return count;
  if (auto described = show_entry_description(rom, entry, windows); !described) return described;
  if (auto ran = run_script(rom, 24, windows); !ran) return ran;
  // Recording shown_entry and a refresh of 0 lets callers skip this redraw until the cursor moves
  // or refresh is set again.
  shop->shown_entry = shop->cursor;
  shop->refresh = 0;
  return {};
}

base::Expected<void, ScriptError> Menu::on_buy_list_choice(formats::RomImage rom, std::uint16_t code,
                                                           std::uint16_t cursor, Windows& windows) {
  const KindScripts& s = kScripts[shop->kind == 1 ? 1 : 0];
  shop->cursor = cursor;
  if (code == 0) {
    windows.play_sound(kSongCancel);
    return return_to_shop_question(rom, s.question, windows);
  }
  // Only entries with tag 0 or 1 can be bought; others fall through to the redraw branch.
  const auto entry = shop->cursor < shop->buy_list.size() && shop->buy_list[shop->cursor].tag <= 1
                         ? std::optional<ShopEntry>(shop->buy_list[shop->cursor])
                         : std::nullopt;
  if (code == kCodeA && entry) {
    const std::uint32_t price = entry_price(rom, *entry);
    const std::uint32_t count = entry_count(*entry);
    const auto refuse = [&](std::uint64_t script) {
      windows.play_sound(kSongRefused);
      return start_script(script, MenuState::shop(3));
    };
    // Each refusal plays the refused sound and starts its script in shop(3).
    if (status.money < price) return refuse(s.too_expensive);
    // A part without a stock byte could only be paid for, never kept.
    const bool unstockable = entry->is_part() && entry->part_id() >= kFirstUnstockedPart;
    // Parts are capped at kPartLimit and goods at kGoodsLimit, and an entry already at its limit
    // is refused.
    if (unstockable || count >= (entry->is_part() ? kPartLimit : kGoodsLimit)) return refuse(s.too_many);
    shop->sell_mode = 0;
    if (entry->is_part()) {
      // Parts are always bought one at a time, skipping the selector.
      shop->quantity = 1;
      return confirm_purchase(rom, windows);
    }
    // goods_maximum takes money, price and the owned count. open_quantity_selector raises a zero
    // result to 1.
    return open_quantity_selector(rom, kBuyingHeading, goods_maximum(status.money, price, count), windows);
  }
  // Any other code, such as cursor movement, redraws the description only when the cursor changed
  // or refresh is set. The list script then restarts in shop(2).
  if (shop->refresh != 0 || shop->shown_entry != shop->cursor) {
    if (auto info = show_entry_info(rom, windows); !info) return info;
  }
  return start_script(35, MenuState::shop(2));
}

// Same redraw rule as the list choice, without reading any input.
base::Expected<void, ScriptError> Menu::refresh_buy_list(formats::RomImage rom, Windows& windows) {
  if (shop->refresh != 0 || shop->shown_entry != shop->cursor) {
    if (auto info = show_entry_info(rom, windows); !info) return info;
  }
  return start_script(35, MenuState::shop(2));
}

base::Expected<void, ScriptError> Menu::open_quantity_selector(formats::RomImage rom, std::uint64_t heading,
                                                               std::uint32_t maximum, Windows& windows) {
  if (auto ran = run_scripts(rom, {heading, 231}, windows); !ran) return ran;
  shop->quantity = 1;
  // Raising the maximum to 1 means the selector always offers at least one.
  shop->max_quantity = std::max<std::uint32_t>(maximum, 1);
  if (auto shown_quantity = show_shop_quantity(rom, windows); !shown_quantity) return shown_quantity;
  // Shop step 4 makes update_ordinary call step_quantity_selector instead of the runner.
  state = MenuState::shop(4);
  return {};
}

base::Expected<void, ScriptError> Menu::confirm_quantity(formats::RomImage rom, Windows& windows) {
  return shop->sell_mode == 1 ? confirm_sale(rom, windows) : confirm_purchase(rom, windows);
}

base::Expected<void, ScriptError> Menu::cancel_quantity(formats::RomImage rom, Windows& windows) {
  // refresh = 1 forces a full redraw: the sell list is rebuilt, or the buy description is drawn
  // again.
  shop->refresh = 1;
  if (shop->sell_mode == 1) return rebuild_sell_list(rom, windows);
  if (auto info = show_entry_info(rom, windows); !info) return info;
  return start_script(35, MenuState::shop(2));
}

base::Expected<void, ScriptError> Menu::confirm_purchase(formats::RomImage rom, Windows& windows) {
  const auto entry = shop->entry_at_cursor();
  if (!entry) return {};
  const KindScripts& s = kScripts[shop->kind == 1 ? 1 : 0];
  // The purchase question leads to shop(5).
  const std::uint32_t total = trade_total(entry_price(rom, *entry), shop->quantity);
  return ask_trade_confirmation(rom, s.trade_before, kQuantityAfter, *entry, shop->quantity, total,
                                s.purchase_after_total, 5, windows);
}

base::Expected<void, ScriptError> Menu::ask_trade_confirmation(formats::RomImage rom, std::uint64_t before,
                                                               std::uint64_t after, const ShopEntry& entry,
                                                               std::uint32_t quantity, std::uint32_t total,
                                                               std::uint64_t after_total, std::uint8_t next,
                                                               Windows& windows) {
  // The window is prepared with scripts 0 and 25. The quantity is printed only for goods (2 wide,
  // since parts are always 1), then the total at 7 wide. Script 61 starts under shop(next): 5
  // after a purchase question, 8 after a sale question.
  if (auto ran = run_scripts(rom, {0, 25}, windows); !ran) return ran;
  if (auto named = show_entry_name(rom, entry, kHelpWindow, windows); !named) return named;
  if (auto ran = run_script_in(rom, before, kHelpWindow, windows); !ran) return ran;
  if (entry.is_goods()) {
    windows.put_number(kHelpWindow, shown(quantity), 2, kLeftAligned);
    if (auto ran = run_script_in(rom, after, kHelpWindow, windows); !ran) return ran;
  }
  windows.put_number(kHelpWindow, shown(total), 7, kLeftAligned);
  if (auto ran = run_script_in(rom, after_total, kHelpWindow, windows); !ran) return ran;
  if (auto ran = run_script(rom, 16, windows); !ran) return ran;
  return start_script(61, MenuState::shop(next));
}

base::Expected<void, ScriptError> Menu::on_purchase_answer(formats::RomImage rom, std::uint16_t code,
                                                           std::uint16_t cursor, Windows& windows) {
  const auto entry = shop->entry_at_cursor();
  if (!entry) return {};
  const KindScripts& s = kScripts[shop->kind == 1 ? 1 : 0];
  const std::uint32_t price = entry_price(rom, *entry);
  // Any code other than A backs out. Goods reopen the selector, which resets quantity to 1; parts
  // return to the buy list with a forced redraw.
  if (code != kCodeA) {
    windows.play_sound(kSongCancel);
    if (entry->is_goods()) {
      return open_quantity_selector(rom, kBuyingHeading, goods_maximum(status.money, price, entry_count(*entry)),
                                    windows);
    }
    shop->refresh = 1;
    if (auto info = show_entry_info(rom, windows); !info) return info;
    return start_script(35, MenuState::shop(2));
  }
  // A nonzero cursor is the "no" row: answered_no runs and finish_trade gets 6.
  if (cursor != 0) {
    if (auto ran = run_script(rom, s.answered_no, windows); !ran) return ran;
    return finish_trade(rom, 6, windows);
  }
  const std::uint32_t total = trade_total(price, shop->quantity);
  // On yes, the quantity is added to the count and the total is paid. The stock count is then
  // shown again with the new value.
  set_entry_count(*entry, std::uint32_t{entry_count(*entry)} + shop->quantity);
  status.money = pay(status.money, total);
  if (auto shown_money = show_money_after_trade(rom, windows); !shown_money) return shown_money;
  if (auto ran = run_script(rom, 4, windows); !ran) return ran;
  if (auto count = show_stock_count(rom, s.count_before, s.count_after, *entry, windows); !count) return count;
  if (auto ran = run_script(rom, s.traded, windows); !ran) return ran;
  return finish_trade(rom, 6, windows);
}

std::vector<ShopEntry> Menu::collect_sellable(formats::RomImage rom) const {
  if (shop && shop->kind == 1) {
    // The part shop lists stocked parts with kSellableParts as the limit passed in; every other
    // kind lists owned items.
    return u16_ids_to_tagged_entries(extraction::list_stocked_parts(rom, work, kSellableParts));
  }
  return u8_ids_to_list_entries(extraction::list_owned_items(work));
}

base::Expected<void, ScriptError> Menu::rebuild_sell_list(formats::RomImage rom, Windows& windows) {
  shop->sell_list = collect_sellable(rom);
  return draw_sell_page(rom, windows);
}

base::Expected<void, ScriptError> Menu::draw_sell_page(formats::RomImage rom, Windows& windows) {
  const KindScripts& s = kScripts[shop->kind == 1 ? 1 : 0];
  const std::vector<ShopEntry> list = shop->sell_list;
  // same_page needs both pages set and equal. nothing means neither is set, which is how an
  // emptied list is remembered.
  const bool same_page = shop->sell_page && shop->drawn_sell_page && *shop->sell_page == *shop->drawn_sell_page;
  const bool nothing = !shop->sell_page && !shop->drawn_sell_page;
  bool empty = false;
  // The page is redrawn when refresh is 2 or the page differs from the drawn one. A refresh of 1
  // or 2 first runs script 29, and a page already drawn is cleared with script 4.
  if (shop->refresh == 2 || (!same_page && !nothing)) {
    if (shop->refresh == 1 || shop->refresh == 2) {
      if (auto ran = run_script(rom, 29, windows); !ran) return ran;
    }
    if (shop->drawn_sell_page) {
      if (auto ran = run_script(rom, 4, windows); !ran) return ran;
    }
    std::uint64_t cursor = shop->cursor;
    const auto place = [&](std::uint64_t row) {
      cursor = row;
      windows.set_cursor(kSellWindow, kListMode, row);
      windows.set_cursor(kSellWindow, kTextMode, row);
    };
    std::optional<std::uint64_t> page = shop->sell_page;
    // A page past the list's end (its last entry was sold) gives way to the last page with entries.
    if (page && *page > 0 && *page * kSellPageRows >= list.size()) {
      page = list.empty() ? 0 : (list.size() - 1) / kSellPageRows;
      place(kSellPageRows - 1);
    }
    std::size_t drawn = 0;
    if (page) {
      for (std::size_t i = *page * kSellPageRows; i < list.size() && drawn < kSellPageRows; ++i, ++drawn) {
        const ShopEntry& entry = list[i];
        if (auto named = show_entry_name(rom, entry, kSellWindow, windows); !named) return named;
        if (Window* w = windows.slot(kSellWindow)) w->tab_to(8);
        if (auto ran = run_script_in(rom, 40, kSellWindow, windows); !ran) return ran;
        if (entry.is_part()) {
          // Parts counts print 1 wide with spaces; goods print 2 wide, zero padded.
          windows.put_number(kSellWindow, entry_count(entry), 1, kSpaces);
        } else {
          windows.put_number(kSellWindow, entry_count(entry), 2, kZeroPadded);
        }
        if (auto ran = run_script_in(rom, 42, kSellWindow, windows); !ran) return ran;
        // The sell price is half the entry price, rounded down.
        windows.put_number(kSellWindow, shown(entry_price(rom, entry) / 2), 7, kSpaces);
        if (auto ran = run_script_in(rom, 45, kSellWindow, windows); !ran) return ran;
        if (drawn < kSellPageRows - 1 && i + 1 < list.size()) windows.line_break(kSellWindow);
      }
    }
    empty = drawn == 0;
    // The cursor is clamped to the last drawn row: with 2 rows drawn, a cursor of 3 moves to row
    // 1.
    if (!empty && cursor >= drawn) place(drawn - 1);
    if (Window* w = windows.slot(kSellWindow)) {
      // The left arrow shows when the page is above 0, the right arrow when entries follow this
      // page.
      w->arrows = empty ? SideArrows{} : SideArrows{*page > 0, (*page + 1) * kSellPageRows < list.size()};
    }
    // An empty page stores nullopt in both fields. A later call without refresh 2 then takes the
    // nothing path and shows nothing_to_sell.
    shop->sell_page = empty ? std::nullopt : page;
    shop->drawn_sell_page = shop->sell_page;
    shop->cursor = cursor;
  } else {
    // Without a redraw, the list counts as empty only when no page is set.
    empty = nothing;
  }
  if (empty) {
    if (auto ran = run_scripts(rom, {13, 12, 0}, windows); !ran) return ran;
    return start_script(s.nothing_to_sell, MenuState::shop(1));
  }
  const std::uint64_t index = shop->sell_index();
  // The description is redrawn only when sell_index changed or refresh is set.
  if (shop->refresh != 0 || shop->shown_entry != index) {
    if (index < list.size()) {
      if (shop->shown_entry) {
        if (auto ran = run_script(rom, 0, windows); !ran) return ran;
      }
      if (auto described = show_entry_description(rom, list[index], windows); !described) return described;
      if (auto ran = run_script(rom, 24, windows); !ran) return ran;
    }
    shop->shown_entry = index;
    shop->refresh = 0;
  }
  return start_script(35, MenuState::shop(7));
}

base::Expected<void, ScriptError> Menu::on_sell_list_choice(formats::RomImage rom, std::uint16_t code,
                                                            std::uint16_t cursor, Windows& windows) {
  const KindScripts& s = kScripts[shop->kind == 1 ? 1 : 0];
  shop->cursor = cursor;
  if (code == 0) {
    windows.play_sound(kSongCancel);
    return return_to_shop_question(rom, s.question, windows);
  }
  // Without a page, paging counts from page 0.
  const std::uint64_t page = shop->sell_page.value_or(0);
  if (code == kCodeA) {
    if (const auto entry = shop->entry_at_cursor()) {
      if (entry->is_part()) {
        shop->quantity = 1;
        return confirm_sale(rom, windows);
      }
      // For goods, the selector's maximum is the count owned.
      return open_quantity_selector(rom, kSellingHeading, entry_count(*entry), windows);
    }
  } else if (code == kCodeL && page > 0) {
    windows.play_sound(kSongChange);
    shop->sell_page = page - 1;
  } else if (code == kCodeR && (page + 1) * kSellPageRows < shop->sell_list.size()) {
    windows.play_sound(kSongChange);
    shop->sell_page = page + 1;
  }
  return draw_sell_page(rom, windows);
}

base::Expected<void, ScriptError> Menu::confirm_sale(formats::RomImage rom, Windows& windows) {
  const auto entry = shop->entry_at_cursor();
  if (!entry) return {};
  const KindScripts& s = kScripts[shop->kind == 1 ? 1 : 0];
  const std::uint32_t price = entry_price(rom, *entry);
  // Goods total the price over the quantity, while a part's total is its single price. The offer
  // is total / 2 rounded down, so a total of 301 is offered as 150.
  const std::uint32_t total = entry->is_goods() ? trade_total(price, shop->quantity) : price;
  return ask_trade_confirmation(rom, s.trade_before, kQuantityAfter, *entry, shop->quantity, total / 2,
                                s.sale_after_total, 8, windows);
}

base::Expected<void, ScriptError> Menu::on_sale_answer(formats::RomImage rom, std::uint16_t code, std::uint16_t cursor,
                                                       Windows& windows) {
  const auto entry = shop->entry_at_cursor();
  if (!entry) return {};
  const KindScripts& s = kScripts[shop->kind == 1 ? 1 : 0];
  if (code != kCodeA) {
    windows.play_sound(kSongCancel);
    // Backing out reopens the selector for goods; for parts it rebuilds the sell list with a
    // forced redraw.
    if (entry->is_goods()) return open_quantity_selector(rom, kSellingHeading, entry_count(*entry), windows);
    shop->refresh = 1;
    return rebuild_sell_list(rom, windows);
  }
  if (cursor != 0) {
    if (auto ran = run_script(rom, s.answered_no, windows); !ran) return ran;
    return finish_trade(rom, 9, windows);
  }
  const std::uint32_t price = entry_price(rom, *entry);
  const std::uint32_t total = entry->is_goods() ? trade_total(price, shop->quantity) : price;
  const std::uint32_t count = entry_count(*entry);
  // The count drops by the quantity and is floored at 0.
  set_entry_count(*entry, count > shop->quantity ? count - shop->quantity : 0);
  // Money earned uses the same halving as the offer shown in the question.
  status.money = earn(status.money, total / 2);
  if (auto shown_money = show_money_after_trade(rom, windows); !shown_money) return shown_money;
  if (auto ran = run_script(rom, s.traded, windows); !ran) return ran;
  return finish_trade(rom, 9, windows);
}

}  // namespace game
