// Roaming enemies: rolling an area's map state records and enemy groups, applying the records to a
// field, and writing walking objects' cells back into them.

#include <algorithm>

#include "extraction/tellan_battle.hpp"
#include "extraction/tellan_formation.hpp"
#include "formats/progress.hpp"
#include "game-core/game/field.hpp"

namespace game {

namespace {

// Map numbers run from 0 to this value inclusive. Both scans in roll_area_enemies stop after it.
constexpr std::size_t kLastMap = extraction::kMapCount - 1;
// Bit 15 of a map record's encounters word. Only maps with it set get state records for their
// objects.
constexpr std::uint16_t kRoamingBit = 0x8000;
// The low 15 bits of the encounters word are compared with the area byte. Only maps whose masked
// value fits in a byte can match.
constexpr std::uint16_t kAreaMask = 0x7FFF;
// Enemies rolled past this many in one area show no sprite of their own.
constexpr std::size_t kEnemySpriteLimit = 126;
// Stored in word4 in place of a kind read from the ROM.
constexpr std::uint16_t kNoEnemySprite = 255;

// Clamps a cell coordinate into a record byte. For example, 300 becomes 255 and 40 stays 40.
std::uint8_t cap_byte(std::uint64_t v) { return static_cast<std::uint8_t>(std::min<std::uint64_t>(v, 255)); }

}  // namespace

// The low byte of the map's encounters word is the area. It goes to state[2] on every entry. If
// the map record does not read, nothing changes, not even known. Writes to state are skipped when
// the span is too short.
void AreaEnemies::enter_map(formats::RomImage rom, std::span<std::uint8_t> state, std::uint64_t map,
                            std::uint16_t step) {
  const auto record = extraction::read_map(rom, map);
  if (!record) return;
  const auto a = static_cast<std::uint8_t>(record->encounters & 0xFF);
  if (state.size() > 2) state[2] = a;
  // Enemies are rolled on the first entry (known == 0) or when the area differs from the last one.
  // Walking between maps of the same area keeps the rolled records.
  if (known == 0 || a != area) {
    roll_area_enemies(*this, rom, state, a, step);
    // The byte wraps, so area 0 stores 255.
    if (state.size() > 3) state[3] = static_cast<std::uint8_t>(a - 1);
  }
  known = 1;
  area = a;
}

// The first pass finds the lowest map in the area. The second pass walks on from there and stops
// at the first map that does not read or belongs to another area. So an area's maps must be
// numbered consecutively to be collected. Each object after the first on a roaming map becomes one
// record, in map then object order.
void roll_area_enemies(AreaEnemies& enemies, formats::RomImage rom, std::span<std::uint8_t> state, std::uint8_t area,
                       std::uint16_t step) {
  std::optional<std::size_t> first;
  for (std::size_t m = 0; m <= kLastMap && !first; ++m) {
    const auto record = extraction::read_map(rom, m);
    if (record && (record->encounters & kAreaMask) == area) first = m;
  }
  // Without any map in the area, the state gets an empty record list. enemies.entries keeps its
  // earlier contents, because it is cleared only below.
  if (!first) {
    formats::write_map_state_records(state, {});
    return;
  }
  enemies.entries.clear();
  std::vector<formats::MapStateRecord> records;
  for (std::size_t m = *first; m <= kLastMap; ++m) {
    const auto record = extraction::read_map(rom, m);
    if (!record || (record->encounters & kAreaMask) != area) break;
    // A map without the roaming bit adds no records but does not end the run of maps.
    if ((record->encounters & kRoamingBit) == 0) continue;
    const auto objects = extraction::read_map_objects(rom, m);
    if (!objects) continue;
    // Object 0 is skipped. apply_map_states pairs object k with record first + k - 1, so this
    // order must match that pairing.
    for (std::size_t i = 1; i < objects->size(); ++i) {
      const extraction::MapObjectRecord& o = (*objects)[i];
      formats::MapStateRecord r;
      r.map = static_cast<std::uint16_t>(m);
      r.flag = true;  // present
      r.column = cap_byte(o.x);
      r.row = cap_byte(o.y);
      r.word8 = o.param;
      r.byte10 = static_cast<std::uint8_t>(o.mode & 0xFF);
      if (o.kind == kKindCharacter) {
        const auto table = extraction::read_encounter_table(rom, area, o.sprite & 0xFF);
        // Two draws per enemy, always d before e. Reordering them changes every later roll. For d
        // % 100: below 60 gives rarity 0, below 95 gives 1, and the rest give 2. For example, 1234
        // → 34 → 0 and 1297 → 97 → 2.
        const std::uint16_t d = enemies.rng.next(step);
        const std::uint8_t rarity = d % 100 < 60 ? 0 : (d % 100 < 95 ? 1 : 2);
        const std::uint16_t e = enemies.rng.next(step);
        extraction::EncounterEntry entry{};
        if (table) {
          const auto indexes = extraction::select_encounter_entries(*table, rarity);
          // A list of 2 to 65535 indexes is picked from with e % size. Any other size uses n = 1,
          // which always takes indexes[0]. For example, 3 indexes with e = 10 take indexes[1]. An
          // empty list takes table entry 0.
          const std::size_t n = indexes.size() >= 2 && indexes.size() <= 65535 ? indexes.size() : 1;
          const std::size_t pick = indexes.empty() ? 0 : indexes[e % n];
          // A pick outside the table leaves the entry zero-initialised, but it is still pushed.
          if (pick < table->size()) entry = (*table)[pick];
        }
        const std::size_t before = enemies.entries.size();
        enemies.entries.push_back(entry);
        // word6 is this enemy's position in enemies.entries. apply_map_states copies it to the
        // object's encounter_index.
        r.word6 = static_cast<std::uint16_t>(std::min<std::size_t>(before, 65535));
        // Positions 0 to 126 read the enemy's kind from its first two bytes. From the 128th enemy
        // on, word4 holds kNoEnemySprite.
        r.word4 = before > kEnemySpriteLimit ? kNoEnemySprite
                                             : extraction::read_enemy_kind(rom, {entry.bytes[0], entry.bytes[1]});
      } else {
        // Other objects keep their own sprite number and encounter index 0.
        r.word4 = o.sprite;
        r.word6 = 0;
      }
      records.push_back(r);
    }
  }
  formats::write_map_state_records(state, records);
}

base::Expected<void, extraction::SpriteError> Field::apply_map_states(formats::RomImage rom,
                                                                      std::span<const std::uint8_t> state,
                                                                      std::uint64_t map_number) {
  const auto record = extraction::read_map(rom, map_number);
  // Non-roaming maps leave every object as built.
  if (!record || (record->encounters & kRoamingBit) == 0) return {};
  const auto records = formats::read_map_state_records(state);
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].map == map_number) {
      first = i;
      break;
    }
  }
  // cell_size is set before stand_on, because stand_on derives the pixel position from it.
  const std::uint32_t size = grid_cell_pixels();
  for (std::size_t k = 1; k < objects.size(); ++k) {
    MapObject& o = objects[k];
    // This pairing relies on roll_area_enemies having written one record per object after the
    // first, in order. When the map has no record, index is past the end, so every object falls to
    // the inactive branch.
    const std::size_t index = first ? *first + k - 1 : records.size();
    if (index < records.size() && records[index].flag) {
      const formats::MapStateRecord& r = records[index];
      // A word4 with bit 15 set keeps the object's current sprite and only records the number. A
      // failed sprite read returns at once, leaving earlier objects already updated.
      if ((r.word4 & 0x8000u) == 0) {
        auto sprite = extraction::read_sprite(rom, r.word4);
        if (!sprite) return base::unexpected(std::move(sprite.error()));
        o.sprite = std::move(*sprite);
        forget_pictures(k);
      }
      o.base_sprite_number = r.word4;
      o.behaviour = behaviour_from_code(r.byte10);
      o.state_record = index;
      o.encounter_index = r.word6;
      o.cell_size = size;
      o.stand_on(r.column, r.row);
    } else {
      // An object without a present record is hidden and unlinked, so store_object_cells skips it.
      o.active = 0;
      o.behaviour = ObjectBehaviour::Standing;
      o.state_record.reset();
    }
  }
  return {};
}

void Field::store_object_cells(std::span<std::uint8_t> state) const {
  for (const auto& o : objects) {
    // Only active, linked objects in mid-step are written. prev_x/prev_y hold the cell being left
    // until the step's half-way frame, and the destination after it.
    if (o.active == 0 || !o.is_moving() || !o.state_record) continue;
    formats::store_map_record_cell(state, *o.state_record, cap_byte(o.prev_x), cap_byte(o.prev_y));
  }
}

base::Expected<void, extraction::SpriteError> Field::reload_object_sprites(formats::RomImage rom,
                                                                           std::span<const std::uint8_t> state) {
  // party_sprite is cleared as each object reloads, so a second call reloads nothing. An error
  // returns before the palette slots are refilled.
  for (std::size_t k = 0; k < objects.size(); ++k) {
    MapObject& o = objects[k];
    if (o.party_sprite == 0) continue;
    o.party_sprite = 0;
    auto sprite = extraction::read_sprite(rom, extraction::resolve_party_vorak_kind(state, o.sprite_number));
    if (!sprite) return base::unexpected(std::move(sprite.error()));
    o.sprite = std::move(*sprite);
    forget_pictures(k);
  }
  fill_palette_slots();
  return {};
}

}  // namespace game
