/*
 * Helpers that battle commands use to pick target slots, list owned items and turn results into
 * what is shown. Candidate slots come from the listing helpers and are narrowed by a predicate
 * that slot_filter builds from command flags. Results are filtered by outcome flags before they
 * become hit animations or damage numbers, and number_parts spells values as glyph message parts.
 * Sprite sheets are read once per kind and kept in a cache the caller owns.
 */
#include "game-core/battle/commands.hpp"

#include <algorithm>

#include "base/bytes.hpp"
#include "formats/state_offsets.hpp"

namespace game {
namespace {

constexpr std::size_t kNoItem = 6;
constexpr std::uint16_t kDigitZero = 0x5E;
constexpr std::uint16_t kPlus = 0x68;
constexpr std::uint16_t kMinus = 0x69;
constexpr std::uint16_t kBlank = 0x6A;
constexpr std::uint32_t kNumberCap = 9999999;
constexpr std::uint32_t kDamageNumberCap = 9999;

bool living(const Place& p) { return p.has_value() && !p->out(); }

MessagePart glyph(std::uint16_t code) { return MessagePart{1, 0, code}; }

}  // namespace

// Returns the first slot whose unit has pilot 0, whether that unit is out or not.
std::optional<std::size_t> hero_slot(const Side& side) {
  for (std::size_t s = 0; s < side.size(); ++s) {
    if (side[s] && side[s]->pilot == 0) return s;
  }
  return std::nullopt;
}

// Collects the slots from first up to end, stopping at kSideSlots, that hold a unit not out, in
// ascending order.
SlotList living_slots(const Sides& units, std::size_t side, std::size_t first, std::size_t end) {
  SlotList out;
  for (std::size_t s = first; s < end && s < kSideSlots; ++s) {
    if (living(units[side][s])) out.push_back(s);
  }
  return out;
}

// Only the first matching bit counts, in the order tested, so flags 0x50 get the 0x10 rule that
// accepts every slot. The hero and cursor rules copy their slot when built. The unit-flag and size
// rules read battle's units when called, so those predicates must not outlive battle. With no rule
// bit, only the cursor slot passes.
SlotPredicate slot_filter(std::uint16_t flags, const Battle& battle, std::size_t side) {
  const Side& places = battle.units[side];
  const auto with_unit = [&places](std::size_t s, auto test) {
    return s < kSideSlots && places[s] && test(*places[s]);
  };
  if ((flags & 0x10) != 0) return [](std::size_t) { return true; };
  if ((flags & 0x20) != 0) {
    const auto hero = hero_slot(places);
    const bool standing = hero && !places[*hero]->out();
    return [hero, standing](std::size_t s) { return standing && s == *hero; };
  }
  if ((flags & 0x40) != 0) return [](std::size_t s) { return s < 3; };
  if ((flags & 0x80) != 0) return [](std::size_t s) { return s > 2; };
  if ((flags & 0x200) != 0)
    return [with_unit](std::size_t s) { return with_unit(s, [](const UnitSlot& u) { return (u.flags & 0x2) != 0; }); };
  if ((flags & 0x100) != 0)
    return [with_unit](std::size_t s) { return with_unit(s, [](const UnitSlot& u) { return (u.flags & 0x4) != 0; }); };
  if ((flags & 0x400) != 0)
    return [with_unit](std::size_t s) { return with_unit(s, [](const UnitSlot& u) { return u.size != 2; }); };
  if ((flags & 0x800) != 0)
    return [with_unit](std::size_t s) { return with_unit(s, [](const UnitSlot& u) { return u.size != 0; }); };
  const std::uint64_t cursor = battle.cursor.slot;
  if ((flags & 0x1000) != 0) {
    // Side 0 accepts every slot but the cursor's; any other side accepts every slot.
    if (side != 0) return [](std::size_t) { return true; };
    return [cursor](std::size_t s) { return s != cursor; };
  }
  if ((flags & 0x2000) != 0) {
    const auto hero = hero_slot(places);
    return [hero](std::size_t s) { return !hero || s != *hero; };
  }
  return [cursor](std::size_t s) { return s == cursor; };
}

SlotList filter_slots(std::span<const std::size_t> slots, const SlotPredicate& keep) {
  SlotList out;
  std::copy_if(slots.begin(), slots.end(), std::back_inserter(out), keep);
  return out;
}

// Each slot becomes a landed heal entry on the given side; all other fields keep their defaults.
std::vector<ResultEntry> pending_results(std::span<const std::size_t> slots, std::size_t side) {
  std::vector<ResultEntry> out;
  for (const std::size_t s : slots)
    out.push_back(ResultEntry{.target = UnitRef{side, s}, .flags = kResultLanded, .kind = kResultHealed});
  return out;
}

// With flag 0x2000, takes reserves whose pilot is not 0 and whose side-0 slot holds no living
// unit. Without it, takes only reserves with pilot 0.
SlotList callable_reserve_slots(const Battle& battle, std::uint16_t flags, std::size_t first, std::size_t end) {
  SlotList out;
  const bool others = (flags & 0x2000) != 0;
  for (std::size_t s = first; s < end && s < kSideSlots; ++s) {
    const Place& reserve = battle.reserve_units[s];
    if (!reserve) continue;
    const bool taken = others ? reserve->pilot != 0 && !living(battle.units[0][s]) : reserve->pilot == 0;
    if (taken) out.push_back(s);
  }
  return out;
}

// Units that are out still count; only presence and kind are checked.
SlotList slots_of_kind(const Sides& units, std::size_t side, std::size_t first, std::size_t end, std::uint16_t kind) {
  SlotList out;
  for (std::size_t s = first; s < end && s < kSideSlots; ++s) {
    if (units[side][s] && units[side][s]->kind == kind) out.push_back(s);
  }
  return out;
}

std::vector<std::uint8_t> owned_battle_items(std::span<const std::uint8_t> state_image, std::uint8_t first,
                                             std::uint8_t last) {
  std::vector<std::uint8_t> out;
  const base::ByteReader image(state_image);
  // The unsigned counter keeps the inclusive loop finite when last is 255. Bytes past the end of
  // the image read as a count of 0.
  for (unsigned i = first; i <= last; ++i) {
    if (i == kNoItem) continue;
    if (image.u8(formats::state::kItemCounts + i).value_or(0) != 0) out.push_back(static_cast<std::uint8_t>(i));
  }
  return out;
}

std::vector<ResultEntry> results_with_outcome(std::span<const ResultEntry> results, std::uint8_t selector) {
  // Selectors 1, 2 and 3 keep suspended, follow-up and destroyed results respectively; any other
  // selector keeps landed results.
  const std::uint16_t mask = selector == 1   ? kResultSuspended
                             : selector == 2 ? kResultFollowUp
                             : selector == 3 ? kResultDestroyed
                                             : kResultLanded;
  std::vector<ResultEntry> out;
  std::copy_if(results.begin(), results.end(), std::back_inserter(out),
               [mask](const ResultEntry& r) { return (r.flags & mask) != 0; });
  return out;
}

std::vector<ResultEntry> hit_results(std::span<const ResultEntry> results) { return results_with_outcome(results, 0); }

std::vector<HitEffect> animations_for_hits(std::span<const ResultEntry> results, std::uint32_t kind,
                                           std::uint32_t duration) {
  return animations_for_results(hit_results(results), kind, duration, false);
}

std::vector<HitEffect> animations_for_results(std::span<const ResultEntry> results, std::uint32_t kind,
                                              std::uint32_t duration, bool variant) {
  std::vector<HitEffect> out;
  out.reserve(results.size());
  for (const ResultEntry& r : results) {
    // A duration of 0 still yields one step.
    out.push_back(HitEffect{.target = r.target, .kind = kind, .step_left = std::max<std::uint32_t>(duration, 1),
                            .variant = variant});
  }
  return out;
}

std::vector<DamageNumber> collect_damage_numbers(std::span<const ResultEntry> results) {
  std::vector<DamageNumber> out;
  for (const ResultEntry& r : results) {
    if ((r.flags & kResultLanded) == 0) continue;
    // Damage amounts hold their whole part in the upper 16 bits, so 0x00030000 shows as 3.
    // Negative values show as 0.
    const std::int32_t whole = r.kind == kResultDamage ? r.amount >> 16 : r.amount;
    const auto value = static_cast<std::uint16_t>(std::clamp<std::int32_t>(whole, 0, kDamageNumberCap));
    out.push_back(DamageNumber{.target = r.target, .value = value});
  }
  return out;
}

// Width and magnitude are capped at 7 digits and 9999999, and only the last width digits are
// emitted. Style 0x4 adds a plus to non-negative numbers. Leading zeros are dropped with 0x1,
// drawn as zero with 0x2, and blank otherwise, but the last digit always shows. For example, 42 at
// width 4, style 0, gives blank, blank, 4, 2.
std::vector<MessagePart> number_parts(std::int32_t number, std::uint8_t width, std::uint8_t style) {
  const std::size_t w = std::min<std::size_t>(width, 7);
  // The magnitude through unsigned arithmetic, so the most negative number has one too.
  std::uint32_t magnitude = number < 0 ? 0u - static_cast<std::uint32_t>(number) : static_cast<std::uint32_t>(number);
  magnitude = std::min(magnitude, kNumberCap);
  std::array<std::uint8_t, 7> digits{};
  for (std::size_t i = digits.size(); i-- > 0;) {
    digits[i] = static_cast<std::uint8_t>(magnitude % 10);
    magnitude /= 10;
  }
  std::vector<MessagePart> out;
  if (number < 0) {
    out.push_back(glyph(kMinus));
  } else if ((style & 0x4) != 0) {
    out.push_back(glyph(kPlus));
  }
  bool leading = true;
  for (std::size_t i = digits.size() - w; i < digits.size(); ++i) {
    if (digits[i] != 0) leading = false;
    if (!leading || i + 1 == digits.size()) {
      out.push_back(glyph(static_cast<std::uint16_t>(kDigitZero + digits[i])));
    } else if ((style & 0x1) != 0) {
      continue;
    } else {
      out.push_back(glyph((style & 0x2) != 0 ? kDigitZero : kBlank));
    }
  }
  return out;
}

// A hit returns the cached sheet; a miss reads the sheet and stores a copy. A failed read stores
// nothing, so the next call for that kind reads again.
std::optional<extraction::SpriteSheet> cached_vorak_sprite(VorakSpriteCache& cache, formats::RomImage rom,
                                                           std::uint16_t kind) {
  for (const auto& [cached, sheet] : cache) {
    if (cached == kind) return sheet;
  }
  auto read = extraction::read_vorak_sprite(rom, kind);
  if (!read) return std::nullopt;
  cache.emplace_back(kind, *read);
  return std::move(*read);
}

}  // namespace game
