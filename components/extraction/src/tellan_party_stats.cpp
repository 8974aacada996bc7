/*
 * Derives unit statistics from ROM kind records, fitted parts, grade and the pilot's member
 * bonuses, and builds loadout views. percent32 and percent16 compute v × p / 100 in wrapping
 * 32-bit arithmetic, with 16.16 fixed-point rounding for small values. recalculate_unit_stats
 * combines these with part raises and caps, and it writes its results only after every read has
 * succeeded. The loadout readers start each slot from the kind's default entry and attach fitted
 * parts, raised by the pilot's bonuses when a pilot is given.
 */
#include "extraction/tellan_party_stats.hpp"

#include <vector>

#include "party_access.hpp"

namespace extraction {
namespace {

using namespace detail;

// Bits of a part record's flags.
constexpr std::uint32_t kPilotBonus = 1u << 0;
constexpr std::uint32_t kRaisesStats = 1u << 29;
// Each of the once and twice bits adds the part's low 16 bits on its own, so a part with both bits
// adds the amount two times.
constexpr std::uint32_t kStatBOnce = 1u << 15;
constexpr std::uint32_t kStatBTwice = 1u << 14;
constexpr std::uint32_t kStatAOnce = 1u << 16;
constexpr std::uint32_t kStatATwice = 1u << 17;
constexpr std::uint32_t kMaxHpBit = 1u << 23;
constexpr std::uint32_t kMaxEpBit = 1u << 24;

// Conversions and arithmetic go through uint32_t, so overflow wraps modulo 2^32 instead of being
// undefined for signed values.
std::int32_t wrap32(std::uint32_t v) { return static_cast<std::int32_t>(v); }
std::int32_t add32(std::int32_t a, std::int32_t b) {
  return wrap32(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t mul32(std::int32_t a, std::int32_t b) {
  return wrap32(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
// Adds a signed delta to a 16-bit value and keeps only the low 16 bits; for example, 10 with −20
// gives 65526.
std::uint16_t add16(std::uint16_t v, std::int32_t d) {
  return static_cast<std::uint16_t>(v + static_cast<std::uint32_t>(d));
}

// t × p as 16.16 fixed point, rounded by bit 15 of the product.
std::int32_t fixed_percent(std::int32_t t, std::int32_t p) {
  const std::int32_t m = mul32(t, p);
  const std::int32_t whole = m >> 16;  // arithmetic
  // Bit 15 is the half bit of the fraction, so .5 and above round up. For example, t = 98304 (150
  // shifted up 16, divided by 100) and p = 33 give 3244032, whose whole part is 49 with bit 15
  // set, so the result is 50.
  return whole + static_cast<std::int32_t>((static_cast<std::uint32_t>(m) >> 15) & 1u);
}

// Each bonus is a little-endian 16-bit field, sign-extended to 32 bits.
MemberBonuses bonuses_of(const MemberRecord& r) {
  const auto i16 = [&r](std::size_t at) {
    return static_cast<std::int32_t>(static_cast<std::int16_t>(r[at] | r[at + 1] << 8));
  };
  namespace m = st::member;
  return MemberBonuses{.hp_bonus = i16(m::kHpBonus),
                       .stat_a_bonus = i16(m::kStatABonus),
                       .stat_b_bonus = i16(m::kStatBBonus),
                       .amount_bonus = i16(m::kAmountBonus),
                       .word_bonus = i16(m::kWordBonus)};
}

// The record value raised by the whole grade, as a signed number.
std::optional<std::int32_t> raised_value(formats::RomImage rom, StateBytes state, std::uint8_t unit) {
  const auto kind = unit_u16(state, unit, st::unit::kKind);
  if (!kind || !base::ByteReader(state).contains(st::unit_at(unit), st::kUnitRecordSize)) return std::nullopt;
  const auto record = vorak_record(rom, *kind);
  if (!record) return std::nullopt;
  const std::int32_t v = *record->i32(vorak::kValue);
  // The whole grade is used here, whereas recalculate_unit_stats uses half of it, so a grade of
  // 100 doubles the value.
  return add32(v, percent32(v, *unit_u8(state, unit, st::unit::kGrade)));
}

// kind keeps only the low two bits of the slot flags, and default_has_part is false when the
// default part is kNoPart.
LoadoutSlot default_slot(const base::ByteReader& record, std::size_t i) {
  const std::uint16_t flags = *record.u16(vorak::kSlots + 4 * i);
  return LoadoutSlot{.slot_flags = flags,
                     .default_has_part = *record.u16(vorak::kSlots + 4 * i + 2) != st::unit::kNoPart,
                     .kind = static_cast<std::uint8_t>(flags & 3u)};
}

}  // namespace

// Values below 65536 use 16.16 fixed point: v is shifted up 16, divided by 100, then scaled and
// rounded by fixed_percent. For example, 200 and 25 give 13107200 / 100 = 131072, times 25 =
// 3276800, shifted down 16 = 50. Larger values, and negatives seen as unsigned, divide by 100
// first and truncate toward zero.
std::int32_t percent32(std::int32_t v, std::int32_t p) {
  const auto u = static_cast<std::uint32_t>(v);
  if (u < 65536) return fixed_percent(wrap32(u << 16) / 100, p);
  return mul32(v / 100, p);
}

std::int32_t percent16(std::uint16_t v, std::int32_t p) {
  // Negative 16-bit values take the magnitude, divide and scale it, then negate the result, so
  // they truncate toward zero instead of rounding; −50 and 10 give 0.
  if (static_cast<std::int16_t>(v) < 0) {
    const std::uint32_t magnitude = static_cast<std::uint16_t>(0u - v);
    return wrap32(0u - static_cast<std::uint32_t>(mul32(static_cast<std::int32_t>(magnitude / 100), p)));
  }
  return fixed_percent(static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << 16) / 100, p);
}

// Recomputes the unit's maximum HP, maximum EP and two stats. Base values are raised by half the
// grade in percent, then by fitted parts, then by the pilot's member bonuses when pilot is not
// kNoPilot. Nothing is written until every part and bonus has been read, so a false return leaves
// the state unchanged.
bool recalculate_unit_stats(formats::RomImage rom, MutableStateBytes state, std::uint8_t pilot, std::uint8_t unit) {
  if (!is_whole(state) || !is_unit(unit)) return false;
  const auto record = vorak_record(rom, *unit_u16(state, unit, st::unit::kKind));
  if (!record) return false;

  // For example, grade 100 gives g = 50, so a base HP of 1000 becomes 1500 before parts.
  const std::int32_t g = *unit_u8(state, unit, st::unit::kGrade) / 2;
  const std::int32_t base_hp = *record->i32(vorak::kBaseHp);
  const std::int32_t base_ep = *record->i32(vorak::kBaseEp);
  const std::uint16_t base_a = *record->u16(vorak::kBaseStatA);
  const std::uint16_t base_b = *record->u16(vorak::kBaseStatB);
  std::int32_t hp = add32(base_hp, percent32(base_hp, g));
  std::int32_t ep = add32(base_ep, percent32(base_ep, g));
  std::uint16_t a = add16(base_a, percent16(base_a, g));
  std::uint16_t b = add16(base_b, percent16(base_b, g));

  for (std::size_t i = 0; i < st::unit::kSlotCount; ++i) {
    const std::uint16_t id = *unit_slot_part(state, unit, i);
    if (id == st::unit::kNoPart) continue;
    const auto part = read_part(rom, id);
    if (!part) return false;
    if ((part->flags & kRaisesStats) == 0) continue;
    // Stat raises use the low 16 bits of the part's amount; HP and EP raises use all 32 bits.
    const auto low = static_cast<std::uint16_t>(part->amount);
    const auto whole = wrap32(part->amount);
    if ((part->flags & kStatBOnce) != 0) b = static_cast<std::uint16_t>(b + low);
    if ((part->flags & kStatBTwice) != 0) b = static_cast<std::uint16_t>(b + low);
    if ((part->flags & kStatAOnce) != 0) a = static_cast<std::uint16_t>(a + low);
    if ((part->flags & kStatATwice) != 0) a = static_cast<std::uint16_t>(a + low);
    if ((part->flags & kMaxHpBit) != 0) hp = add32(hp, whole);
    if ((part->flags & kMaxEpBit) != 0) ep = add32(ep, whole);
  }

  if (pilot != kNoPilot) {
    const auto bonuses = read_member_bonuses(rom, state, pilot);
    if (!bonuses) return false;
    // Pilot bonuses apply to HP and the two stats but not to EP, and they apply to totals that
    // already include part raises.
    hp = add32(hp, percent32(hp, bonuses->hp_bonus));
    a = add16(a, percent16(a, bonuses->stat_a_bonus));
    b = add16(b, percent16(b, bonuses->stat_b_bonus));
  }

  // Each value is capped at its limit, and the two stats are compared as signed 16-bit numbers.
  set_unit_i32(state, unit, st::unit::kMaxHp, hp < kMaxHpCap ? hp : kMaxHpCap);
  set_unit_i32(state, unit, st::unit::kMaxEp, ep < kMaxEpCap ? ep : kMaxEpCap);
  set_unit_u16(state, unit, st::unit::kStatA,
               static_cast<std::int16_t>(a) < kStatACap ? a : static_cast<std::uint16_t>(kStatACap));
  set_unit_u16(state, unit, st::unit::kStatB,
               static_cast<std::int16_t>(b) < kStatBCap ? b : static_cast<std::uint16_t>(kStatBCap));
  return true;
}

std::optional<std::uint32_t> unit_value(formats::RomImage rom, StateBytes state, std::uint8_t unit) {
  const auto r = raised_value(rom, state, unit);
  // A negative raised value gives no result rather than a wrapped unsigned number.
  if (!r || *r < 0) return std::nullopt;
  return static_cast<std::uint32_t>(*r);
}

std::optional<std::uint32_t> unit_repair_cost(formats::RomImage rom, StateBytes state, std::uint8_t unit) {
  const auto r = raised_value(rom, state, unit);
  // The repair cost is a tenth of the raised value, truncated. For example, a value of 5000 at
  // grade 100 raises to 10000 and costs 1000.
  if (!r || *r / 10 < 0) return std::nullopt;
  return static_cast<std::uint32_t>(*r / 10);
}

// Only parts with the pilot-bonus bit change: their amount and word are raised by the pilot's
// amount and word bonuses in percent. Other parts are returned as read, even when the pilot's
// record is unreadable.
std::optional<PartInfo> read_part_with_bonus(formats::RomImage rom, StateBytes state, std::uint8_t pilot,
                                             std::uint16_t part) {
  auto info = read_part(rom, part);
  if (!info || (info->flags & kPilotBonus) == 0) return info;
  const auto bonuses = read_member_bonuses(rom, state, pilot);
  if (!bonuses) return std::nullopt;
  info->amount =
      static_cast<std::uint32_t>(add32(wrap32(info->amount), percent32(wrap32(info->amount), bonuses->amount_bonus)));
  info->word = add16(info->word, percent16(info->word, bonuses->word_bonus));
  return info;
}

std::optional<UnitLoadout> build_unit_loadout(formats::RomImage rom, StateBytes state, std::uint8_t unit,
                                              bool has_pilot, std::uint8_t pilot) {
  // Each slot starts from the kind's default entry, and a slot with a fitted part gets that part,
  // with pilot bonuses when has_pilot is set. One unreadable part fails the whole loadout.
  if (!is_unit(unit) || !base::ByteReader(state).contains(st::unit_at(unit), st::kUnitRecordSize)) {
    return std::nullopt;
  }
  const auto record = vorak_record(rom, *unit_u16(state, unit, st::unit::kKind));
  if (!record) return std::nullopt;
  UnitLoadout loadout;
  for (std::size_t i = 0; i < st::unit::kSlotCount; ++i) {
    LoadoutSlot& slot = loadout.slots[i] = default_slot(*record, i);
    const std::uint16_t id = *unit_slot_part(state, unit, i);
    if (id == st::unit::kNoPart) continue;
    slot.part = has_pilot ? read_part_with_bonus(rom, state, pilot, id) : read_part(rom, id);
    if (!slot.part) return std::nullopt;
  }
  return loadout;
}

std::optional<UnitLoadout> read_unit_loadout_with(formats::RomImage rom, StateBytes state, std::uint8_t unit,
                                                  std::uint8_t pilot) {
  return build_unit_loadout(rom, state, unit, true, pilot);
}

std::optional<UnitLoadout> read_unit_loadout(formats::RomImage rom, StateBytes state, std::uint8_t unit) {
  // The pilot is the lowest-numbered party member holding the unit; a unit held by nobody shows
  // its parts without bonuses.
  const auto pilot = character_of_unit(state, unit);
  return build_unit_loadout(rom, state, unit, pilot.has_value(), pilot.value_or(kNoPilot));
}

std::optional<UnitLoadout> read_character_loadout(formats::RomImage rom, StateBytes state, std::uint8_t character) {
  const auto unit = character_unit(state, character);
  // A character whose unit byte is kNone has no loadout.
  if (!unit || *unit == kNone) return std::nullopt;
  return build_unit_loadout(rom, state, *unit, true, character);
}

// Lists a kind's default parts as a fresh unit gets them, without grade or pilot bonuses.
std::optional<UnitLoadout> read_vorak_default_loadout(formats::RomImage rom, std::uint16_t kind) {
  const auto record = vorak_record(rom, kind);
  if (!record) return std::nullopt;
  UnitLoadout loadout;
  for (std::size_t i = 0; i < st::unit::kSlotCount; ++i) {
    LoadoutSlot& slot = loadout.slots[i] = default_slot(*record, i);
    if (!slot.default_has_part) continue;
    slot.part = read_part(rom, *record->u16(vorak::kSlots + 4 * i + 2));
    if (!slot.part) return std::nullopt;
  }
  return loadout;
}

std::optional<MemberBonuses> read_member_bonuses(formats::RomImage rom, StateBytes state, std::uint8_t character) {
  const auto record = read_member_record(rom, state, character);
  if (!record) return std::nullopt;
  return bonuses_of(*record);
}

std::optional<MemberBonusRow> read_member_bonus_row(formats::RomImage rom, StateBytes state, std::uint8_t character) {
  const auto b = read_member_bonuses(rom, state, character);
  if (!b) return std::nullopt;
  // The row lists the bonuses in the order HP, amount, stat B, stat A, word, which differs from
  // the order in MemberBonuses.
  return MemberBonusRow{b->hp_bonus, b->amount_bonus, b->stat_b_bonus, b->stat_a_bonus, b->word_bonus};
}

// Works on a copy of the state, so the stored stats, which may include a pilot's bonuses, stay as
// they are. The result shows the unit as if no one piloted it.
std::optional<UnitStats> unit_stats_without_pilot(formats::RomImage rom, StateBytes state, std::uint8_t unit) {
  if (!is_whole(state) || !unit_in_use(state, unit)) return std::nullopt;
  std::vector<std::uint8_t> copy(state.begin(), state.end());
  if (!recalculate_unit_stats(rom, copy, kNoPilot, unit)) return std::nullopt;
  return UnitStats{.max_hp = *unit_i32(copy, unit, st::unit::kMaxHp),
                   .max_ep = *unit_i32(copy, unit, st::unit::kMaxEp),
                   .stat_a = *unit_u16(copy, unit, st::unit::kStatA),
                   .stat_b = *unit_u16(copy, unit, st::unit::kStatB),
                   .size = *unit_u8(copy, unit, st::unit::kSize)};
}

}  // namespace extraction
