#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "extraction/tellan_party.hpp"
#include "extraction/tellan_party_units.hpp"
#include "game-core/menu/menu.hpp"
#include "game-core/menu/menu_lists.hpp"
#include "game-core/text/windows.hpp"
#include "menu_fixture.hpp"
#include "romkit/fixture.hpp"

// The Vorak facility over work copies from the input: unit and character links that disagree,
// formation entries twice over, counts of 255. Each input opens the facility over its own work copy
// and money, may put the menu straight into any facility step with any payload and list positions
// (the pilot screens' lists collected from the work copy), then hands each (code, row) answer to the
// facility. No answer may fail on the fixture's scripts;
// the work copy keeps its length; the money never grows past the limit (or what it was); the unit
// count byte moves by at most one per answer.
//
//   input   0      bit 0: start in the step of byte 1 with payload byte 2 (else the main list);
//                  bit 1: the fixture's buildable kinds researched and one of each core they need
//           1      step     2  payload     3..6  money (u32)
//           7..12  repair page, repair cursor, sale page, sale cursor, main cursor, sale redraw;
//                  in the build screen (step 17): kind page, kind cursor, material page, material
//                  cursor, material unit, material chosen (bit 0)
//           13     number n of answers (at most 64)
//           14..18 character page, character cursor, unit page, unit cursor, row check (result in
//                  bits 0..1, slot above)
//           19..   n answers of (code, row), then the work copy, padded with zeros to the whole image

namespace {

constexpr std::size_t kUnitCount = 13060;
constexpr std::size_t kHeader = 19;
constexpr std::size_t kCores = 13068;
constexpr std::size_t kResearch = 13282;
// Kinds with every material rule and core need the fixture has, and those cores.
constexpr std::size_t kBuildKinds[] = {1, 2, 12, 15, 40, 41, 45, 57};
constexpr std::size_t kBuildCores[] = {4, 7, 9};

using menu_fuzz::kStateSize;
using menu_fuzz::u32_at;

[[noreturn]] void broken(const char* what) { menu_fuzz::broken("facility", what); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static menu_fuzz::Fixture fixture("facility");
  const std::span<const std::uint8_t> input(data, size);
  if (size < kHeader) return 0;
  const formats::RomImage rom(fixture.rom);
  game::Menu& menu = *fixture.menu;
  const std::size_t answers = std::min<std::size_t>({input[13], 64, (size - kHeader) / 2});
  const std::span<const std::uint8_t> pairs = input.subspan(kHeader, 2 * answers);
  menu.work.assign(input.begin() + static_cast<std::ptrdiff_t>(kHeader + 2 * answers), input.end());
  if (menu.work.size() < kStateSize) menu.work.resize(kStateSize, 0);
  if ((input[0] & 2) != 0) {
    for (const std::size_t kind : kBuildKinds) menu.work[kResearch + kind] = 1;
    for (const std::size_t core : kBuildCores) menu.work[kCores + core] = 1;
  }
  const std::size_t length = menu.work.size();
  const std::uint32_t money = u32_at(input, 3);
  menu.teams = game::read_party_teams(rom, menu.work);
  menu.status = game::MenuStatus{1, 0, money, 3};
  menu.shop.reset();
  menu.state = game::MenuState::of(game::MenuTag::Closed);
  menu.pending_frames = 0;
  menu.part_sprites.clear();
  menu.preview.reset();

  game::Windows windows(rom, "\u30CF\u30E4");
  windows.set_font(fixture.font);
  if (!menu.open_shop(rom, 2, 0, windows)) broken("the facility does not open");
  menu.fade_shop = {};
  menu.state = game::MenuState::shop(0);
  if ((input[0] & 1) != 0) {
    menu.state = game::MenuState{static_cast<std::uint8_t>(input[1] % 23), input[2]};
    menu.shop->repair_units = extraction::list_wrecked_units(menu.work);
    menu.shop->repair_page = input[7];
    menu.shop->repair_cursor = input[8];
    menu.shop->sale_page = input[9];
    menu.shop->sale_cursor = input[10];
    menu.shop->main_cursor = input[11];
    menu.shop->sale_redraw = input[12];
    menu.shop->characters = extraction::list_party_characters(menu.work);
    menu.shop->character_page = input[14];
    menu.shop->character_cursor = input[15];
    const std::uint64_t chosen = menu.shop->character_page * 6 + menu.shop->character_cursor;
    if (chosen < menu.shop->characters.size()) {
      menu.shop->character_units = extraction::list_units_except_character(menu.work, menu.shop->characters[chosen]);
    }
    menu.shop->unit_page = input[16];
    menu.shop->unit_cursor = input[17];
    menu.shop->row_check =
        game::RowCheck{static_cast<std::uint64_t>(input[18] & 3), static_cast<std::uint64_t>(input[18] >> 2)};
    if (menu.state.tag == 17) {
      for (const std::uint16_t kind : game::collect_present_ids_13282(menu.work)) {
        menu.shop->kinds.push_back(static_cast<std::uint8_t>(kind));
      }
      menu.shop->kind_page = input[7];
      menu.shop->kind_cursor = input[8];
      menu.shop->material_page = input[9];
      menu.shop->material_cursor = input[10];
      menu.shop->material_unit = input[11];
      menu.shop->material_chosen = (input[12] & 1) != 0;
      const std::uint64_t at = menu.shop->kind_page * 4 + menu.shop->kind_cursor;
      if (at < menu.shop->kinds.size()) {
        menu.shop->materials = extraction::list_material_units(rom, menu.work, menu.shop->kinds[at]);
      }
    }
  }
  menu.built_count = 0;

  for (std::size_t i = 0; i < answers; ++i) {
    const std::uint8_t count = menu.work[kUnitCount];
    const std::uint32_t built = menu.built_count;
    if (!menu.state.is_shop()) break;
    if (!menu.shop_menu(rom, pairs[2 * i], pairs[2 * i + 1], windows)) broken("an answer failed");
    const auto moved = static_cast<std::uint8_t>(menu.work[kUnitCount] - count);
    if (moved != 0 && moved != 1 && moved != 255) broken("the unit count moved by more than one");
    if (menu.work.size() != length) broken("the work copy changed its length");
    if (menu.built_count - built > 1) broken("one answer built more than once");
  }
  if (menu.status.money > std::max(money, game::kMoneyLimit)) broken("the money grew past its limit");
  return 0;
}
