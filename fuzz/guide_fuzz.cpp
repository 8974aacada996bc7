#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "base/bytes.hpp"
#include "game-core/menu/guide_screen.hpp"
#include "game-core/menu/menu.hpp"
#include "game-core/text/windows.hpp"
#include "romkit/fixture.hpp"
#include "romkit/menu.hpp"
#include "romkit/text.hpp"

// The guides over patched pointer tables, and the menu's description writers and party status over
// bytes from the input. Errors are values: a guide that fails to open or step just ends the input;
// nothing may crash or hang. The patches go into one copy of the fixture and are undone after each
// input.
//
//   input   0      bit 0 the character guide, bit 1 opened from the title, bit 2 steps per button
//                  byte 1 or 3
//           1..24  four patches: a table (byte: 0 "system", 1 the guide's, 2 "characters"), an
//                  entry (u16), a value (u24) written as the entry's pointer word (0 a null entry)
//           25     number n of button bytes           26..  n button bytes (bits 0-7 and L, R)
//           then   a register value that the page scripts' s5 kind is replaced by (u16), 24 bytes of
//                  a PartRecord, 6 formation slots of (character, flags high byte), the work copy

namespace {

constexpr std::uint32_t kBudget = 512;

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "guide fuzz: %s\n", what);
  std::abort();
}

class NoBackdrop final : public game::GuideBackdrop {
 public:
  void draw(platform::Frame&) const override {}
};

struct Fixture {
  std::vector<std::uint8_t> rom = romkit::make_fixture_rom();
  std::optional<game::Menu> menu;
  Fixture() {
    auto made = game::Menu::create(rom, {}, std::vector<std::uint8_t>(16144));
    if (!made) broken("the fixture menu does not build");
    menu.emplace(std::move(*made));
  }
};

std::size_t table_at(std::uint8_t which, bool character) {
  if (which % 3 == 0) return romkit::text_table_layout("system").offset;
  if (which % 3 == 1) return romkit::text_table_layout(character ? "character-guide" : "vorak-guide").offset;
  return romkit::kCharactersTable;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  const std::span<const std::uint8_t> input(data, size);
  if (size < 26) return 0;
  const bool character = (input[0] & 1) != 0;
  const bool from_title = (input[0] & 2) != 0;
  const std::uint32_t repeat = (input[0] & 4) != 0 ? 3 : 1;

  // The patches, remembered so that they can be undone.
  std::vector<std::pair<std::size_t, std::array<std::uint8_t, 4>>> undo;
  for (std::size_t p = 0; p < 4; ++p) {
    const std::span<const std::uint8_t> patch = input.subspan(1 + 6 * p, 6);
    const std::size_t at = table_at(patch[0], character) + 4u * (patch[1] | static_cast<std::size_t>(patch[2]) << 8);
    if (at + 4 > fixture.rom.size()) continue;
    std::array<std::uint8_t, 4> old{};
    std::copy_n(fixture.rom.begin() + static_cast<std::ptrdiff_t>(at), 4, old.begin());
    undo.emplace_back(at, old);
    const std::uint32_t value =
        patch[3] | static_cast<std::uint32_t>(patch[4]) << 8 | static_cast<std::uint32_t>(patch[5]) << 16;
    const std::uint32_t word = value == 0 ? 0 : 0x08000000u | value;
    for (std::size_t i = 0; i < 4; ++i) fixture.rom[at + i] = static_cast<std::uint8_t>(word >> (8 * i));
  }
  const formats::RomImage rom(fixture.rom);

  const std::size_t presses = std::min<std::size_t>(input[25], size - 26);
  const std::span<const std::uint8_t> buttons = input.subspan(26, presses);
  std::span<const std::uint8_t> rest = input.subspan(26 + presses);
  std::vector<std::uint8_t> work(rest.begin(), rest.end());

  game::Windows windows(rom, "\u30CF\u30E4");
  auto guide = game::GuideScreen::create(rom, character, work,
                                         from_title ? std::make_unique<NoBackdrop>() : nullptr);
  if (guide) {
    // A smaller budget per step keeps inputs that loop cheap; the rules stay the same.
    guide->system_runner.set_step_budget(kBudget);
    guide->guide_runner.set_step_budget(kBudget);
    // A page that saves no registers leaves this value as its machine kind.
    if (rest.size() >= 2) guide->guide_runner.saved()[5] = static_cast<std::uint16_t>(rest[0] | rest[1] << 8);
    for (const std::uint8_t held : buttons) {
      const std::uint16_t bits = static_cast<std::uint16_t>((held & 0x3F) | (held & 0xC0) << 2);
      for (std::uint32_t i = 0; i < repeat && guide->state != game::kGuideClosed; ++i) {
        if (!guide->update(rom, platform::ButtonSet{bits}, windows)) break;
      }
    }
  }
  for (const auto& [at, old] : undo) std::copy(old.begin(), old.end(), fixture.rom.begin() + static_cast<std::ptrdiff_t>(at));

  // The description writers over a part record from the input, and the party status over slots
  // from it.
  if (rest.size() >= 2 + 24 + 12) {
    game::Menu& menu = *fixture.menu;
    const base::ByteReader r(rest.subspan(2, 24));
    const game::PartValues part{*r.u32(0),        static_cast<std::int32_t>(*r.u32(12)), *r.u16(8), *r.u16(16),
                                *r.u8(18),         *r.u8(19),                              *r.u8(20)};
    game::Windows text(fixture.rom, "\u30CF\u30E4");
    text.open(1, 0, game::CellRect{0, 0, 30, 20}.pack(), 0);
    text.open(2, 0, game::CellRect{0, 0, 30, 20}.pack(), 0);
    if (!menu.write_weapon_stats(fixture.rom, 1, part, text)) broken("the weapon writer failed");
    if (!menu.write_part_effect(fixture.rom, 1, part, (part.flags & 2) != 0, text)) broken("the effect writer failed");
    if (!menu.write_vorak_requirements(fixture.rom, part.first_label, 2, text)) broken("the requirements failed");
    const std::span<const std::uint8_t> slots = rest.subspan(26, 12);
    for (std::size_t s = 0; s < 6; ++s) {
      game::FormationEntry& entry = menu.teams.formation[s];
      entry.present = slots[2 * s] & 1;
      entry.character = slots[2 * s];
      entry.unit.flags = static_cast<std::uint16_t>(slots[2 * s + 1] << 8);
      entry.unit.hp = static_cast<std::int32_t>(part.value);
      entry.unit.max_hp = part.second_number;
      entry.unit.ep = static_cast<std::int16_t>(part.third_number);
    }
    menu.state = game::MenuState::of(game::MenuTag::SubList);
    if (!menu.on_sub_choice(fixture.rom, true, 0, text)) broken("the party status failed");
  }
  return 0;
}
