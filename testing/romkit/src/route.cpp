#include "romkit/route.hpp"

#include <array>
#include <initializer_list>
#include <string_view>

#include "le_bytes.hpp"
#include "romkit/battle.hpp"
#include "romkit/graphics.hpp"
#include "romkit/party.hpp"
#include "romkit/pictures.hpp"
#include "romkit/world.hpp"

namespace romkit::route {
namespace {

// Rows of characters: '.' is 0, '0'-'9' and 'a'-'f' the indexes.
std::vector<std::uint8_t> art(std::size_t width, std::initializer_list<std::string_view> rows) {
  std::vector<std::uint8_t> pixels;
  for (const std::string_view row : rows) {
    for (std::size_t x = 0; x < width; ++x) {
      const char c = x < row.size() ? row[x] : '.';
      std::uint8_t v = 0;
      if (c >= '0' && c <= '9') v = static_cast<std::uint8_t>(c - '0');
      if (c >= 'a' && c <= 'f') v = static_cast<std::uint8_t>(10 + c - 'a');
      pixels.push_back(v);
    }
  }
  return pixels;
}

// The field looks, 16 x 24: a small walker on two legs and a spiked crawler with a cannon.
std::vector<TilePixels> walker_look() {
  return tiles_of(
      16, 24,
      art(16, {
                  "................", "................", "................", "................", "................",
                  "................", "......1111......", ".....122221.....", "....12244221....", "....12222221....",
                  "..1112222221111.", "..1331222213331.", "..1331111113331.", "...11322223111..", ".....133331.....",
                  ".....133331.....", "....13311331....", "....131..131....", "....131..131....", "...1331..1331...",
                  "...1551..1551...", "...1111..1111...", "................", "................",
              }));
}

std::vector<TilePixels> crawler_look() {
  return tiles_of(
      16, 24,
      art(16, {
                  "................", "......7..7......", ".....171171.....", "....12222221....", "...1222442221...",
                  "...1224444221..6", "..12222222222166", "..1222222222216.", ".11333333333311.", "1333333333333331",
                  "1322222222222231", "1333333333333331", ".11111111111111.", "1555555555555551", "1525525525525521",
                  "1555555555555551", ".11111111111111.", "..7..7..7..7..7.", "................", "................",
                  "................", "................", "................", "................",
              }));
}

// A hovering drone with one eye and two rotors.
std::vector<TilePixels> drone_look() {
  return tiles_of(
      16, 24,
      art(16, {
                  "................", "................", "................", "................", "................",
                  ".777........777.", "..1..........1..", "..1...1111...1..", "..11112222111...", "....12244221....",
                  "...1224664221...", "...1224664221...", "...1222442221...", "....12222221....", "....13333331....",
                  ".....133331.....", "......1331......", ".......11.......", "................", "................",
                  "......5555......", ".....555555.....", "................", "................",
              }));
}

Bank look_bank(std::uint16_t body, std::uint16_t dark, std::uint16_t eye) {
  Bank b{};
  b[1] = bgr555(2, 2, 3);
  b[2] = body;
  b[3] = dark;
  b[4] = eye;
  b[5] = bgr555(8, 8, 10);
  b[6] = bgr555(31, 28, 6);
  b[7] = bgr555(28, 28, 30);
  return b;
}

// A standing enemy on the field: four standing rows and four walking rows of the one frame, which
// sits on the cell of its feet like the people's.
SpriteRecord field_enemy(std::size_t id, std::array<std::uint8_t, 4> tag, std::vector<TilePixels> look,
                         const Bank& colours) {
  SpriteRecord s{.id = id, .tag = tag, .tile_frames = 1, .anchor_x = 8, .anchor_y = -8};
  s.tiles = std::move(look);
  s.colours = colours;
  s.animations = {{{0, 30}}, {{0, 30}}, {{0, 30}}, {{0, 30}}, {{0, 8}}, {{0, 8}}, {{0, 8}}, {{0, 8}}};
  s.frames = {{0, false, 0, 16, 16, 24}};
  return s;
}

// The battle looks, 32 x 32 over the sheet's first 16 tiles.
VorakSprite battle_sheet(std::size_t kind, const std::vector<TilePixels>& look, const Bank& colours) {
  // The 16 x 24 field look, drawn twice as large into a 32 x 32 frame (bottom-aligned).
  std::vector<std::uint8_t> small(16 * 24);
  for (std::size_t t = 0; t < look.size(); ++t) {
    for (std::size_t p = 0; p < 64; ++p) small[((t / 2) * 8 + p / 8) * 16 + (t % 2) * 8 + p % 8] = look[t][p];
  }
  std::vector<std::uint8_t> big(32 * 32, 0);
  for (std::size_t y = 0; y < 32; ++y) {
    for (std::size_t x = 0; x < 32; ++x) {
      const std::size_t sy = y / 2 + 4;  // rows 4..19 of the look hold the figure
      big[y * 32 + x] = sy < 24 ? small[sy * 16 + x / 2] : 0;
    }
  }
  VorakSprite v{.kind = kind, .tiles = tiles_of(32, 32, big), .colours = colours};
  v.tiles.resize(64);
  v.animations = {{{0, 16}}};
  v.frames = {{0, false, -16, -32, 32, 32}};
  return v;
}

EncounterEntryBytes only_leader(std::uint8_t rarity, std::uint8_t index) {
  EncounterEntryBytes entry = encounter_entry(rarity, {});
  entry[0] = kLeaderGroup;
  entry[1] = index;
  entry[32] = 0xFF;  // no reward candidates of kinds 0 and 1
  entry[33] = 0xFF;
  return entry;
}

}  // namespace

std::vector<PartyMemberSpec> party() {
  const auto unit = [](std::uint16_t kind, std::int32_t hp, std::int32_t ep) {
    UnitSpec spec;
    spec.kind = kind;
    spec.hp = hp;
    spec.ep = ep;
    spec.max_hp = hp + 60;
    spec.max_ep = ep + 10;
    spec.stat_a = 20;
    spec.stat_b = 16;
    spec.grade = 10;
    spec.parts = {kBlade, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    return spec;
  };
  return {
      {.character = 0, .unit = 0, .slot = 1, .spec = unit(15, 400, 50)},
      {.character = 1, .unit = 1, .slot = 4, .spec = unit(57, 350, 80)},
  };
}

void add_route_fixture(RomBuilder& builder) {
  // The meadow: open grass fenced by trees, a pond and tall grass for looks only.
  SceneDescription meadow = field_grid_scene(kScene, {
                                                         "TTTTTTTTTTTTTTT",
                                                         "T....gggg.....T",
                                                         "T.........T...T",
                                                         "T.............T",
                                                         "T.............T",
                                                         "T..g..........T",
                                                         "T.......gg....T",
                                                         "T.~~..........T",
                                                         "T.~~....ggg...T",
                                                         "TTTTTTTTTTTTTTT",
                                                     });
  place_scene(builder, meadow);
  MapDescription map{.n = kMap,
                     .scene = kScene,
                     .encounters = static_cast<std::uint16_t>(0x8000 | kArea),
                     .cell_size = 2,
                     .song = kSong};
  map.name = {'S', 'O', 'U', 'T', 'H', ' ', 'M', 'E', 'A', 'D', 'O', 'W'};
  // The player; the weak enemy (zone 0) and the strong one (zone 1), both standing (code 1).
  map.objects = {
      {.sprite = 152, .x = kStartX, .y = kStartY, .mode = 0, .facing = 3, .kind = 1},
      {.sprite = 0x0000, .palette_slot = 1, .x = kWeakX, .y = kWeakY, .mode = 1, .facing = 2, .kind = 1},
      {.sprite = 0x0001, .palette_slot = 2, .x = kStrongX, .y = kStrongY, .mode = 1, .facing = 0, .kind = 1},
  };
  place_map(builder, map);

  // Both zones' lists (group row kArea - 1) lead every entry with the one enemy of the T2 group.
  for (std::uint8_t zone = 0; zone < 2; ++zone) {
    EncounterList list{.row = kArea - 1u, .area = zone};
    for (std::size_t i = 0; i < list.entries.size(); ++i)
      list.entries[i] = only_leader(static_cast<std::uint8_t>(i % 3), zone);
    place_encounter_list(builder, list);
  }
  constexpr std::size_t kT2 = battle_offsets::kEnemyTableT2;
  builder.place(kT2 + 896u * kLeaderGroup + 0,
                fighter_record(kWeakKind, 75, 4, {0xFFFF, 0xFFFF, 0xFFFF}, kWeakExperience, kWeakMoney));
  builder.place(kT2 + 896u * kLeaderGroup + 28, fighter_record(kStrongKind, 76, 4, {0xFFFF, 0xFFFF, 0xFFFF}, 40, 900));

  // The looks: field sprites of the two kinds, and their battle sheets in their Vorak records.
  const Bank weak_colours = look_bank(bgr555(8, 22, 10), bgr555(4, 12, 5), bgr555(31, 31, 10));
  const Bank strong_colours = look_bank(bgr555(26, 6, 8), bgr555(14, 3, 4), bgr555(31, 26, 4));
  place_sprite(builder, field_enemy(kWeakKind, {'E', 'N', 'W', 'K'}, walker_look(), weak_colours));
  place_sprite(builder, field_enemy(kStrongKind, {'E', 'N', 'S', 'T'}, crawler_look(), strong_colours));
  // What the field shows for an enemy group without a leader (the field map's zones), and for every
  // enemy of an area past its 127th.
  const Bank drone_colours = look_bank(bgr555(10, 14, 26), bgr555(5, 7, 14), bgr555(31, 8, 8));
  place_sprite(builder, field_enemy(kLeaderlessSprite, {'E', 'N', 'N', 'L'}, drone_look(), drone_colours));

  // The weak kind has no weapon and little HP; the strong one is fast, tough and carries the crusher.
  const VorakSpec weak{.flags = 0x0001, .value = 100, .base_hp = 40, .base_ep = 10, .stat_a = 1, .stat_b = 1};
  VorakSpec strong{.flags = 0x0001,
                   .parts = {kCrusher, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
                   .value = 900,
                   .base_hp = 9000,
                   .base_ep = 90,
                   .stat_a = 500,
                   .stat_b = 200};
  VorakSpec weak_record = weak;
  weak_record.sprite = add_vorak_sheet(builder, battle_sheet(kWeakKind, walker_look(), weak_colours));
  strong.sprite = add_vorak_sheet(builder, battle_sheet(kStrongKind, crawler_look(), strong_colours));
  builder.place(party_offsets::kVorakRecords + 76u * kWeakKind, vorak_record_bytes(weak_record));
  builder.place(party_offsets::kVorakRecords + 76u * kStrongKind, vorak_record_bytes(strong));

  // Part words: flags, accuracy (word), power (amount, 16.16), EP cost | reach << 16 | shape << 24.
  constexpr std::uint32_t kAlwaysHitsOpponents = 0x40000401;  // opponents, piercing, always hits
  const PartSpec blade{.flags = kAlwaysHitsOpponents, .word = 90, .amount = 300u << 16, .params = 2u << 16};
  const PartSpec crusher{
      .flags = kAlwaysHitsOpponents, .word = 90, .amount = 9000u << 16, .params = 2u << 16 | 4u << 24};
  builder.place(party_offsets::kPartRecords + 24u * kBlade, part_record_bytes(blade));
  builder.place(party_offsets::kPartRecords + 24u * kCrusher, part_record_bytes(crusher));
}

}  // namespace romkit::route
