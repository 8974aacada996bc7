#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

#include "extraction/new_game.hpp"
#include "extraction/tellan_party.hpp"
#include "extraction/tellan_party_members.hpp"
#include "extraction/tellan_party_stats.hpp"
#include "extraction/tellan_party_units.hpp"
#include "extraction/tellan_shop.hpp"
#include "romkit/fixture.hpp"
#include "romkit/party.hpp"
#include "romkit/party_rules.hpp"

// The party operations run on game states that come from save files, over party and shop tables that
// come from the cartridge. Per input:
//
//   byte 0      bit 0 revision 0, bit 1 start from an empty image instead of a formed party
//   then 4-byte steps (op, a, b, c): op picks an operation or a patch, a to c are its arguments as they
//   stand (unit, character, kind, slot ... unchecked); patches write c into the state's party area at
//   a + 256 b, or into the cartridge's party tables (undone after the input)
//   the whole input, as it is (a heap block of exactly its size): a short image every writing
//   operation must refuse, and that the formation rules and readers must read only inside

namespace {

namespace party = romkit::party_offsets;
namespace rules = romkit::party_rule_offsets;

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "party-rules fuzz: %s\n", what);
  std::abort();
}

struct Fixture {
  std::vector<std::uint8_t> rom;
  std::vector<std::uint8_t> formed;  // a new game with its starting party
};

Fixture make(romkit::Revision revision) {
  Fixture f{romkit::make_fixture_rom(revision), {}};
  f.formed = extraction::new_game_state(f.rom).value();
  if (!extraction::form_starting_party(f.rom, f.formed, 1)) broken("the fixture's starting party fails");
  return f;
}

Fixture& fixture(romkit::Revision revision) {
  static Fixture r0 = make(romkit::Revision::R0);
  static Fixture r1 = make(romkit::Revision::R1);
  return revision == romkit::Revision::R0 ? r0 : r1;
}

constexpr std::array<std::size_t, 8> kRomAnchors{party::kVorakRecords + 76 * 12,
                                                 party::kPartRecords,
                                                 rules::kMaterialLists,
                                                 rules::kGoodsShops,
                                                 rules::kBonusRows,
                                                 rules::kShopNumbers,
                                                 rules::kCorePrices,
                                                 party::kMemberTable + 4 * 180};

constexpr std::size_t kPartyArea = 3282;  // party level to the progress byte
constexpr std::size_t kPartyAreaEnd = 13849;

std::uint16_t word(std::uint8_t lo, std::uint8_t hi) { return static_cast<std::uint16_t>(lo | hi << 8); }

void read_all(formats::RomImage rom, std::span<const std::uint8_t> s, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  (void)extraction::unit_value(rom, s, a);
  (void)extraction::unit_repair_cost(rom, s, a);
  (void)extraction::read_unit_loadout(rom, s, a);
  (void)extraction::read_unit_loadout_with(rom, s, a, b);
  (void)extraction::read_character_loadout(rom, s, b);
  (void)extraction::read_vorak_default_loadout(rom, word(b, c));
  (void)extraction::read_part_with_bonus(rom, s, b, word(a, c));
  (void)extraction::read_member_bonus_row(rom, s, b);
  (void)extraction::unit_stats_without_pilot(rom, s, a);
  (void)extraction::list_slot_parts(s, a);
  (void)extraction::list_stocked_parts(rom, s, static_cast<std::uint32_t>(word(b, c)) << (a % 17));
  (void)extraction::list_material_units(rom, s, b);
  (void)extraction::check_vorak_build(rom, s, static_cast<std::uint32_t>(c) << (a % 25), b);
  (void)extraction::any_unit_needs_repair(s);
  (void)extraction::check_large_unit_row(s, b, a);
  (void)extraction::companion_present(rom, s, c % 32);
  (void)extraction::read_shop_number(rom, word(a, b));
  (void)extraction::read_shop_goods(rom, c);
  (void)extraction::read_shop_parts(rom, c);
  (void)extraction::read_goods_price(rom, (a & 1) != 0, c);
  (void)extraction::read_part_price(rom, word(b, c));
  (void)extraction::list_owned_items(s);
}

// Returns whether the operation reported success (true for those that report nothing).
bool run(formats::RomImage rom, std::span<std::uint8_t> s, std::uint8_t op, std::uint8_t a, std::uint8_t b,
         std::uint8_t c) {
  switch (op % 26) {
    case 0:
      return extraction::add_unit(rom, s, word(b, c), (a & 1) != 0).has_value();
    case 1:
      return extraction::add_character(rom, s, a, word(b, 0), word(c, 0));
    case 2:
      return extraction::assign_unit(rom, s, b, a);
    case 3:
      return extraction::unassign_unit(rom, s, b);
    case 4:
      return extraction::delete_unit(rom, s, a);
    case 5:
      return extraction::remove_character(rom, s, b);
    case 6:
      return extraction::join_party_list(rom, s, a % 6);
    case 7:
      return extraction::leave_party_list(rom, s, a % 6);
    case 8:
      return extraction::add_companion(rom, s, c % 32, (a & 1) != 0);
    case 9:
      return extraction::remove_companion(rom, s, c % 32);
    case 10:
      extraction::place_in_formation(s, a % 8, b);
      return true;
    case 11:
      extraction::clear_formation_slot(s, a % 8);
      return true;
    case 12:
      extraction::sync_formation(s);
      return true;
    case 13:
      extraction::repair_leader_if_stranded(s);
      return true;
    case 14:
      return extraction::recalculate_unit_stats(rom, s, b, a);
    case 15:
      return extraction::equip_part(rom, s, b, a % 8, c, word(a, c), (c & 0x80) != 0);
    case 16:
      extraction::unequip_slot_parts(s, a);
      return true;
    case 17:
      return extraction::apply_item_to_unit(s, a, c % 8);
    case 18:
      extraction::repair_unit(s, a);
      return true;
    case 19:
      extraction::restore_all_units(s);
      return true;
    case 20:
      return extraction::build_vorak(rom, s, b, (c & 1) != 0, a).success;
    case 21:
      return extraction::form_starting_party(rom, s, c % 4);
    default:
      return true;  // patches and readers, done by the caller
  }
}

// Operations that must refuse an image that is not whole.
bool refuses_short_images(std::uint8_t op) {
  const unsigned k = op % 26;
  return k <= 9 || k == 15 || k == 17 || k == 20 || k == 21;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto revision = (data[0] & 1) != 0 ? romkit::Revision::R0 : romkit::Revision::R1;
  Fixture& f = fixture(revision);
  std::vector<std::uint8_t>& rom = f.rom;
  std::vector<std::uint8_t> state = (data[0] & 2) != 0 ? std::vector<std::uint8_t>(f.formed.size(), 0) : f.formed;
  std::vector<std::uint8_t> input(data, data + size);

  std::vector<std::pair<std::size_t, std::uint8_t>> undo;
  for (std::size_t i = 1; i + 4 <= size; i += 4) {
    const std::uint8_t op = data[i];
    const std::uint8_t a = data[i + 1];
    const std::uint8_t b = data[i + 2];
    const std::uint8_t c = data[i + 3];
    switch (op % 26) {
      case 22: {
        const std::size_t at = kPartyArea + (a + 256u * b) % (kPartyAreaEnd - kPartyArea);
        state[at] = c;
        break;
      }
      case 23: {
        const std::size_t anchor = kRomAnchors[b % kRomAnchors.size()];
        const std::size_t base = revision == romkit::Revision::R0 ? romkit::revision0_offset(anchor) : anchor;
        const std::size_t position = base + a;
        undo.emplace_back(position, rom[position]);
        rom[position] = c;
        break;
      }
      case 24:
        read_all(rom, state, a, b, c);
        break;
      case 25:
        read_all(rom, input, a, b, c);
        break;
      default:
        (void)run(rom, state, op, a, b, c);
        if (input.size() != state.size() && refuses_short_images(op) && run(rom, input, op, a, b, c)) {
          broken("an operation accepted an image that is not whole");
        }
        if (!refuses_short_images(op)) (void)run(rom, input, op, a, b, c);
    }
  }
  for (auto it = undo.rbegin(); it != undo.rend(); ++it) rom[it->first] = it->second;
  return 0;
}
