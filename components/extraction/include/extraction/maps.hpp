#pragma once

// Field maps: their records (scene, encounter setting, cell size, song, name), their objects and
// their exits. Offsets are revision-1 offsets, moved for revision 0.
//
//   table          offset (revision 1)   entry
//   map records    0x31B27C + 28n        see read_map (343 maps)
//   map objects    0x3282B4 + 8n         +0 count (u16), +4 ROM pointer to 20-byte object records
//   map exits      0x31FD84 + 4n         ROM pointer to 12-byte exit records

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/expected.hpp"
#include "base/format.hpp"
#include "formats/rom.hpp"

namespace extraction {

inline constexpr std::size_t kMapCount = 343;

struct MapRecord {
  std::string name;  // up to the first zero byte, invalid UTF-8 replaced
  std::uint16_t scene = 0;
  std::uint16_t cell_size = 0;   // grid cell size in tiles, for Scene::with_cell_size
  std::uint16_t encounters = 0;  // bit 15: random encounters on; low byte - 1: the encounter group
  friend bool operator==(const MapRecord&, const MapRecord&) = default;
};

// One object record as stored.
struct MapObjectRecord {
  std::uint16_t sprite = 0;  // bit 15: a party member's machine; for kind 1 the low byte is the area
  std::uint16_t palette_slot = 0;
  std::uint16_t x = 0;  // grid cell column
  std::uint16_t y = 0;  // grid cell row
  std::optional<std::int32_t> routine;
  std::uint16_t mode = 0;
  std::uint16_t param = 0;
  std::uint16_t facing = 0;
  std::uint16_t kind = 0;  // 1 encounter zone, 4 counted by list_kind4_object_ids
  friend bool operator==(const MapObjectRecord&, const MapObjectRecord&) = default;
};

// What an object's routine names: a number (stored negative) or a code address.
struct ObjectRoutine {
  struct Number {
    std::uint16_t value;
    friend bool operator==(const Number&, const Number&) = default;
  };
  struct Address {
    std::uint32_t value;
    friend bool operator==(const Address&, const Address&) = default;
  };
  using Kind = std::variant<Number, Address>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> ObjectRoutine(Case c) : kind(c) {}

  Kind kind;
  friend bool operator==(const ObjectRoutine&, const ObjectRoutine&) = default;
};

// An exit to another map.
struct MapWarp {
  std::uint16_t map = 0;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t song = 0;              // for the field: 0 a default music cue, 68 no change
  std::optional<std::uint16_t> extra;  // the record's last word, carried for the field
  friend bool operator==(const MapWarp&, const MapWarp&) = default;
};

struct MapError {
  struct NoSuchMap {
    std::size_t index;
    friend bool operator==(const NoSuchMap&, const NoSuchMap&) = default;
  };
  struct TooShort {
    std::size_t len;    // the image's length
    std::size_t index;  // the map (0 for objects read from a pointer)
    friend bool operator==(const TooShort&, const TooShort&) = default;
  };
  using Kind = std::variant<NoSuchMap, TooShort>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> MapError(Case c) : kind(c) {}

  Kind kind;
  friend bool operator==(const MapError&, const MapError&) = default;
};
std::string to_string(const MapError& e);
std::string debug_string(const MapError& e);

[[nodiscard]] base::Expected<MapRecord, MapError> read_map(formats::RomImage rom, std::size_t map);
// The map's song; nothing for a map past the table or a record past the image's end.
std::optional<std::uint16_t> read_map_music(formats::RomImage rom, std::size_t map);
// All of the map's objects, or an error and none.
[[nodiscard]] base::Expected<std::vector<MapObjectRecord>, MapError> read_map_objects(formats::RomImage rom,
                                                                                      std::size_t map);
// `count` object records from a ROM pointer an event command holds; failures name map 0.
[[nodiscard]] base::Expected<std::vector<MapObjectRecord>, MapError> read_map_objects_at(formats::RomImage rom,
                                                                                         std::uint32_t pointer,
                                                                                         std::size_t count);
// A negative routine is a number (its low 16 bits); any other an address with bit 0 cleared.
std::optional<ObjectRoutine> decode_object_routine(std::optional<std::int32_t> routine);
// Exit `exit` of the map; the exit number is not compared with any count.
[[nodiscard]] base::Expected<MapWarp, MapError> read_map_warp(formats::RomImage rom, std::size_t map, std::size_t exit);
// The low 16 bits of every kind-4 object's routine (0 without one) over all maps, sorted and
// distinct; maps whose objects cannot be read are skipped.
std::vector<std::uint16_t> list_kind4_object_ids(formats::RomImage rom);

}  // namespace extraction

BASE_FORMAT_WITH_TO_STRING(extraction::MapError);
