#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "game-core/menu/menu.hpp"
#include "game-core/text/windows.hpp"
#include "menu_fixture.hpp"
#include "romkit/fixture.hpp"
#include "romkit/party.hpp"

// The item, equipment and shop screens over work copies, prices and answers from the input. The
// cartridge and the menu are built once; each input patches the goods and part prices, opens one
// screen over its own work copy and money, then hands each (code, row) answer to the handler of
// the state the menu is in (the quantity selector gets the code as held buttons). No handler may
// fail on the fixture's scripts; the work copy keeps its length; the money never grows past the
// limit (or what it was); a count byte that grows stays within its limit (99 goods, 9 parts).
//
//   input   0      screen: 0 items, 1 equipment, 2 goods shop, 3 part shop, 4 facility, 5 any kind
//           1      shop number        2..5   money (u32)
//           6..69  item and core prices 0 to 15 (u32 each)
//           70..97 part prices of parts 0 to 6 (u32 each)
//           98     number n of answers (at most 64)
//           99..   n answers of (code, row), then the work copy: padded with zeros to the whole
//                  image when the screen byte's bit 7 is clear, else as long as it is

namespace {

constexpr std::size_t kItemPrices = 0x75BE24;
constexpr std::size_t kCounts = 13061;
constexpr std::size_t kCoreCountsEnd = 13132;
constexpr std::size_t kPartCountsEnd = 13282;
constexpr std::size_t kHeader = 99;

using menu_fuzz::kStateSize;
using menu_fuzz::u32_at;

[[noreturn]] void broken(const char* what) { menu_fuzz::broken("menu trade", what); }

void put_u32(std::vector<std::uint8_t>& rom, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4 && at + i < rom.size(); ++i) rom[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

base::Expected<void, game::ScriptError> answer(game::Menu& menu, formats::RomImage rom, std::uint16_t code,
                                               std::uint16_t row, game::Windows& windows) {
  using game::MenuTag;
  const game::MenuState s = menu.state;
  if (s.is_shop()) return menu.shop_menu(rom, code, row, windows);
  switch (static_cast<MenuTag>(s.tag)) {
    case MenuTag::ItemList:
      return menu.on_item_list_choice(rom, code, row, windows);
    case MenuTag::ItemTarget:
      return menu.use_item(rom, code, row, windows);
    case MenuTag::EquipUnit:
      return menu.on_member_choice(rom, code, row, windows);
    case MenuTag::EquipSlot:
      return menu.on_slot_choice(rom, code, row, windows);
    case MenuTag::EquipStock:
      return menu.on_stock_choice(rom, code, row, windows);
    case MenuTag::EquipDiscard:
      return menu.on_discard_answer(rom, code, row, windows);
    case MenuTag::Message:
      return menu.go_back(rom, static_cast<std::uint8_t>(s.payload), windows);
    default:
      return {};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static menu_fuzz::Fixture fixture("menu trade");
  const std::span<const std::uint8_t> input(data, size);
  if (size < kHeader) return 0;

  for (std::size_t i = 0; i < 16; ++i) put_u32(fixture.rom, kItemPrices + 4 * i, u32_at(input, 6 + 4 * i));
  for (std::size_t p = 0; p < 7; ++p) {
    put_u32(fixture.rom, romkit::party_offsets::kPartRecords + 24 * p + 4, u32_at(input, 70 + 4 * p));
  }
  const formats::RomImage rom(fixture.rom);
  game::Menu& menu = *fixture.menu;
  const std::size_t answers = std::min<std::size_t>({input[98], 64, (size - kHeader) / 2});
  const std::span<const std::uint8_t> pairs = input.subspan(kHeader, 2 * answers);
  menu.work.assign(input.begin() + static_cast<std::ptrdiff_t>(kHeader + 2 * answers), input.end());
  if ((input[0] & 0x80) == 0 && menu.work.size() < kStateSize) menu.work.resize(kStateSize, 0);
  const std::vector<std::uint8_t> before = menu.work;
  const std::uint32_t money = u32_at(input, 2);
  menu.teams = game::read_party_teams(rom, menu.work);
  menu.status = game::MenuStatus{1, 0, money, 3};
  menu.shop.reset();
  menu.state = game::MenuState::of(game::MenuTag::Closed);
  menu.pending_frames = 0;
  menu.fade_shop = {};
  menu.unit_cursor = 0;
  menu.parts_preview = 0;
  menu.part_sprites.clear();
  menu.preview.reset();

  game::Windows windows(rom, "\u30CF\u30E4");
  windows.set_font(fixture.font);
  const std::uint8_t screen = input[0] & 0x7F;
  bool opened = true;
  if (screen == 0) {
    menu.item_ids = game::collect_held_item_ids(menu.work, 0, 7);
    menu.item_page = 0;
    menu.item_cursor = 0;
    opened = menu.item_ids.empty() || menu.open_items(rom, windows);
  } else if (screen == 1) {
    menu.member_page = 0;
    menu.member_shown.reset();
    menu.edit_slot = 0;
    opened = static_cast<bool>(menu.open_equipment(rom, true, 0, windows));
  } else {
    const std::uint8_t kind = screen <= 4 ? static_cast<std::uint8_t>(screen - 2) : screen;
    opened = static_cast<bool>(menu.open_shop(rom, kind, input[1], windows));
    if (menu.shop) menu.state = game::MenuState::shop(0);
    menu.fade_shop = {};
  }
  if (!opened) broken("a screen does not open");

  for (std::size_t i = 0; i < answers; ++i) {
    const std::uint16_t code = pairs[2 * i];
    const std::uint16_t row = pairs[2 * i + 1];
    if (menu.shop && menu.state == game::MenuState::shop(4)) {
      // The quantity selector reads buttons: the code byte as held buttons, then a release.
      menu.pending_frames = 0;
      if (!menu.update(rom, platform::ButtonSet{static_cast<std::uint32_t>(code) << 2}, windows))
        broken("a step failed");
      if (!menu.update(rom, platform::ButtonSet{}, windows)) broken("a step failed");
      continue;
    }
    if (!answer(menu, rom, code, row, windows)) broken("a handler failed");
    menu.refresh_unit_preview(rom);
    if (menu.state.tag > 50 || menu.state.tag == 48) broken("a state the menu does not have");
  }

  if (menu.work.size() != before.size()) broken("the work copy changed its length");
  if (menu.status.money > std::max(money, game::kMoneyLimit)) broken("the money grew past its limit");
  for (std::size_t at = kCounts; at < kPartCountsEnd && at < before.size(); ++at) {
    const std::uint8_t limit = at < kCoreCountsEnd ? 99 : 9;
    if (menu.work[at] > before[at] && menu.work[at] > limit) broken("a count grew past its limit");
  }
  return 0;
}
