#pragma once

// What a computer-controlled unit does on its turn, and the order in which both sides act in a
// round. Both read the battle's units and draw from its generator; neither changes a unit.
//
// A plan is built from every usable way of using every usable part: each part whose EP cost the
// unit can pay gives one option per target pattern with at least one valid slot, each slot with an
// estimate made by the attack's own hit and damage rules. The unit's AI kind narrows the options;
// two draws pick one of the survivors.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/rng16.hpp"
#include "game-core/battle/battle.hpp"
#include "game-core/battle/numbers.hpp"
#include "game-core/battle/units.hpp"

namespace game {

struct TargetEstimate {
  std::uint8_t slot = 0;
  std::int32_t damage = 0;  // 16.16
  std::uint16_t hit_chance = 0;
  std::uint8_t kills = 0;  // 1: the damage's whole part reaches the target's HP
  friend bool operator==(const TargetEstimate&, const TargetEstimate&) = default;
};

// The valid slots of one target pattern, in the pattern's order; never empty.
using TargetOption = std::vector<TargetEstimate>;

struct PartOptions {
  std::vector<TargetOption> options;  // never empty
  std::uint8_t part = 0;
  std::uint8_t side = 0;  // the target side
  friend bool operator==(const PartOptions&, const PartOptions&) = default;
};

// Modes: 0 fastest first, 1 slowest first (both stable), 2 shuffled with n draws.
std::vector<UnitRef> order_round_turns(const Sides& units, std::uint8_t mode, base::Rng16& rng, std::uint16_t frame);

// The slot lists a part can aim at: its user alone (flag 0x4), else by its shape.
std::vector<std::vector<std::uint8_t>> target_patterns(const PartSlot& part, std::size_t acting_slot);

struct TargetContext {
  const Sides& units;
  std::size_t target_side = 0;
  const UnitSlot& acting;
  const UnitNumbers& numbers;
  std::size_t part = 0;
  std::size_t acting_slot = 0;
  std::uint8_t terrain = 0;
};
std::optional<TargetEstimate> evaluate_target(const TargetContext& context, std::size_t slot);

std::vector<PartOptions> collect_part_options(const Sides& units, std::size_t side, std::size_t slot,
                                              std::uint8_t terrain);

// The narrowing steps, over the acting unit's own side and its options.
class AiNarrowing {
 public:
  AiNarrowing(const Sides& units, std::size_t side, std::size_t slot, base::Rng16& rng, std::uint16_t frame)
      : units_(units), side_(side), slot_(slot), rng_(rng), frame_(frame) {}

  using List = std::vector<PartOptions>;
  List own_side_options(const List& in) const;
  List opponent_side_options(const List& in) const;
  List keep_killing_options(const List& in) const;
  List most_targets_options(const List& in) const;
  List keep_options_with_damage(const List& in, std::int32_t damage) const;
  List keep_parts_with_flags(const List& in, std::uint32_t mask) const;
  List keep_part_id(const List& in, std::uint16_t id) const;
  List drop_restore_parts(const List& in) const;
  List keep_pilot_options(const List& in, std::uint8_t pilot) const;
  List keep_unapplied_status_options(const List& in) const;
  List best_heal_options(const List& in) const;
  // One draw; an odd one gives nothing.
  List support_first(const List& all);
  // The procedure of an AI kind over all the options.
  List by_kind(std::uint8_t ai_kind, const List& all);

 private:
  const UnitSlot& acting() const;
  const PartSlot& part_of(const PartOptions& p) const;
  // The own unit an estimate reaches, when the option aims at the own side.
  const UnitSlot* own_unit(const PartOptions& p, const TargetEstimate& e) const;

  const Sides& units_;
  std::size_t side_;
  std::size_t slot_;
  base::Rng16& rng_;
  std::uint16_t frame_;
};

// Two draws, even for one option.
AttackPlan pick_plan(const std::vector<PartOptions>& options, base::Rng16& rng, std::uint16_t frame);

// None for an empty slot (without a draw) or a unit with nothing to do.
std::optional<AttackPlan> plan_ai_turn(const Sides& units, std::size_t side, std::size_t slot, std::uint8_t terrain,
                                       base::Rng16& rng, std::uint16_t frame);

}  // namespace game
