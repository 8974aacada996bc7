#pragma once

// Small rules the turn code hands to list operations: which slots a command may reach, which
// results to show, how a number becomes message parts, and the sprite cache by Vorak kind.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "extraction/sprites.hpp"
#include "formats/rom.hpp"
#include "game-core/battle/attack.hpp"
#include "game-core/battle/battle.hpp"
#include "game-core/battle/cues.hpp"

namespace game {

using SlotList = std::vector<std::size_t>;
using SlotPredicate = std::function<bool(std::size_t)>;

// The first slot whose unit is there and piloted by the hero (character 0).
std::optional<std::size_t> hero_slot(const Side& side);
// Slots in [first, end) whose unit is there and not out.
SlotList living_slots(const Sides& units, std::size_t side, std::size_t first, std::size_t end);
// The first rule the command's target flags select, tested in the order 0x10, 0x20, 0x40, 0x80,
// 0x200, 0x100, 0x400, 0x800, 0x1000, 0x2000; without any, the slot under the command cursor.
SlotPredicate slot_filter(std::uint16_t target_flags, const Battle& battle, std::size_t side);
SlotList filter_slots(std::span<const std::size_t> slots, const SlotPredicate& keep);
// One landed heal-kind result of 0 per slot, waiting to be filled.
std::vector<ResultEntry> pending_results(std::span<const std::size_t> slots, std::size_t side);
// Slots of the starting units a command may call back in.
SlotList callable_reserve_slots(const Battle& battle, std::uint16_t target_flags, std::size_t first, std::size_t end);
// Slots in [first, end) whose unit is there and of that Vorak kind (the letters of a unit's name).
SlotList slots_of_kind(const Sides& units, std::size_t side, std::size_t first, std::size_t end, std::uint16_t kind);
// There is no list of the slots a per-slot record marks: the battle keeps no such record, since
// nothing in it would read one.
// Items first..last (inclusive) with a count in the image; item 6 is never listed.
std::vector<std::uint8_t> owned_battle_items(std::span<const std::uint8_t> state_image, std::uint8_t first,
                                             std::uint8_t last);
// Selector 1: outcome 0x8; 2: 0x4; 3: 0x8000; any other: 0x1.
std::vector<ResultEntry> results_with_outcome(std::span<const ResultEntry> results, std::uint8_t selector);
std::vector<ResultEntry> hit_results(std::span<const ResultEntry> results);
// The hit effects of an effect kind (kHitFlash for a flash) whose first step lasts `duration`
// frames: one per landed result (animations_for_hits), or one per result in the given variant.
std::vector<HitEffect> animations_for_hits(std::span<const ResultEntry> results, std::uint32_t kind,
                                           std::uint32_t duration);
std::vector<HitEffect> animations_for_results(std::span<const ResultEntry> results, std::uint32_t kind,
                                              std::uint32_t duration, bool variant);
// One number per landed result: a damage's whole part, another kind's plain amount, 0..9999.
std::vector<DamageNumber> collect_damage_numbers(std::span<const ResultEntry> results);
// Style flags: 0x1 drop leading zeros, 0x2 show them as 0, 0x4 a plus sign. Width 0..7 digits.
std::vector<MessagePart> number_parts(std::int32_t number, std::uint8_t width, std::uint8_t style);

using VorakSpriteCache = std::vector<std::pair<std::uint16_t, extraction::SpriteSheet>>;
// Read once per kind, then copied from the cache; nothing cached for a kind that cannot be read.
std::optional<extraction::SpriteSheet> cached_vorak_sprite(VorakSpriteCache& cache, formats::RomImage rom,
                                                           std::uint16_t kind);

}  // namespace game
