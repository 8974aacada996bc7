/*
 * Builds the battle UnitSlot for an enemy from its ROM record and kind data, or for a player unit
 * from the saved state, and manages each unit's status list. Both builders first copy the pilot's
 * bonuses with take_bonuses, then set stats and flags, and only then call fill_parts, because
 * fill_parts adds bonus-part energy defence and unit bits onto values already set. Enemy stats are
 * wrapping 32-bit sums of the kind's base values and bonus-part amounts, capped afterwards. Player
 * stats come from a recalculated copy of the state. A StatusEntry packs into one 64-bit word and
 * unpacks from it.
 */
#include "game-core/battle/units.hpp"

#include <algorithm>
#include <vector>

#include "base/bytes.hpp"
#include "extraction/tellan_party.hpp"
#include "extraction/tellan_party_stats.hpp"
#include "formats/state_offsets.hpp"

namespace game {
namespace {

namespace st = formats::state;

// Part flags the builders read.
constexpr std::uint32_t kBonusPart = 0x20000000;
constexpr std::uint32_t kDefenceOnce = 0x4000;
constexpr std::uint32_t kDefenceTwice = 0x8000;
constexpr std::uint32_t kSpeedOnce = 0x10000;
constexpr std::uint32_t kSpeedTwice = 0x20000;
constexpr std::uint32_t kHpBit = 0x800000;
constexpr std::uint32_t kEpBit = 0x1000000;
constexpr std::uint32_t kUnitBitsPart = 0x200000;
constexpr std::uint16_t kUnitBitsMask = 0x3E;

// Enemy record fields.
constexpr std::size_t kEnemyPilot = 1;
constexpr std::size_t kEnemyAiKind = 2;
constexpr std::size_t kEnemyPartIds = 6;  // + 4k
constexpr std::size_t kEnemyRewards = 16;

constexpr std::int32_t kHpCap = 9999;
constexpr std::int32_t kEpCap = 999;
constexpr std::int32_t kSpeedCap = 9999;
constexpr std::int32_t kDefenceCap = 999;

// Adds through unsigned arithmetic so an overflowing sum wraps modulo 2^32 instead of overflowing
// a signed value; e.g. 0x7FFFFFFF plus 1 gives INT32_MIN.
std::int32_t add32(std::int32_t a, std::uint32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + b);
}

// A read past the end of the record yields kNoPart, so with a short record the enemy builder falls
// back to the kind's default part.
std::uint16_t record_u16(const extraction::EnemyRecord& r, std::size_t at) {
  return base::ByteReader(r.bytes).u16(at).value_or(kNoPart);
}

// Rewards read as 0 when the record is too short.
std::uint32_t record_u32(const extraction::EnemyRecord& r, std::size_t at) {
  return base::ByteReader(r.bytes).u32(at).value_or(0);
}

// Splits params into three fields: the low 16 bits are the EP cost, bits 16..23 the reach and bits
// 24..31 the shape; e.g. params 0x0402000C gives cost 12, reach 2 and shape 4.
PartSlot part_slot(const extraction::PartInfo& p) {
  return PartSlot{.present = 1,
                  .flags = p.flags,
                  .power = static_cast<std::int32_t>(p.amount),
                  .part_id = p.id,
                  .accuracy = static_cast<std::int16_t>(p.word),
                  .ep_cost = static_cast<std::int16_t>(p.params & 0xFFFFu),
                  .reach = static_cast<std::uint8_t>(p.params >> 16),
                  .shape = static_cast<std::uint8_t>(p.params >> 24),
                  .duration = p.extra};
}

// Fills the part slots from the ids: a bonus part adds to energy defence and the unit flags instead
// of taking its slot; a missing record leaves its slot absent but keeps the id.
void fill_parts(formats::RomImage rom, const std::array<std::uint16_t, 6>& ids, UnitSlot& unit) {
  // Each slot is cleared first, so a bonus part or an empty id leaves both the slot and its id
  // empty rather than whatever the unit held before.
  for (std::size_t k = 0; k < ids.size(); ++k) {
    unit.parts[k] = PartSlot{};
    unit.part_ids[k] = kNoPart;
    if (ids[k] == kNoPart) continue;
    const auto part = extraction::read_part(rom, ids[k]);
    if (!part) {
      unit.part_ids[k] = ids[k];
      continue;
    }
    if ((part->flags & kBonusPart) != 0) {
      if ((part->flags & (kDefenceOnce | kDefenceTwice)) != 0) {
        // Only defence-flagged bonus parts raise energy defence here, by the part's word, on top
        // of the value the builder has already set.
        unit.energy_defence = static_cast<std::int16_t>(unit.energy_defence + part->word);
      }
      // Only bits 1..5 of the amount (mask 0x3E) can reach the unit flags, and they are ORed onto
      // the kind's or stored flags.
      if ((part->flags & kUnitBitsPart) != 0) unit.flags |= static_cast<std::uint16_t>(part->amount & kUnitBitsMask);
      continue;
    }
    unit.parts[k] = part_slot(*part);
    unit.part_ids[k] = ids[k];
  }
}

// A pilot with no bonus record gets a default MemberBonuses; stat_a feeds speed and stat_b feeds
// defence. A pilot with no alias keeps its own index as pilot_code.
void take_bonuses(formats::RomImage rom, std::span<const std::uint8_t> state, std::uint8_t pilot, UnitSlot& unit) {
  const auto bonuses = extraction::read_member_bonuses(rom, state, pilot).value_or(extraction::MemberBonuses{});
  unit.hp_bonus = static_cast<std::int16_t>(bonuses.hp_bonus);
  unit.speed_bonus = static_cast<std::int16_t>(bonuses.stat_a_bonus);
  unit.defence_bonus = static_cast<std::int16_t>(bonuses.stat_b_bonus);
  unit.power_bonus = static_cast<std::int16_t>(bonuses.amount_bonus);
  unit.accuracy_bonus = static_cast<std::int16_t>(bonuses.word_bonus);
  unit.pilot = pilot;
  unit.pilot_code = extraction::read_member_alias(rom, state, pilot).value_or(pilot);
}

}  // namespace

// Layout from the low bits up: effect in bits 0..15, amount in 16..31, source_part in 32..47, kind
// in 48..55 and turns in 56..63.
std::uint64_t StatusEntry::pack() const noexcept {
  return static_cast<std::uint64_t>(effect) | static_cast<std::uint64_t>(amount) << 16 |
         static_cast<std::uint64_t>(source_part) << 32 | static_cast<std::uint64_t>(kind) << 48 |
         static_cast<std::uint64_t>(turns) << 56;
}

// Reverses pack by shifting each field down and truncating it to its width.
StatusEntry StatusEntry::unpack(std::uint64_t packed) noexcept {
  return StatusEntry{.effect = static_cast<std::uint16_t>(packed),
                     .amount = static_cast<std::uint16_t>(packed >> 16),
                     .source_part = static_cast<std::uint16_t>(packed >> 32),
                     .kind = static_cast<std::uint8_t>(packed >> 48),
                     .turns = static_cast<std::uint8_t>(packed >> 56)};
}

// A status with turns 0 counts as spent, so its entry is reused before the list grows. The
// function returns false only when no entry is spent and the list already holds kStatusLimit
// entries.
bool add_status(UnitSlot& unit, const StatusEntry& status) {
  const auto spent =
      std::find_if(unit.statuses.begin(), unit.statuses.end(), [](const StatusEntry& s) { return s.turns == 0; });
  if (spent != unit.statuses.end()) {
    *spent = status;
    return true;
  }
  if (unit.statuses.size() >= kStatusLimit) return false;
  unit.statuses.push_back(status);
  return true;
}

Place build_enemy_unit(formats::RomImage rom, std::span<const std::uint8_t> state,
                       const extraction::BattleRequest& request, std::size_t slot) {
  // No record or a kNoEnemy kind gives no unit; so does a kind without battle data.
  const auto record = extraction::read_enemy_unit(request, rom, slot);
  if (!record || record->kind() == extraction::kNoEnemy) return std::nullopt;
  const auto data = extraction::read_vorak_battle_data(rom, record->kind());
  if (!data) return std::nullopt;

  UnitSlot unit;
  take_bonuses(rom, state, record->bytes[kEnemyPilot], unit);

  std::array<std::uint16_t, 6> ids{};
  for (std::size_t k = 0; k < ids.size(); ++k) {
    // Only the first three slots come from the record, as u16 ids at offsets 6, 10 and 14. The
    // last three slots, and any record slot holding kNoPart, take the kind's default part.
    const std::uint16_t chosen = k < 3 ? record_u16(*record, kEnemyPartIds + 4 * k) : kNoPart;
    ids[k] = chosen == kNoPart ? data->default_slots[k].part : chosen;
  }

  // 32-bit sums that wrap; the caps come after the bonus parts.
  std::int32_t hp = data->base_hp;
  std::int32_t ep = data->base_ep;
  std::int32_t speed = data->stat_a;
  std::int32_t defence = data->stat_b;
  // Bonus parts raise the base stats by their amount. Each of the two defence bits and each of the
  // two speed bits adds once, so a part with both defence bits and amount 30 lifts defence 100 to
  // 160.
  for (const std::uint16_t id : ids) {
    if (id == kNoPart) continue;
    const auto part = extraction::read_part(rom, id);
    if (!part || (part->flags & kBonusPart) == 0) continue;
    const std::uint32_t v = part->amount;
    for (const std::uint32_t bit : {kDefenceOnce, kDefenceTwice}) {
      if ((part->flags & bit) != 0) defence = add32(defence, v);
    }
    for (const std::uint32_t bit : {kSpeedOnce, kSpeedTwice}) {
      if ((part->flags & bit) != 0) speed = add32(speed, v);
    }
    if ((part->flags & kHpBit) != 0) hp = add32(hp, v);
    if ((part->flags & kEpBit) != 0) ep = add32(ep, v);
  }
  // The pilot's HP bonus goes through percent32 on the already summed HP and is added before the
  // 9999 cap. Speed and defence are capped at 9999 and 999 and then narrowed to 16 bits.
  hp = std::min(add32(hp, static_cast<std::uint32_t>(extraction::percent32(hp, unit.hp_bonus))), kHpCap);
  ep = std::min(ep, kEpCap);
  unit.speed = static_cast<std::int16_t>(std::min(speed, kSpeedCap));
  unit.defence = static_cast<std::int16_t>(std::min(defence, kDefenceCap));
  // Energy defence starts at half the capped defence (160 gives 80), and fill_parts may add to it.
  unit.energy_defence = static_cast<std::int16_t>(unit.defence / 2);
  unit.flags = data->flags;
  unit.size = data->size;
  unit.kind = record->kind();
  // In a scripted battle, byte 1 at 5 + 4 × slot of the request sets kUnitNoCriticals for that
  // unit.
  if (request.is_scripted() && request.bytes[5 + 4 * slot] == 1) unit.flags |= kUnitNoCriticals;

  // Runs after flags and energy defence are set, so the bonus-part additions land on top of them
  // and are not overwritten.
  fill_parts(rom, ids, unit);
  // A freshly built enemy starts at full HP and EP.
  unit.hp = unit.max_hp = hp;
  unit.ep = unit.max_ep = ep;
  unit.rewards = {record_u32(*record, kEnemyRewards), record_u32(*record, kEnemyRewards + 4)};
  unit.ai_kind = record->bytes[kEnemyAiKind];
  return unit;
}

Place build_player_unit(formats::RomImage rom, std::span<const std::uint8_t> state, std::uint8_t unit_index,
                        std::uint8_t pilot, bool without_first_parts) {
  // A unit missing from the state gives no result.
  const auto stored = extraction::read_unit(state, unit_index);
  if (!stored) return std::nullopt;
  // The recalculation writes into a copy because state is read-only. If reading the unit back from
  // the copy fails, the stored stats are used instead.
  std::vector<std::uint8_t> copy(state.begin(), state.end());
  extraction::recalculate_unit_stats(rom, copy, pilot, unit_index);
  const auto recalculated = extraction::read_unit(copy, unit_index).value_or(*stored);

  UnitSlot unit;
  take_bonuses(rom, state, pilot, unit);
  // Current HP, current EP and max HP come from the stored unit; max EP, speed and defence come
  // from the recalculated copy.
  unit.hp = stored->hp;
  unit.ep = stored->ep;
  unit.max_hp = stored->max_hp;
  unit.max_ep = recalculated.max_ep;
  unit.speed = static_cast<std::int16_t>(recalculated.stat_a);
  unit.defence = static_cast<std::int16_t>(recalculated.stat_b);
  unit.energy_defence = static_cast<std::int16_t>(unit.defence / 2);
  unit.flags = stored->flags;
  unit.kind = stored->kind;
  unit.size = stored->size;

  const base::ByteReader reader(state);
  // The six slots lie kSlotSize bytes apart in the unit's slot block, with the part id at
  // kSlotPart inside each; an unreadable id counts as no part.
  const std::size_t slots = st::unit_at(unit_index) + st::unit::kSlots;
  std::array<std::uint16_t, 6> ids{};
  for (std::size_t k = 0; k < ids.size(); ++k) {
    // without_first_parts leaves slots 0..2 empty, while slots 3..5 are still read.
    ids[k] = (without_first_parts && k < 3)
                 ? kNoPart
                 : reader.u16(slots + st::unit::kSlotSize * k + st::unit::kSlotPart).value_or(kNoPart);
  }
  fill_parts(rom, ids, unit);
  return unit;
}

}  // namespace game
