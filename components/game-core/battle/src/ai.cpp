/*
 * Plans the moves of computer-run units and orders each round's turns. collect_part_options lists
 * the parts an acting unit can pay for, each with the target groups its shape allows, and each
 * group holds an estimate for every standing unit in reach. AiNarrowing then filters that list
 * step by step according to the unit's AI kind, and pick_plan draws one part and one group at
 * random from what is left; plan_ai_turn runs that path from start to end. The shuffle, the coin
 * flip in support_first and the two draws of pick_plan share one random source and frame value, so
 * the order of those calls decides each outcome.
 */
#include "game-core/battle/ai.hpp"

#include <algorithm>
#include <utility>

#include "battle_shared.hpp"
#include "game-core/battle/attack.hpp"
#include "game-core/battle/reach.hpp"

namespace game {
namespace {

// Part flags the AI reads.
constexpr std::uint32_t kSelf = 0x4;

// Part id that AI kind 8 tries first among its opponent-side options, matched against the unit's
// part id table.
constexpr std::uint16_t kLeaderPart = 548;

// Row distance as reach_window counts it: 1, plus 1 for each of the two slots that is in the back
// row (3..5). Acting slot 4 and target slot 1 give 1 + 1 + 0 = 2.
int row_distance(std::size_t a, std::size_t t) { return 1 + (a >= 3 ? 1 : 0) + (t >= 3 ? 1 : 0); }

// Widened to 64 bits so the difference of two 32-bit numbers cannot overflow.
std::int64_t points_missing(std::int32_t max, std::int32_t now) { return static_cast<std::int64_t>(max) - now; }

using List = AiNarrowing::List;

// Keeps, in order, the options `keep` accepts; drops what is left without options.
template <typename Keep>
List filter_options(const List& in, Keep keep) {
  List out;
  for (const PartOptions& p : in) {
    PartOptions kept{.part = p.part, .side = p.side};
    for (const TargetOption& o : p.options) {
      if (keep(p, o)) kept.options.push_back(o);
    }
    // A part whose options all fail is dropped, so no part in the result has an empty option list,
    // which pick_plan draws from.
    if (!kept.options.empty()) out.push_back(std::move(kept));
  }
  return out;
}

// Keeps or drops whole parts with all their options, keeping their order.
template <typename Keep>
List filter_parts(const List& in, Keep keep) {
  List out;
  std::copy_if(in.begin(), in.end(), std::back_inserter(out), keep);
  return out;
}

}  // namespace

// Lists every standing unit with its current speed, side 0 before side 1 and slots in order. Mode
// 2 then shuffles them, mode 1 puts the slowest first, and any other mode puts the fastest first.
// The sorts are stable, so units of equal speed keep that side and slot order.
std::vector<UnitRef> order_round_turns(const Sides& units, std::uint8_t mode, base::Rng16& rng, std::uint16_t frame) {
  struct Entry {
    UnitRef who;
    std::int16_t speed;
  };
  std::vector<Entry> entries;
  for (std::size_t side = 0; side < 2; ++side) {
    for (std::size_t s = 0; s < kSideSlots; ++s) {
      if (standing(units[side][s])) entries.push_back({UnitRef{side, s}, unit_numbers(*units[side][s]).speed});
    }
  }
  if (mode == 2) {
    const std::size_t n = entries.size();
    // Each entry swaps with the drawn value modulo the count, which is capped to the 16-bit range.
    // With no entries the loop never runs, so the modulo by zero is never reached.
    const auto bound = static_cast<std::uint16_t>(std::min<std::size_t>(n, 65535));
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint16_t r = rng.next(frame);
      std::swap(entries[i], entries[r % bound]);
    }
  } else if (mode == 1) {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.speed < b.speed; });
  } else {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.speed > b.speed; });
  }
  std::vector<UnitRef> out;
  out.reserve(entries.size());
  for (const Entry& e : entries) out.push_back(e.who);
  return out;
}

// The target groups a part may choose, as slots of the target side. A self part gets only the
// acting slot; shape 0 gives each slot alone, 1 the three front-back pairs, 2 the two rows, 3 two
// overlapping blocks of four and 4 all six. Any other shape gives no group, so the part offers
// nothing.
std::vector<std::vector<std::uint8_t>> target_patterns(const PartSlot& part, std::size_t acting_slot) {
  if ((part.flags & kSelf) != 0) return {{static_cast<std::uint8_t>(acting_slot)}};
  switch (part.shape) {
    case 0:
      return {{0}, {1}, {2}, {3}, {4}, {5}};
    case 1:
      return {{0, 3}, {1, 4}, {2, 5}};
    case 2:
      return {{0, 1, 2}, {3, 4, 5}};
    case 3:
      return {{0, 1, 3, 4}, {1, 2, 4, 5}};
    case 4:
      return {{0, 1, 2, 3, 4, 5}};
    default:
      return {};
  }
}

// Nothing when the slot is out of range or not standing, when the part is absent, or, for opponent
// parts, when the reach code is unknown or the row distance falls outside its window; such slots
// drop out of the group. Parts that do not aim at opponents, and status attacks that pass the
// reach test, yield the slot with no hit chance or damage. They still count toward group size but
// never kill.
std::optional<TargetEstimate> evaluate_target(const TargetContext& c, std::size_t slot) {
  if (slot >= kSideSlots || !standing(c.units[c.target_side][slot])) return std::nullopt;
  const PartSlot& part = c.acting.parts[c.part];
  if (part.present == 0) return std::nullopt;
  const auto none = TargetEstimate{.slot = static_cast<std::uint8_t>(slot)};
  if ((part.flags & kOpponents) == 0) return none;
  const std::optional<ReachWindow> window = reach_window(part.reach);
  if (!window) return std::nullopt;
  const int distance = row_distance(c.acting_slot, slot);
  if (distance < window->nearest || distance > window->farthest) return std::nullopt;
  if ((part.flags & kStatusAttack) != 0) return none;
  const UnitSlot& target = *c.units[c.target_side][slot];
  const UnitNumbers target_numbers = unit_numbers(target);
  TargetEstimate e = none;
  e.hit_chance = hit_chance(c.acting, c.numbers, target, target_numbers, c.part, c.terrain);
  e.damage = hit_damage(c.acting, c.numbers, target, target_numbers, c.part, false);
  // Damage is 16.16 and only its whole part is compared with hp, so 0x00140000 (20) kills a unit
  // with 20 hp.
  e.kills = (e.damage >> 16) >= target.hp ? 1 : 0;
  return e;
}

// Skips parts that are absent or cost more EP than the unit has. Opponent parts aim at the other
// side and all others at the acting unit's side. Each pattern becomes an option holding the
// estimates of its slots that pass evaluate_target. Empty options, and parts left without options,
// are not added.
std::vector<PartOptions> collect_part_options(const Sides& units, std::size_t side, std::size_t slot,
                                              std::uint8_t terrain) {
  std::vector<PartOptions> out;
  const Place& place = units[side][slot];
  if (!place) return out;
  const UnitSlot& acting = *place;
  const UnitNumbers numbers = unit_numbers(acting);
  for (std::size_t k = 0; k < acting.parts.size(); ++k) {
    const PartSlot& part = acting.parts[k];
    if (part.present == 0 || acting.ep < part.ep_cost) continue;
    const std::size_t target_side = (part.flags & kOpponents) != 0 ? 1 - side : side;
    const TargetContext context{units, target_side, acting, numbers, k, slot, terrain};
    PartOptions options{.part = static_cast<std::uint8_t>(k), .side = static_cast<std::uint8_t>(target_side)};
    for (const auto& pattern : target_patterns(part, slot)) {
      TargetOption option;
      for (const std::uint8_t s : pattern) {
        if (const auto e = evaluate_target(context, s)) option.push_back(*e);
      }
      if (!option.empty()) options.options.push_back(std::move(option));
    }
    if (!options.options.empty()) out.push_back(std::move(options));
  }
  return out;
}

const UnitSlot& AiNarrowing::acting() const { return *units_[side_][slot_]; }

const PartSlot& AiNarrowing::part_of(const PartOptions& p) const { return acting().parts[p.part]; }

// The unit an estimate names, given only for options on the acting unit's own side. Opponent
// options give null, so the filters below that read health or statuses never keep them.
const UnitSlot* AiNarrowing::own_unit(const PartOptions& p, const TargetEstimate& e) const {
  if (p.side != side_ || e.slot >= kSideSlots || !units_[side_][e.slot]) return nullptr;
  return &*units_[side_][e.slot];
}

List AiNarrowing::own_side_options(const List& in) const {
  return filter_parts(in, [this](const PartOptions& p) { return p.side == side_; });
}

List AiNarrowing::opponent_side_options(const List& in) const {
  return filter_parts(in, [this](const PartOptions& p) { return p.side != side_; });
}

List AiNarrowing::keep_killing_options(const List& in) const {
  return filter_options(in, [](const PartOptions&, const TargetOption& o) {
    return std::any_of(o.begin(), o.end(), [](const TargetEstimate& e) { return e.kills == 1; });
  });
}

// Keeps only the options with the largest number of estimates, which may come from several parts
// that tie.
List AiNarrowing::most_targets_options(const List& in) const {
  std::size_t most = 0;
  for (const PartOptions& p : in) {
    for (const TargetOption& o : p.options) most = std::max(most, o.size());
  }
  return filter_options(in, [most](const PartOptions&, const TargetOption& o) { return o.size() == most; });
}

List AiNarrowing::keep_options_with_damage(const List& in, std::int32_t damage) const {
  return filter_options(in, [damage](const PartOptions&, const TargetOption& o) {
    return std::any_of(o.begin(), o.end(), [damage](const TargetEstimate& e) { return e.damage == damage; });
  });
}

// A part passes when it has any bit of the mask; it does not need all of them.
List AiNarrowing::keep_parts_with_flags(const List& in, std::uint32_t mask) const {
  return filter_parts(in, [this, mask](const PartOptions& p) {
    const PartSlot& part = part_of(p);
    return part.present != 0 && (part.flags & mask) != 0;
  });
}

// Compares the id in the unit's part id table for that slot, not the part slot's own part_id.
List AiNarrowing::keep_part_id(const List& in, std::uint16_t id) const {
  return filter_parts(in, [this, id](const PartOptions& p) { return acting().part_ids[p.part] == id; });
}

List AiNarrowing::drop_restore_parts(const List& in) const {
  return filter_parts(in, [this](const PartOptions& p) { return (part_of(p).flags & (kHeals | kRestores)) == 0; });
}

List AiNarrowing::keep_pilot_options(const List& in, std::uint8_t pilot) const {
  return filter_options(in, [this, pilot](const PartOptions& p, const TargetOption& o) {
    return std::any_of(o.begin(), o.end(), [&](const TargetEstimate& e) {
      const UnitSlot* u = own_unit(p, e);
      return u != nullptr && u->pilot == pilot;
    });
  });
}

// Keeps an own-side option when at least one of its units carries no live status (turns left) from
// this part, so a status still running on a unit does not count that unit.
List AiNarrowing::keep_unapplied_status_options(const List& in) const {
  return filter_options(in, [this](const PartOptions& p, const TargetOption& o) {
    const std::uint16_t id = part_of(p).part_id;
    return std::any_of(o.begin(), o.end(), [&](const TargetEstimate& e) {
      const UnitSlot* u = own_unit(p, e);
      return u != nullptr && std::none_of(u->statuses.begin(), u->statuses.end(),
                                          [id](const StatusEntry& s) { return s.turns != 0 && s.source_part == id; });
    });
  });
}

// Among healing parts, finds the most HP missing on any own unit that has lost at least two thirds
// of its maximum, using integer division. For example, max 90 needs 60 missing, so hp 25 qualifies
// with 65. The options that touch a unit missing exactly that amount are kept, and nothing is kept
// when no unit qualifies.
List AiNarrowing::best_heal_options(const List& in) const {
  const List healing = filter_parts(in, [this](const PartOptions& p) {
    const PartSlot& part = part_of(p);
    return part.present != 0 && (part.flags & kHeals) != 0;
  });
  std::int64_t most = 0;
  for (const PartOptions& p : healing) {
    for (const TargetOption& o : p.options) {
      for (const TargetEstimate& e : o) {
        const UnitSlot* u = own_unit(p, e);
        if (u == nullptr) continue;
        const std::int64_t gone = points_missing(u->max_hp, u->hp);
        if (gone >= (2 * static_cast<std::int64_t>(u->max_hp)) / 3) most = std::max(most, gone);
      }
    }
  }
  if (most == 0) return {};
  return filter_options(healing, [this, most](const PartOptions& p, const TargetOption& o) {
    return std::any_of(o.begin(), o.end(), [&](const TargetEstimate& e) {
      const UnitSlot* u = own_unit(p, e);
      return u != nullptr && points_missing(u->max_hp, u->hp) == most;
    });
  });
}

// Draws one random value per call and gives nothing when it is odd. Otherwise it tries, in order:
// restoring parts for a badly drained unit, then best_heal_options, then own-side status parts
// that neither heal nor restore.
List AiNarrowing::support_first(const List& all) {
  if ((rng_.next(frame_) & 1u) != 0) return {};
  const List own = own_side_options(all);

  const List restoring = filter_parts(own, [this](const PartOptions& p) {
    const PartSlot& part = part_of(p);
    return part.present != 0 && (part.flags & kRestores) != 0;
  });
  std::pair<std::int64_t, std::int64_t> best{0, 0};
  for (const PartOptions& p : restoring) {
    for (const TargetOption& o : p.options) {
      for (const TargetEstimate& e : o) {
        const UnitSlot* u = own_unit(p, e);
        if (u == nullptr) continue;
        const std::int64_t hp = points_missing(u->max_hp, u->hp);
        const std::int64_t ep = points_missing(u->max_ep, u->ep);
        // A unit qualifies only when it has lost at least four fifths of both HP and EP. best
        // moves only to a unit missing more of both than the current best, so a unit that is worse
        // in just one of them does not replace it.
        const bool qualifies = hp >= (4 * static_cast<std::int64_t>(u->max_hp)) / 5 &&
                               ep >= (4 * static_cast<std::int64_t>(u->max_ep)) / 5;
        if (qualifies && hp > best.first && ep > best.second) best = {hp, ep};
      }
    }
  }
  // {0, 0} means no unit qualified. Otherwise the filter keeps options touching a unit with
  // exactly the best missing HP and EP.
  if (best != std::pair<std::int64_t, std::int64_t>{0, 0}) {
    List kept = filter_options(restoring, [this, best](const PartOptions& p, const TargetOption& o) {
      return std::any_of(o.begin(), o.end(), [&](const TargetEstimate& e) {
        const UnitSlot* u = own_unit(p, e);
        return u != nullptr && points_missing(u->max_hp, u->hp) == best.first &&
               points_missing(u->max_ep, u->ep) == best.second;
      });
    });
    if (!kept.empty()) return kept;
  }
  if (List heal = best_heal_options(own); !heal.empty()) return heal;
  return keep_unapplied_status_options(drop_restore_parts(own));
}

// Each kind is a list of steps tried in order. first_of returns the first non-empty result and
// never calls the later steps, so support_first, with its random draw, runs only when it is
// reached. An empty result makes plan_ai_turn fall back to own-side options.
List AiNarrowing::by_kind(std::uint8_t ai_kind, const List& all) {
  const auto first_of = [](std::initializer_list<std::function<List()>> steps) {
    for (const auto& step : steps) {
      if (List got = step(); !got.empty()) return got;
    }
    return List{};
  };
  const auto opponents = [&] { return opponent_side_options(all); };
  const auto own_status = [&] { return keep_unapplied_status_options(drop_restore_parts(own_side_options(all))); };
  const auto support = [&] { return support_first(all); };
  switch (ai_kind) {
    case 1:
      return first_of({support, [&] { return keep_killing_options(keep_parts_with_flags(opponents(), 0x100)); },
                       [&] { return most_targets_options(opponents()); }});
    case 2:
      return first_of({[&] { return best_heal_options(own_side_options(all)); }, own_status, opponents});
    case 3:
      return first_of({own_status, [&] { return keep_parts_with_flags(opponents(), kStatusAttack); }, opponents});
    case 5:
    case 10:
    case 13:
      return first_of({support, [&] { return keep_killing_options(opponents()); },
                       [&] { return most_targets_options(opponents()); }});
    case 6:
    case 7:
    case 11: {
      // Kinds 6, 7 and 11 favour own units piloted by characters 19, 18 and 28. With no own-side
      // option at all, they go straight to the opponents.
      const std::uint8_t pilot = ai_kind == 6 ? 19 : ai_kind == 7 ? 18 : 28;
      if (own_side_options(all).empty()) return opponents();
      return first_of({[&] { return best_heal_options(keep_pilot_options(own_side_options(all), pilot)); },
                       [&] {
                         return keep_unapplied_status_options(
                             drop_restore_parts(keep_pilot_options(own_side_options(all), pilot)));
                       },
                       opponents});
    }
    case 8:
      return first_of({support, [&] { return keep_part_id(opponents(), kLeaderPart); },
                       [&] {
                         // Keeps the opponent options that include the highest single estimated
                         // damage among all opponent options.
                         const List o = opponents();
                         std::int32_t most = 0;
                         for (const PartOptions& p : o) {
                           for (const TargetOption& t : p.options) {
                             for (const TargetEstimate& e : t) most = std::max(most, e.damage);
                           }
                         }
                         return keep_options_with_damage(o, most);
                       }});
    case 9:
      return first_of({own_status, [&] { return keep_killing_options(opponents()); }, opponents});
    case 12:
      return first_of({support, [&] { return most_targets_options(opponents()); }});
    case 14:
      return first_of({support, [&] { return keep_parts_with_flags(opponents(), 0x400); }, opponents});
    default:
      return first_of({support, opponents});
  }
}

// Draws a part, then one of its options, each with a scaled random value clamped to the last
// index. The list and the chosen part's options must be non-empty, as collect_part_options and the
// filters leave them. The plan's slots follow the option's estimates in order.
AttackPlan pick_plan(const std::vector<PartOptions>& options, base::Rng16& rng, std::uint16_t frame) {
  const std::size_t n = options.size();
  const std::size_t i =
      std::min<std::size_t>(n - 1, base::Rng16::scaled(rng.next(frame), static_cast<std::uint32_t>(n)));
  const PartOptions& chosen = options[i];
  const std::size_t m = chosen.options.size();
  const std::size_t k =
      std::min<std::size_t>(m - 1, base::Rng16::scaled(rng.next(frame), static_cast<std::uint32_t>(m)));
  AttackPlan plan{.part = chosen.part, .side = chosen.side};
  for (const TargetEstimate& e : chosen.options[k]) plan.slots.push_back(UnitRef{chosen.side, e.slot});
  return plan;
}

// Nothing for an empty place, or when neither the kind's narrowing nor the own-side fallback
// leaves any option.
std::optional<AttackPlan> plan_ai_turn(const Sides& units, std::size_t side, std::size_t slot, std::uint8_t terrain,
                                       base::Rng16& rng, std::uint16_t frame) {
  if (!units[side][slot]) return std::nullopt;
  const List all = collect_part_options(units, side, slot, terrain);
  AiNarrowing narrowing(units, side, slot, rng, frame);
  List chosen = narrowing.by_kind(units[side][slot]->ai_kind, all);
  if (chosen.empty()) chosen = narrowing.own_side_options(all);
  if (chosen.empty()) return std::nullopt;
  return pick_plan(chosen, rng, frame);
}

}  // namespace game
