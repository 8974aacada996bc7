/*
 * Builds the battle-formation screen from ROM tables and the save-state bytes. A scene number
 * picks one entry in each of three parallel tables; the scene's map objects are read from that
 * entry, and one object is added per present formation slot, copied from a template object and
 * placed by a position table. The kinds of the formation's units are checked against a
 * per-formation condition. The screen's two background pictures and its animated sprite are read
 * from fixed locations. Every ROM offset goes through moved and a bounds check, so a short image
 * gives nullopt or a MapError rather than a partial read.
 */
#include "extraction/tellan_formation.hpp"

#include <algorithm>

#include "asset_reading.hpp"
#include "base/bytes.hpp"
#include "battle_sprite_reading.hpp"
#include "formats/state_offsets.hpp"

namespace extraction {
namespace {

using detail::moved;
using formats::RomImage;
namespace state = formats::state;

// Tables A, B and C are all indexed by the same scene number n, with entries of 12, 4 and 8 bytes,
// so scene 2 reads A at +24, B at +8 and C at +16.
constexpr std::size_t kSceneTableA = 0x668E7C;
constexpr std::size_t kSceneEntryA = 12;
constexpr std::size_t kSceneTableB = 0x6690AC;
constexpr std::size_t kSceneEntryB = 4;
constexpr std::size_t kSceneTableC = 0x669214;
constexpr std::size_t kSceneEntryC = 8;
// The u32 at C+4 must fit in 16 bits; a larger value rejects the whole scene instead of being
// truncated into c_value.
constexpr std::uint32_t kSceneValueLimit = 0x10000;
constexpr std::size_t kMapObjectSize = 20;

constexpr std::size_t kObjectTemplate = 0x668E68;
// Entries are 4 bytes, x then y as u16, grouped by party size: the run for a party of k starts at
// entry k(k-1)/2.
constexpr std::size_t kPartyPositions = 0x32AED4;
constexpr std::uint16_t kPartyFacing = 2;
constexpr std::uint16_t kPartySprite = 0x8098;  // 0x8000 | 152, plus the character

constexpr std::uint16_t kPartyKindBit = 0x8000;
constexpr std::uint8_t kNoKind = 255;

constexpr std::size_t kAllowedKinds = 0x67E440;
constexpr std::uint16_t kFlyingFlag = 0x02;  // bit 1 of the Vorak record's flags
constexpr std::uint8_t kLarge = 2;

constexpr std::size_t kFormationSlots = 6;
constexpr std::int32_t kFormationShift = 120;
constexpr std::size_t kScreenSpriteFrames = 64;

// Always and Count add nothing beyond the unit limit; the other kinds also test each unit's kind.
enum class ConditionKind : std::uint8_t { Always, Count, Flags, Size, Large, AllowedKinds };

struct Condition {
  ConditionKind kind;
  std::uint8_t parameter;  // the flag bit or the size class
  std::uint8_t limit;      // the most units allowed
};

// Indexed by formation number n; a formation past the end of this table meets no condition and
// always passes.
constexpr std::array<Condition, kFormationConditionCount> kConditions{{
    {ConditionKind::Always, 0, 6},
    {ConditionKind::Always, 0, 6},
    {ConditionKind::Count, 0, 4},
    {ConditionKind::Flags, kFlyingFlag, 3},
    {ConditionKind::Size, 0, 3},
    {ConditionKind::Always, 0, 6},
    {ConditionKind::Always, 0, 6},
    {ConditionKind::Count, 0, 4},
    {ConditionKind::Size, 1, 3},
    {ConditionKind::Large, kLarge, 3},
    {ConditionKind::Always, 0, 6},
    {ConditionKind::AllowedKinds, 0, 3},
    {ConditionKind::Count, 0, 3},
    {ConditionKind::Count, 0, 2},
    {ConditionKind::Count, 0, 3},
}};

// tiles, palette and map are ROM offsets resolved through moved; the map holds width × height u16
// cells, tile_bytes long tiles are decoded as a whole.
struct PictureDescriptor {
  std::size_t tiles;
  std::size_t tile_bytes;
  std::size_t palette;
  std::size_t map;
  std::size_t width;
  std::size_t height;
  std::size_t x;
  std::size_t y;
  std::uint8_t layer;
};

// The second picture's tiles fill the space up to its palette.
constexpr std::array<PictureDescriptor, 2> kFormationPictures{{
    {0x32B4E8, 8192, 0x32D4E8, 0x32D6E8, 30, 20, 0, 0, 0},
    {0x35BF80, 7168, 0x35DB80, 0x35DDBC, 15, 18, 0, 2, 1},
}};

// The reported size is the whole image, with kPartySceneMap as the size wanted.
MapError party_map_too_short(RomImage rom) { return MapError::TooShort{rom.size(), kPartySceneMap}; }

std::optional<std::uint8_t> state_byte(StateBytes bytes, std::size_t at) { return base::ByteReader(bytes).u8(at); }

// The low byte of the kind of each present formation slot's unit, in slot order; 0 for a unit that
// is not in use.
std::vector<std::uint8_t> formation_kinds(StateBytes bytes) {
  std::vector<std::uint8_t> kinds;
  for (const auto& slot : read_formation(bytes)) {
    if (!slot) continue;
    const auto unit = read_unit(bytes, slot->unit);
    kinds.push_back(unit ? static_cast<std::uint8_t>(unit->kind) : std::uint8_t{0});
  }
  return kinds;
}

// The run of kind bytes up to a 0 or the image's end.
std::vector<std::uint8_t> allowed_kinds(RomImage rom) {
  // If the offset cannot be placed the list is empty, so an AllowedKinds condition then fails any
  // formation with at least one unit.
  const auto at = moved(rom, kAllowedKinds);
  const auto tail = at ? base::ByteReader(rom).tail(*at) : std::span<const std::uint8_t>{};
  return {tail.begin(), std::find(tail.begin(), tail.end(), std::uint8_t{0})};
}

// All three slices must fit in the image before anything is decoded; the map is read as u16 cells
// at even offsets of its slice.
std::optional<PlacedPicture> formation_picture(RomImage rom, const PictureDescriptor& d) {
  const base::ByteReader reader(rom);
  const auto tiles_at = moved(rom, d.tiles);
  const auto palette_at = moved(rom, d.palette);
  const auto map_at = moved(rom, d.map);
  const auto tiles = tiles_at ? reader.slice(*tiles_at, d.tile_bytes) : std::nullopt;
  const auto palette = palette_at ? reader.slice(*palette_at, formats::kPaletteBytes) : std::nullopt;
  const auto map = map_at ? reader.slice(*map_at, 2 * d.width * d.height) : std::nullopt;
  if (!tiles || !palette || !map) return std::nullopt;
  PlacedPicture picture;
  picture.tiles = formats::decode_tiles(*tiles);
  picture.palette = *formats::read_palette(*palette);
  const base::ByteReader map_reader(*map);
  picture.map.resize(d.width * d.height);
  for (std::size_t i = 0; i < picture.map.size(); ++i) picture.map[i] = *map_reader.u16(2 * i);
  picture.width = d.width;
  picture.height = d.height;
  picture.x = d.x;
  picture.y = d.y;
  picture.layer = d.layer;
  return picture;
}

}  // namespace

// Table A +0 u16, +2 u16, +4 ROM pointer to the objects, +8 u32 their byte length; table B +0 u16;
// table C +0 byte, +4 u32.
std::optional<PartyScene> read_party_scene(RomImage rom, std::size_t n) {
  // n beyond the table count is rejected before any offset is computed.
  if (n >= kPartySceneCount) return std::nullopt;
  const base::ByteReader reader(rom);
  const auto a = moved(rom, kSceneTableA, kSceneEntryA * n);
  const auto b = moved(rom, kSceneTableB, kSceneEntryB * n);
  const auto c = moved(rom, kSceneTableC, kSceneEntryC * n);
  if (!a || !b || !c || !reader.contains(*a, kSceneEntryA) || !reader.contains(*b, kSceneEntryB) ||
      !reader.contains(*c, kSceneEntryC)) {
    return std::nullopt;
  }
  const std::uint32_t c_value = *reader.u32(*c + 4);
  if (c_value >= kSceneValueLimit) return std::nullopt;
  PartyScene scene;
  // The byte length is divided by the 20-byte object size, dropping any remainder; objects stays a
  // ROM address for read_map_objects_at.
  scene.object_count = *reader.u32(*a + 8) / kMapObjectSize;
  scene.objects = *reader.u32(*a + 4);
  scene.a_first = *reader.u16(*a);
  scene.a_second = *reader.u16(*a + 2);
  scene.c_value = static_cast<std::uint16_t>(c_value);
  scene.b_value = *reader.u16(*b);
  // A zero u16 in table B counts as no value.
  scene.has_b_value = scene.b_value != 0;
  scene.c_byte = *reader.u8(*c);
  return scene;
}

// The result is the scene's own objects followed by one object per present formation slot, in slot
// order.
base::Expected<std::vector<MapObjectRecord>, MapError> build_party_map_objects(RomImage rom, StateBytes bytes,
                                                                               std::size_t n) {
  const auto scene = read_party_scene(rom, n);
  if (!scene) return base::unexpected(party_map_too_short(rom));
  auto objects = read_map_objects_at(rom, scene->objects, scene->object_count);
  if (!objects) return objects;

  const auto template_at = moved(rom, kObjectTemplate);
  if (!template_at) return base::unexpected(party_map_too_short(rom));
  // read_map_objects_at takes a ROM address like scene->objects, so the resolved template offset
  // is turned back into one by adding kRomBase.
  const auto templates = read_map_objects_at(rom, static_cast<std::uint32_t>(formats::kRomBase + *template_at), 1);
  if (!templates) return base::unexpected(templates.error());
  if (templates->empty()) return base::unexpected(party_map_too_short(rom));
  const MapObjectRecord& model = templates->front();

  std::vector<std::uint8_t> characters;
  for (const auto& slot : read_formation(bytes)) {
    if (slot) characters.push_back(slot->character);
  }
  const base::ByteReader reader(rom);
  const std::size_t count = characters.size();
  // For 3 members first_position is 3, so positions are read from entries 3, 4 and 5, that is
  // kPartyPositions + 12, +16 and +20.
  const std::size_t first_position = count == 0 ? 0 : count * (count - 1) / 2;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = kPartyPositions + 4 * (first_position + i);
    const auto x_at = moved(rom, entry);
    const auto y_at = moved(rom, entry + 2);
    const auto x = x_at ? reader.u16(*x_at) : std::nullopt;
    const auto y = y_at ? reader.u16(*y_at) : std::nullopt;
    if (!x || !y) return base::unexpected(party_map_too_short(rom));
    MapObjectRecord object;
    // Character 3 gives sprite 0x809B.
    object.sprite = static_cast<std::uint16_t>(kPartySprite + characters[i]);
    // Palette slots continue after the scene's objects, so with 5 scene objects the first party
    // member uses slot 5.
    object.palette_slot = static_cast<std::uint16_t>(scene->object_count + i);
    object.x = *x;
    object.y = *y;
    object.routine = model.routine;
    object.mode = model.mode;
    object.param = model.param;
    object.facing = kPartyFacing;
    object.kind = model.kind;
    objects->push_back(object);
  }
  return objects;
}

// A value without the high bit is already a kind. With it, the low byte of value + 104 names a
// character: 0x8098 gives 0x8100, so character 0, and 0x8099 gives character 1, matching
// kPartySprite + character.
std::uint16_t resolve_party_vorak_kind(StateBytes bytes, std::uint16_t value) {
  if ((value & kPartyKindBit) == 0) return value;
  const auto character = static_cast<std::uint8_t>(value + 104u);
  const auto unit = state_byte(bytes, state::character_at(character) + state::character::kUnit);
  if (unit && *unit != state::character::kNoUnit) {
    const auto kind = state_byte(bytes, state::unit_at(*unit) + state::unit::kKind);
    if (kind && *kind != kNoKind) return *kind;
  }
  // Fallback when the character has no unit or its unit's kind is 255: 152 maps to 57, 153 to 155
  // map to 70, anything else keeps its value without the high bit.
  const std::uint16_t v = value & 0x7FFF;
  if (v == 152) return 57;
  if (v >= 153 && v <= 155) return 70;
  return v;
}

bool formation_meets_condition(RomImage rom, StateBytes bytes, std::size_t n) {
  if (n >= kConditions.size()) return true;
  const Condition& condition = kConditions[n];
  const std::vector<std::uint8_t> kinds = formation_kinds(bytes);
  // The unit limit is checked first for every kind, so formation 2 (Count, limit 4) fails with 5
  // units.
  if (kinds.size() > condition.limit) return false;
  const auto record_size = [&](std::uint8_t kind) {
    const auto record = vorak_flags_and_size(rom, kind);
    return record ? record->second : std::uint8_t{0};
  };
  switch (condition.kind) {
    case ConditionKind::Always:
    case ConditionKind::Count:
      return true;
    case ConditionKind::Flags:
      // A kind with no record fails the flag test; an empty formation passes, as it does for Size
      // and AllowedKinds.
      return std::all_of(kinds.begin(), kinds.end(), [&](std::uint8_t kind) {
        const auto record = vorak_flags_and_size(rom, kind);
        return record && (record->first & condition.parameter) != 0;
      });
    // record_size gives 0 for a kind with no record, so a size-0 condition accepts such kinds.
    case ConditionKind::Size:
      return std::all_of(kinds.begin(), kinds.end(),
                         [&](std::uint8_t kind) { return record_size(kind) == condition.parameter; });
    // Only one large unit is needed; an empty formation fails, since any_of over nothing is false.
    case ConditionKind::Large:
      return std::any_of(kinds.begin(), kinds.end(),
                         [&](std::uint8_t kind) { return record_size(kind) == condition.parameter; });
    case ConditionKind::AllowedKinds: {
      const std::vector<std::uint8_t> allowed = allowed_kinds(rom);
      return std::all_of(kinds.begin(), kinds.end(), [&](std::uint8_t kind) {
        return std::find(allowed.begin(), allowed.end(), kind) != allowed.end();
      });
    }
  }
  return true;
}

// Uses row 0 of the battle slot positions, moved 120 to the left; slots from 6 on give nullopt.
std::optional<SlotPosition> formation_slot_position(RomImage rom, std::size_t slot) {
  if (slot >= kFormationSlots) return std::nullopt;
  auto position = read_battle_slot_position(rom, 0, slot);
  if (position) position->x -= kFormationShift;
  return position;
}

// Both pictures must read for either to be returned.
std::optional<std::array<PlacedPicture, 2>> read_formation_pictures(RomImage rom) {
  auto first = formation_picture(rom, kFormationPictures[0]);
  auto second = formation_picture(rom, kFormationPictures[1]);
  if (!first || !second) return std::nullopt;
  return std::array<PlacedPicture, 2>{std::move(*first), std::move(*second)};
}

// The sprite comes from formation sprite entry 0 and its first animation; the frame count comes
// from that animation, at most 64, and any unreadable frame fails the whole sprite.
std::optional<BattleSprite> read_formation_screen_sprite(RomImage rom) {
  auto entry = detail::read_formation_sprite_entry(rom, 0);
  if (!entry) return std::nullopt;
  auto animation = detail::read_animation_entry(rom, entry->animations, 0);
  if (!animation) return std::nullopt;
  BattleSprite sprite;
  const std::size_t count = std::min(count_animation_frames(std::span(&*animation, 1)), kScreenSpriteFrames);
  for (std::size_t i = 0; i < count; ++i) {
    auto frame = detail::read_battle_frame(rom, entry->frames, i);
    if (!frame) return std::nullopt;
    sprite.frames.push_back(std::move(*frame));
  }
  sprite.tiles = std::move(entry->tiles);
  sprite.palette = entry->palette;
  // first_animation is copied before the same value is moved into animations; in the other order
  // it would copy a moved-from object.
  sprite.first_animation = *animation;
  sprite.animations.push_back(std::move(*animation));
  return sprite;
}

}  // namespace extraction
