#include "romkit/battle.hpp"

#include <algorithm>

#include "fixture_checks.hpp"
#include "le_bytes.hpp"
#include "romkit/world.hpp"

namespace romkit {
namespace {

SetupHalfSpec side(std::uint16_t present, std::uint8_t text, std::array<std::int16_t, 3> parts, std::uint8_t weapon,
                   std::uint8_t kind) {
  return SetupHalfSpec{.present = present, .text = text, .part_words = parts, .weapon_slot = weapon, .unit_kind = kind};
}

}  // namespace

EnemyRecordBytes fighter_record(std::uint8_t kind, std::uint8_t pilot, std::uint8_t ai_kind,
                                std::array<std::uint16_t, 3> parts, std::uint32_t experience, std::uint32_t money) {
  EnemyRecordBytes r{};
  r[0] = kind;
  r[1] = pilot;
  r[2] = ai_kind;
  for (std::size_t k = 0; k < 3; ++k) put_u16(&r[6 + 4 * k], parts[k]);  // flag bytes 0: no drops
  put_u32(&r[16], experience);
  put_u32(&r[20], money);
  return r;
}

std::array<std::uint8_t, 36> battle_record_bytes(const BattleRecordSpec& spec) {
  std::array<std::uint8_t, 36> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(spec.number * 3u + i);
  for (std::size_t s = 0; s < spec.slots.size(); ++s) bytes[5 + 4 * s] = spec.slots[s];
  bytes[28] = static_cast<std::uint8_t>(spec.number % 2);  // the background
  return bytes;
}

// offset  width  meaning (of each 20-byte half)
// 0       2      present word
// 2       1      text number - 172, 255 none
// 4       2      flag word of the first part (not read)
// 6       2      first part word, -1 none
// 10, 14  2      second and third part words (their flag words at 8 and 12)
// 16      1      weapon slot, 255 none
// 17      1      unit kind
// 41      1      0: the set-up has a target
std::array<std::uint8_t, 44> setup_bytes(const SetupSpec& spec) {
  std::array<std::uint8_t, 44> bytes{};
  bytes.fill(kUnread);
  for (std::size_t h = 0; h < 2; ++h) {
    std::uint8_t* half = bytes.data() + 20 * h;
    const SetupHalfSpec& s = spec.halves[h];
    put_u16(half, s.present);
    half[2] = s.text;
    for (std::size_t k = 0; k < 3; ++k) {
      put_u16(half + 4 + 4 * k, s.part_flags[k]);
      put_u16(half + 6 + 4 * k, static_cast<std::uint16_t>(s.part_words[k]));
    }
    half[16] = s.weapon_slot;
    half[17] = s.unit_kind;
    half[18] = s.terrain;
    half[19] = s.message;
  }
  bytes[41] = spec.target_byte;
  return bytes;
}

BattleFixture battle_fixture() {
  BattleFixture f;

  // Battle 0 names five enemies (slot 3 empty, slot 5 takes the battle's sixth record): strikers
  // (AI kind 5) in slots 0 and 4, medics (AI kind 2) in slots 1 and 5, a kind-15 unit of AI kind 4
  // in slot 2; battle 1 one; battle 41, the last, two.
  namespace bp = battle_parts;
  constexpr std::uint16_t kDefault = 0xFFFF;
  BattleRecordSpec first{.number = 0, .slots = {0, 1, 2, 255, 4, 5}};
  first.enemies[0] = fighter_record(bp::kStriker, 70, 5, {bp::kLance, bp::kLongGun, bp::kJammer}, 120, 300);
  first.enemies[1] = fighter_record(bp::kMedic, 71, 2, {bp::kRepair, bp::kSweep, bp::kRocket}, 90, 200);
  first.enemies[2] = fighter_record(15, 72, 4, {bp::kLongGun, bp::kSweep, kDefault}, 60, 150);
  first.enemies[3] = enemy_record(255, 103);
  first.enemies[4] = fighter_record(bp::kStriker, 73, 5, {bp::kLongGun, kDefault, kDefault}, 120, 300);
  first.enemies[5] = fighter_record(bp::kMedic, 74, 2, {bp::kRepair, bp::kLongGun, kDefault}, 90, 200);

  // Part records: flags, accuracy (word), power (amount; 16.16 for weapons), EP cost | reach << 16 |
  // shape << 24 (params), status duration (extra).
  const auto params = [](std::uint32_t ep, std::uint32_t reach, std::uint32_t shape) {
    return ep | reach << 16 | shape << 24;
  };
  f.parts[bp::kLance] = PartSpec{.flags = 0x1, .word = 90, .amount = 200u << 16, .params = params(0, 1, 0)};
  f.parts[bp::kSweep] = PartSpec{.flags = 0x1, .word = 80, .amount = 90u << 16, .params = params(5, 2, 2)};
  f.parts[bp::kLongGun] = PartSpec{.flags = 0x81, .word = 85, .amount = 150u << 16, .params = params(4, 4, 0)};
  f.parts[bp::kRepair] = PartSpec{.flags = 0x80000, .amount = 120, .params = params(10, 0, 0)};
  f.parts[bp::kJammer] = PartSpec{.flags = 0x801, .amount = 15, .params = params(6, 2, 0), .extra = 2};
  f.parts[bp::kArmour] = PartSpec{.flags = 0x20804000, .word = 4, .amount = 50};
  f.parts[bp::kRocket] = PartSpec{.flags = 0x80000001, .word = 95, .amount = 250u << 16, .params = params(0, 2, 0)};
  f.parts[bp::kBurst] = PartSpec{.flags = 0x1, .word = 70, .amount = 60u << 16, .params = params(8, 1, 3)};
  f.parts[bp::kBarrage] = PartSpec{.flags = 0x1, .word = 60, .amount = 40u << 16, .params = params(12, 5, 4)};
  f.parts[bp::kScreen] = PartSpec{.flags = 0x2, .amount = 30, .params = params(6, 0, 2)};
  f.parts[bp::kShelter] = PartSpec{.flags = 0x2, .amount = 20, .params = params(9, 3, 4)};
  f.voraks[bp::kStriker] = VorakSpec{.flags = 0x0001,
                                     .parts = {bp::kLance, bp::kSweep, bp::kLongGun, bp::kArmour, kDefault, kDefault},
                                     .base_hp = 500,
                                     .base_ep = 60,
                                     .stat_a = 30,
                                     .stat_b = 20};
  f.voraks[bp::kMedic] = VorakSpec{.flags = 0x0001,
                                   .size = 2,
                                   .parts = {bp::kRepair, bp::kSweep, bp::kRocket, bp::kArmour, kDefault, kDefault},
                                   .base_hp = 450,
                                   .base_ep = 80,
                                   .stat_a = 22,
                                   .stat_b = 25};
  BattleRecordSpec second{.number = 1, .slots = {255, 255, 255, 255, 0, 255}};
  second.enemies[0] = enemy_record(21, 110);
  for (std::size_t i = 1; i < 6; ++i) second.enemies[i] = enemy_record(255, static_cast<std::uint8_t>(110 + i));
  BattleRecordSpec last{.number = 41, .slots = {3, 255, 255, 255, 255, 2}};
  for (std::size_t i = 0; i < 6; ++i) {
    last.enemies[i] =
        enemy_record(static_cast<std::uint8_t>(i < 4 ? 20 + i % 2 : 255), static_cast<std::uint8_t>(120 + i));
  }
  f.battles = {first, second, last};

  // T2: the leading pairs of random encounters; (1, 3) holds no unit, (2, 31) is a group's last.
  f.t2 = {
      {0, 0, enemy_record(21, 200)},
      {0, 5, enemy_record(57, 201)},
      {1, 3, enemy_record(255, 202)},
      {2, 31, enemy_record(20, 203)},
  };

  for (std::size_t i = 0; i < f.reward_codes.size(); ++i) {
    f.reward_codes[i] = static_cast<std::uint8_t>(i < 20 ? i % 6 : 4 - i % 5);
  }

  // Side 0 stands on the right, side 1 on the left, each in two rows of three.
  for (std::size_t s = 0; s < 6; ++s) {
    const auto row = static_cast<std::int16_t>(s / 3);
    const auto column = static_cast<std::int16_t>(s % 3);
    f.slots[s] = {static_cast<std::int16_t>(184 + 24 * row - 8 * column), static_cast<std::int16_t>(56 + 28 * column)};
    f.slots[6 + s] = {static_cast<std::int16_t>(56 - 24 * row + 8 * column),
                      static_cast<std::int16_t>(56 + 28 * column)};
  }
  f.slots[11] = {-8, -4};  // a slot off the screen's top left corner

  // The title demo's two groups of four scenes.
  for (std::size_t g = 0; g < 2; ++g) {
    for (std::size_t e = 0; e < 4; ++e) {
      const auto n = static_cast<std::uint8_t>(4 * g + e);
      SetupSpec& s = f.side_setups[g][e];
      s.halves[0] = side(1, static_cast<std::uint8_t>(10 + n), {static_cast<std::int16_t>(n), -1, 3},
                         static_cast<std::uint8_t>(n % 3), static_cast<std::uint8_t>(e % 2 == 0 ? 20 : 21));
      s.halves[1] = e == 3 ? side(0, 255, {-1, -1, -1}, 255, 0) : side(0, 255, {2, 1, -1}, 255, 57);
      s.target_byte = e == 3 ? 1 : 0;
      s.halves[0].terrain = static_cast<std::uint8_t>(n % 4);
      s.halves[0].message = n;
      s.halves[1].terrain = 2;
    }
  }

  // Records 0 and 1 of the second table are text cut-scene labels: picture A 2 (+17 is 3), picture
  // B 0 and portrait 0 (+20, +21), messages 172 and 173 (+22); 2 and 3 are effects cut-scenes, 3
  // with the second side striking and no target.
  SetupSpec label0;
  label0.halves[0] = side(0xEEEE, 255, {-1, -1, -1}, 255, 3);
  label0.halves[1] = side(0x0000, 255, {-1, -1, -1}, 255, 0);
  label0.halves[1].text = 0;
  SetupSpec label1;
  label1.halves[0] = side(0xEEEE, 255, {-1, -1, -1}, 255, 3);
  label1.halves[1] = side(0x0000, 255, {-1, -1, -1}, 255, 0);
  label1.halves[1].text = 1;
  SetupSpec effects2;
  effects2.halves[0] = side(1, 40, {1, 2, -1}, 0, 20);
  effects2.halves[1] = side(0, 41, {-1, -1, -1}, 255, 21);
  effects2.target_byte = 0;
  SetupSpec effects3;
  effects3.halves[0] = side(1, 255, {-1, 149, -1}, 255, 92);
  effects3.halves[1] = side(1, 42, {3, -2, 0x7FFF}, 1, 15);
  effects3.target_byte = 7;
  f.setups = {label0, label1, effects2, effects3};

  // Lists: a short one, an empty one, seven bytes without an end mark, a refused pointer, a zero
  // pointer, one past the image's end, and six bytes followed by their end mark.
  for (std::size_t r = 0; r < 6; ++r) {
    for (std::size_t c = 0; c < 4; ++c) {
      f.slot_lists[r][c].bytes = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(c), 255};
    }
  }
  f.slot_lists[0][0].bytes = {3, 1, 4, 255};
  f.slot_lists[0][1].bytes = {255, 9};
  f.slot_lists[0][2].bytes = {1, 2, 3, 4, 5, 6, 7};
  f.slot_lists[0][3].raw_pointer = 0x07000010;
  f.slot_lists[1][0].raw_pointer = 0;
  f.slot_lists[1][1].raw_pointer = 0x09FFFFF0;
  f.slot_lists[5][3].bytes = {0, 1, 2, 3, 4, 5, 255};

  // Every third command needs a target; the stage words tell the commands apart.
  for (std::size_t n = 0; n < kCommandDefCount; ++n) {
    f.command_defs[n] = CommandDefSpec{.head = static_cast<std::uint32_t>(n | (n % 3 == 0 ? 0x100u : 0u)),
                                       .first_stage = static_cast<std::uint32_t>(0x1000u + n),
                                       .second_stage = static_cast<std::uint32_t>(0x20000u * (n + 1))};
  }
  return f;
}

void add_battle_fixture(RomBuilder& builder) {
  const BattleFixture f = battle_fixture();
  const auto sheets = record_vorak_sheets();
  for (auto [kind, spec] : f.voraks) {
    spec.sprite = record_sheet_entry(builder, sheets, kind, spec.sprite);
    builder.place(party_offsets::kVorakRecords + 76u * kind, vorak_record_bytes(spec));
  }
  for (const auto& [id, spec] : f.parts) builder.place(party_offsets::kPartRecords + 24u * id, part_record_bytes(spec));
  for (const BattleRecordSpec& battle : f.battles) {
    builder.place(battle_offsets::kBattleRecords + 36u * battle.number, battle_record_bytes(battle));
    std::vector<std::uint8_t> enemies;
    for (const auto& enemy : battle.enemies) enemies.insert(enemies.end(), enemy.begin(), enemy.end());
    builder.place(battle_offsets::kEnemyTableT3 + 168u * battle.number, enemies);
  }
  for (const GroupedEnemy& enemy : f.t2) {
    builder.place(battle_offsets::kEnemyTableT2 + 896u * enemy.group + 28u * enemy.index, enemy.bytes);
  }
  builder.place(battle_offsets::kRewardCodes, f.reward_codes);

  std::vector<std::uint8_t> slots(16 * f.slots.size(), kUnread);
  for (std::size_t s = 0; s < f.slots.size(); ++s) {
    put_u16(&slots[16 * s + 10], static_cast<std::uint16_t>(f.slots[s].x));
    put_u16(&slots[16 * s + 14], static_cast<std::uint16_t>(f.slots[s].y));
  }
  builder.place(battle_offsets::kSlotRecords, slots);

  std::vector<std::uint8_t> side_setups;
  for (const auto& group : f.side_setups) {
    for (const SetupSpec& setup : group) {
      const auto bytes = setup_bytes(setup);
      side_setups.insert(side_setups.end(), bytes.begin(), bytes.end());
    }
  }
  builder.place(battle_offsets::kSideSetups, side_setups);
  std::vector<std::uint8_t> setups;
  for (const SetupSpec& setup : f.setups) {
    const auto bytes = setup_bytes(setup);
    setups.insert(setups.end(), bytes.begin(), bytes.end());
  }
  builder.place(battle_offsets::kSetups, setups);

  std::vector<std::uint8_t> commands(12 * f.command_defs.size());
  for (std::size_t n = 0; n < f.command_defs.size(); ++n) {
    put_u32(&commands[12 * n], f.command_defs[n].head);
    put_u32(&commands[12 * n + 4], f.command_defs[n].first_stage);
    put_u32(&commands[12 * n + 8], f.command_defs[n].second_stage);
  }
  builder.place(battle_offsets::kCommandDefs, commands);

  std::vector<std::uint8_t> pointers(16 * f.slot_lists.size());
  for (std::size_t r = 0; r < f.slot_lists.size(); ++r) {
    for (std::size_t c = 0; c < 4; ++c) {
      const SlotListSpec& list = f.slot_lists[r][c];
      const std::uint32_t pointer =
          list.raw_pointer ? *list.raw_pointer : static_cast<std::uint32_t>(kRomBase + builder.add(list.bytes, 1));
      put_u32(&pointers[16 * r + 4 * c], pointer);
    }
  }
  builder.place(battle_offsets::kSlotLists, pointers);
}

}  // namespace romkit
