#pragma once

// The fixture cartridge's world: sprites (table sprites, Vorak sprites, part sprites and poses),
// scenes, maps with their objects and exits, encounter tables with their enemy records, and return
// points. Described as plain values so tests compare what a reader returns with what was written.
//
// Some records are shared with the battle's readers, which read them in other shapes:
// - a Vorak kind's sprite entry (record +48) is its battle sprite; its frame list points at one
//   20-byte piece followed by an end piece, which the sprite reader reads as a 24-byte frame;
// - the part graphic tables are the unit battle sprite tables; entry p of the slot-1 table
//   (0x6F77C4) is entry p - 1 of the animation sprite table (0x6F77D4);
// - the pose records are the battle's poses;
// - the T1 enemy records are the battle's enemies: whole 28-byte records (enemy_record).

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "romkit/builder.hpp"
#include "romkit/graphics.hpp"
#include "romkit/pictures.hpp"

namespace romkit {

// Where the cartridge keeps these tables (revision-1 offsets).
namespace world_offsets {
inline constexpr std::size_t kSpriteTable = 0x318DFC;   // 32 bytes a sprite, 291 sprites
inline constexpr std::size_t kVorakRecords = 0x670210;  // 76 bytes a kind
inline constexpr std::size_t kVorakRecordSize = 76;
inline constexpr std::size_t kPartGraphicsA = 0x6F6E44;   // part slots 0 and 2, 16 bytes a part
inline constexpr std::size_t kPartGraphicsB = 0x6F77C4;   // part slot 1
inline constexpr std::size_t kPoseRecords = 0x6E78EC;     // 28 bytes a kind
inline constexpr std::size_t kSceneTable = 0x1E70AC;      // 24 bytes a scene, 205 scenes
inline constexpr std::size_t kMapTable = 0x31B27C;        // 28 bytes a map, 343 maps
inline constexpr std::size_t kObjectTable = 0x3282B4;     // 8 bytes a map
inline constexpr std::size_t kExitTable = 0x31FD84;       // a pointer a map
inline constexpr std::size_t kEncounterTable = 0x6838C8;  // 48 bytes a group row, 4 an area
inline constexpr std::size_t kEnemyTableT1 = 0x67664C;    // 896 bytes a group, 28 a record
inline constexpr std::size_t kEnemyTableT2 = 0x67894C;    // 896 bytes a group, 28 a record
inline constexpr std::size_t kReturnPoints = 0x328D6C;    // 8 bytes a point, 23 points
}  // namespace world_offsets

// A frame record (24 bytes) or a piece (20 bytes): the same first 12 bytes.
struct FrameRecord {
  std::uint16_t first_tile = 0;
  bool mirrored = false;
  std::int16_t offset_x = 0;
  std::int16_t offset_y = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

struct Step {
  std::uint16_t frame = 0;
  std::uint16_t duration = 0;
};
using Animation = std::vector<Step>;

struct SpriteRecord {
  std::size_t id = 0;
  std::array<std::uint8_t, 4> tag{};
  std::uint16_t tile_frames = 0;
  std::int16_t anchor_x = 0;
  std::int16_t anchor_y = 0;
  std::vector<TilePixels> tiles;  // tile_frames x tiles per frame
  Bank colours{};
  std::vector<Animation> animations;
  std::vector<FrameRecord> frames;  // the whole frame list, which may hold more than the steps name
};

struct VorakSprite {
  std::size_t kind = 0;
  std::array<std::uint16_t, 3> part_ids{};  // record +10, +14, +18
  std::vector<TilePixels> tiles;            // 64
  Bank colours{};
  std::vector<Animation> animations;
  std::vector<FrameRecord> frames;  // written as one-piece part frames
  bool has_pose = false;
  std::array<std::uint16_t, 7> pose_x{};  // stored as written; 0xFFFF takes entry 6
  std::array<std::uint16_t, 7> pose_y{};
};

struct PartGraphic {
  std::size_t table = 0;  // world_offsets::kPartGraphicsA or kPartGraphicsB
  std::uint16_t part = 0;
  std::vector<TilePixels> tiles;  // an LZ77 block
  Bank colours{};                 // an LZ77 block of exactly 32 bytes
  std::vector<Animation> animations;
  std::vector<std::vector<FrameRecord>> frames;  // pieces of each part frame
};

struct SceneDescription {
  std::size_t n = 0;
  std::uint16_t width = 0;  // tiles
  std::uint16_t height = 0;
  std::vector<Bank> palettes;
  std::vector<TilePixels> tiles;
  std::vector<std::uint16_t> map;    // width x height entries
  std::vector<std::uint16_t> map32;  // 32 x 32 entries
  std::vector<std::uint16_t> cells;  // as stored: the grid of 2-tile cells, then a few extra words
  std::size_t grid_cells = 0;        // (width / 2) x (height / 2), what the reader keeps
};

struct MapObject {
  std::uint16_t sprite = 0;
  std::uint16_t palette_slot = 0;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint32_t routine = 0x80000000;  // 0x80000000: none
  std::uint16_t mode = 0;
  std::uint16_t param = 0;
  std::uint16_t facing = 0;
  std::uint16_t kind = 0;
};

struct MapExit {
  std::uint16_t map = 0;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t song = 0;
  std::uint16_t extra = 0xFFFF;  // 0xFFFF: none
};

struct MapDescription {
  std::size_t n = 0;
  std::uint16_t scene = 0;
  std::uint16_t encounters = 0;
  std::uint16_t cell_size = 0;
  std::uint16_t song = 0;
  std::array<std::uint8_t, 12> name{};
  std::vector<MapObject> objects;  // an empty list still gets a valid pointer
  std::vector<MapExit> exits;
};

using EncounterEntryBytes = std::array<std::uint8_t, 36>;

struct EncounterList {
  std::size_t row = 0;  // group row 0..10
  std::size_t area = 0;
  std::array<EncounterEntryBytes, 12> entries{};
};

// A drop entry of an enemy record (bytes 4 + 4j): two flag bytes and a part id. A battle's reward
// draw takes the part when either flag byte is set and the id is not 65535.
struct EnemyDrop {
  std::uint8_t flag_a = 0;
  std::uint8_t flag_b = 0;
  std::uint16_t part = 0xFFFF;
};

struct EnemyKind {
  std::uint8_t group = 0;
  std::uint8_t index = 0;
  std::uint8_t kind = 0;  // byte 0 of the T1 record; the other 27 bytes are enemy_record's
  std::optional<std::array<EnemyDrop, 3>> drops;  // written over enemy_record's bytes 4-15 when set
};

// A T2 record that an encounter entry's leading pair names (the battle fixture places others).
struct LeadingEnemy {
  std::uint8_t group = 0;
  std::uint8_t index = 0;
  std::uint8_t kind = 0;  // the sprite a roaming enemy of this entry shows
};

struct ReturnPointRecord {
  std::uint16_t map = 0;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
};

struct WorldFixture {
  // 0 hero, 1 chest, 2 a villager (16 x 24), 3 the chest tagged "tb00", 150 the restricted-terrain form, 152 the player (eight
  // rows: standing 0-3, walking 4-7), 247 the marker, 253 the puff a beaten
  // enemy or player vanishes as, 290 without steps
  std::vector<SpriteRecord> sprites;
  std::vector<VorakSprite> voraks;  // kinds 20 (two parts) and 21 (no parts)
  std::vector<PartGraphic> parts;   // kind 20's slot 0 (part 3) and slot 1 (part 5)
  // 0 a town (30 x 20 tiles), 1 a field (34 x 22), 2 the first room (40 x 24)
  std::vector<SceneDescription> scenes;
  // 0 town, 1 field (encounters on), 2 cave (scene 0, cells of 4), 4 the first room (see
  // first_room below), 5 and 6 two roaming maps of area 3 (scene 1) with exits to each other, 10 a
  // hall with the marker, 11 the portal room, 152 the party scene's stage
  std::vector<MapDescription> maps;
  std::vector<EncounterList> encounters;
  std::vector<EnemyKind> enemies;
  std::vector<LeadingEnemy> leading_enemies;
  std::array<ReturnPointRecord, 23> return_points{};

  // What the whole-cartridge lists give.
  std::vector<std::uint16_t> kind4_ids;
  std::vector<std::uint8_t> enemy_kinds;
};

// Where things stand in the first room (map 4), in grid cells; objects are listed by their index.
namespace first_room {
inline constexpr std::uint16_t kMap = 4;
inline constexpr std::uint16_t kSong = 3;
// Five object records of the room (its first five) at a revision-1 offset of their own, for the
// event command that loads a room's objects from the cartridge.
inline constexpr std::size_t kRoomObjects = 0x328E40;
inline constexpr std::size_t kRoomObjectCount = 5;
inline constexpr std::size_t kPlayer = 0;     // sprite 152, kind 1, on (5, 2), feet on (5, 3)
inline constexpr std::size_t kClerk = 1;      // behind the counter, feet on (4, 4); routine message 30
inline constexpr std::size_t kWanderer = 2;   // in the pen (feet rows 6-7, columns 9-11); a routine address
inline constexpr std::size_t kChest = 3;      // flag object, value 3, feet on (16, 4)
inline constexpr std::size_t kSilent = 4;     // kind 5 with a routine, feet on (2, 9)
inline constexpr std::size_t kBystander = 5;  // kind 0 without a routine, feet on (7, 9)
inline constexpr std::uint16_t kClerkMessage = 30;
inline constexpr std::uint32_t kWandererRoutine = 0x08123456;
inline constexpr std::uint16_t kChestFlag = 3;  // the town's chest's value too, so the list of values stays
// The hall (map 10): the player on (3, 4), the marker (sprite 247, object 1) on (6, 4), exit 0 to
// (7, 6) of the first room. The marker's rows 1 and 2 are this long.
inline constexpr std::uint16_t kMarkerMap = 10;
inline constexpr std::uint16_t kMarkerSprite = 247;
inline constexpr std::size_t kMarkerArrivalSteps = 42;
inline constexpr std::size_t kMarkerDepartureSteps = 33;
// The party scene's map, without objects of its own.
inline constexpr std::uint16_t kPartySceneMap = 152;
// Cells (feet rows): the counter (3..5, 5), a wall event 0x12 at (11, 3), a front event 5 at
// (15, 5), restricted terrain (value 6) at (16..17, 7..8), the floor exit 0 to map 2 at (18, 9).
// Exit 5 leads to the east meadow (2, 4) with song field 0, exit 18 to the west meadow (1, 4) with
// song field 68.
inline constexpr std::uint64_t kFrontExit = 5;
inline constexpr std::uint64_t kWallExit = 0x12;
// The portal room (map 11, the first room's scene): the player on (13, 4) facing right, the marker
// (object 1) on (16, 4) beside the front event, a chest with the sprite tagged "tb00" (object 2,
// value 3 like the room's chest, so the list of values stays) on (6, 1). Its exit 5 leads into the room itself with song 12.
inline constexpr std::uint16_t kPortalMap = 11;
inline constexpr std::uint16_t kPortalSong = 12;
inline constexpr std::uint16_t kTaggedChestSprite = 3;
inline constexpr std::uint16_t kTaggedChestFlag = 3;
}  // namespace first_room

WorldFixture world_fixture();
void add_world_fixture(RomBuilder& builder);

// Sheets of Vorak kinds whose records other fixtures place, so battles show their units: the
// party's kinds 15 and 57 and story battle 0's 60 and 61; one 32 x 32 frame each.
std::vector<VorakSprite> record_vorak_sheets();

// --- Pieces for tests that build their own images ------------------------------------------------

// Steps followed by the end entry (frame 0xFFFF).
std::vector<std::uint8_t> encode_steps(std::span<const Step> steps);
std::array<std::uint8_t, 24> encode_frame_record(const FrameRecord& frame);
std::array<std::uint8_t, 20> encode_piece(const FrameRecord& frame);
// Pieces followed by the end piece.
std::vector<std::uint8_t> encode_part_frame(std::span<const FrameRecord> pieces);

// Each adds its data to payload space and returns the offset of the list.
// A list of pointers to step lists, ended by a zero word.
std::size_t add_animation_list(RomBuilder& builder, std::span<const Animation> animations);
// A list of pointers to 24-byte frame records.
std::size_t add_frame_list(RomBuilder& builder, std::span<const FrameRecord> frames);
// A list of pointers to part frames.
std::size_t add_part_frame_list(RomBuilder& builder, std::span<const std::vector<FrameRecord>> frames);

void place_sprite(RomBuilder& builder, const SpriteRecord& sprite);
void place_vorak_sprite(RomBuilder& builder, const VorakSprite& vorak);
// Adds the sheet's tiles, palette, animation list and frame list to payload space and returns the
// 16-byte sprite entry (record +48) that points at them.
std::array<std::uint8_t, 16> add_vorak_sheet(RomBuilder& builder, const VorakSprite& vorak);
// The sprite entry of a record another fixture places: the sheet of `kind` from `sheets` when there
// is one (added to payload space), else `entry` as given.
std::array<std::uint8_t, 16> record_sheet_entry(RomBuilder& builder, std::span<const VorakSprite> sheets,
                                                std::size_t kind, const std::array<std::uint8_t, 16>& entry);
void place_part_graphic(RomBuilder& builder, const PartGraphic& part);
void place_scene(RomBuilder& builder, const SceneDescription& scene);
void place_map(RomBuilder& builder, const MapDescription& map);
void place_encounter_list(RomBuilder& builder, const EncounterList& list);
void place_enemy_kind(RomBuilder& builder, const EnemyKind& enemy);

// A whole 28-byte enemy record: the kind, then 27 bytes that differ with `seed` (the battle reads
// them; the world's readers do not).
std::array<std::uint8_t, 28> enemy_record(std::uint8_t kind, std::uint8_t seed);

// The T1 record the world fixture writes for the enemy.
std::array<std::uint8_t, 28> t1_enemy_record(const EnemyKind& enemy);

// An encounter entry: the rarity and up to six (group, index) slots; slots not given are empty.
EncounterEntryBytes encounter_entry(std::uint8_t rarity, std::span<const std::array<std::uint8_t, 2>> slots);

// A scene whose 2 x 2-tile cells are drawn from rows of the world's cell symbols ('.' grass, 'g'
// tall grass, 'T' a tree, '~' water, '#' a wall, ...), as the field maps' scenes are.
SceneDescription field_grid_scene(std::size_t n, std::initializer_list<std::string_view> grid);

// A picture as tiles, laid out row by row (width and height multiples of 8).
std::vector<TilePixels> tiles_of(std::size_t width, std::size_t height, std::span<const std::uint8_t> pixels);

}  // namespace romkit
