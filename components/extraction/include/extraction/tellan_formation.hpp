#pragma once

// The party outside battle: party scenes on map 152 (the scene's own objects and one object for each
// formation unit), the Vorak kind a party object shows, the formation conditions the event scripts
// test, and the formation screen's slot positions, pictures and sprite. Offsets are revision-1
// offsets, moved for revision 0; readers answer nothing for a record outside the image.
//
//   table                  offset (revision 1)   entry
//   party scenes A         0x668E7C + 12n        +0 u16, +2 u16, +4 ROM pointer to the scene's map
//                                                objects, +8 u32 their length in bytes (n = 0..14)
//   party scenes B         0x6690AC + 4n         +0 u16
//   party scenes C         0x669214 + 8n         +0 byte, +4 u32 (below 65,536)
//   party object template  0x668E68              one 20-byte map object
//   party positions        0x32AED4 + 4e         {u16 x, u16 y} cells; F units take entries
//                                                F(F - 1)/2 to F(F - 1)/2 + F - 1
//   allowed kinds          0x67E440              kind bytes up to a 0
//   slot records           0x66B484 + 16s        side 0's battle slots: +10 x (i16), +14 y (i16)
//   formation pictures     0x32B4E8 tiles (8,192 bytes), 0x32D4E8 palette, 0x32D6E8 map 30 x 20;
//                          0x35BF80 tiles (7,168 bytes), 0x35DB80 palette, 0x35DDBC map 15 x 18

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/expected.hpp"
#include "extraction/maps.hpp"
#include "extraction/tellan_battle.hpp"
#include "extraction/tellan_combat.hpp"
#include "extraction/tellan_party.hpp"
#include "formats/rom.hpp"

namespace extraction {

inline constexpr std::size_t kPartySceneCount = 15;
inline constexpr std::size_t kPartySceneMap = 152;
inline constexpr std::size_t kFormationConditionCount = 15;

// One party scene, gathered from its three table entries. The field uses the objects; the other
// values are carried as stored.
struct PartyScene {
  std::size_t object_count = 0;  // the objects' byte length / 20
  std::uint32_t objects = 0;     // ROM pointer to the first object
  std::uint16_t a_first = 0;     // table A +0
  std::uint16_t a_second = 0;    // table A +2
  std::uint16_t c_value = 0;     // table C +4
  bool has_b_value = false;      // table B +0 is not 0
  std::uint16_t b_value = 0;     // table B +0
  std::uint8_t c_byte = 0;       // table C +0
  friend bool operator==(const PartyScene&, const PartyScene&) = default;
};

// Scene n (0..14) when all three of its entries lie inside the image and table C +4 is below 65,536.
std::optional<PartyScene> read_party_scene(formats::RomImage rom, std::size_t n);
// The scene's objects followed by one object for each present formation slot, in slot order. A
// missing scene, template or position is TooShort naming map 152; the objects' own failures pass
// through.
[[nodiscard]] base::Expected<std::vector<MapObjectRecord>, MapError> build_party_map_objects(formats::RomImage rom,
                                                                                             StateBytes state,
                                                                                             std::size_t n);
// The sprite kind a map object shows: a value with bit 15 names a character ((value + 104) mod 256)
// whose unit's kind it takes.
std::uint16_t resolve_party_vorak_kind(StateBytes state, std::uint16_t value);
// Whether the formation meets condition n; true for n above 14.
bool formation_meets_condition(formats::RomImage rom, StateBytes state, std::size_t n);
// The formation screen's place of slot 0..5: side 0's battle slot moved 120 pixels left.
std::optional<SlotPosition> formation_slot_position(formats::RomImage rom, std::size_t slot);
// The formation screen's two backgrounds: 30 x 20 cells at (0, 0) on layer 0, 15 x 18 at (0, 2) on
// layer 1.
std::optional<std::array<PlacedPicture, 2>> read_formation_pictures(formats::RomImage rom);
// Formation sprite 0 with its first animation only and the frames it names (at most 64), read
// strictly.
std::optional<BattleSprite> read_formation_screen_sprite(formats::RomImage rom);

}  // namespace extraction
