#pragma once

// The fixture cartridge's party scenes (tables A, B and C with their map objects), the party object
// template, the triangle of party positions, the allowed kinds of the formation conditions and the
// formation screen's two raw pictures. Described as plain values so tests compare what a reader
// returns with what was written.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "romkit/builder.hpp"
#include "romkit/graphics.hpp"
#include "romkit/pictures.hpp"
#include "romkit/world.hpp"

namespace romkit {

// Where the cartridge keeps these tables (revision-1 offsets).
namespace formation_offsets {
inline constexpr std::size_t kSceneTableA = 0x668E7C;        // 12 bytes a scene, 15 scenes
inline constexpr std::size_t kSceneTableB = 0x6690AC;        // 4 bytes a scene
inline constexpr std::size_t kSceneTableC = 0x669214;        // 8 bytes a scene
inline constexpr std::size_t kObjectTemplate = 0x668E68;     // one 20-byte map object
inline constexpr std::size_t kPartyPositions = 0x32AED4;     // 21 entries of {u16 x, u16 y}
inline constexpr std::size_t kAllowedKinds = 0x67E440;       // kind bytes up to a 0
inline constexpr std::size_t kFirstPictureTiles = 0x32B4E8;  // 8,192 bytes
inline constexpr std::size_t kFirstPicturePalette = 0x32D4E8;
inline constexpr std::size_t kFirstPictureMap = 0x32D6E8;     // 30 x 20 entries
inline constexpr std::size_t kSecondPictureTiles = 0x35BF80;  // 7,168 bytes: up to its palette
inline constexpr std::size_t kSecondPicturePalette = 0x35DB80;
inline constexpr std::size_t kSecondPictureMap = 0x35DDBC;  // 15 x 18 entries
}  // namespace formation_offsets

struct PartySceneSpec {
  std::size_t n = 0;
  std::uint16_t a_first = 0;
  std::uint16_t a_second = 0;
  std::vector<MapObject> objects;
  std::size_t loose_bytes = 0;               // counted in the stored length, fewer than an object
  std::optional<std::uint32_t> raw_pointer;  // stored instead of a pointer to the objects
  std::uint16_t b_value = 0;
  std::uint8_t c_byte = 0;
  std::uint32_t c_value = 0;  // 65,536 or more: the scene is missing
};

struct FormationPictureSpec {
  std::vector<TilePixels> tiles;
  Bank colours{};
  std::vector<std::uint16_t> map;
};

struct FormationFixture {
  std::vector<PartySceneSpec> scenes;  // 0, 1 (no objects), 2 (a refused pointer), 3 (missing), 14
  MapObject party_template;
  std::array<std::array<std::uint16_t, 2>, 21> positions{};  // x, y
  std::vector<std::uint8_t> allowed_kinds;                   // without the ending 0
  std::array<FormationPictureSpec, 2> pictures;              // 256 tiles, 30 x 20; 224 tiles, 15 x 18
};

FormationFixture formation_fixture();
void add_formation_fixture(RomBuilder& builder);

// A 20-byte map object record.
std::array<std::uint8_t, 20> map_object_bytes(const MapObject& object);

}  // namespace romkit
