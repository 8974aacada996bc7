/*
 * Builds a game state for pilot tests around one unit kind: an empty party in area 2, four member
 * records with bonus values from zero to far out of range, six units that differ from plain copies
 * in fitting, size, cost or kind, and four party characters tied to those units and formation
 * slots.
 */
#include "romkit/pilot_party.hpp"

#include <array>

#include "member_record.hpp"

namespace romkit {

namespace {

constexpr std::uint16_t kInParty = 0x02;
constexpr std::uint16_t kOwn = 0x08;
constexpr std::uint16_t kInFormation = 0x10;

// Starts every unit full, with HP and EP at their maximums; size defaults to 0.
UnitSpec whole_unit(std::uint16_t kind, std::uint8_t size = 0) {
  UnitSpec unit;
  unit.kind = kind;
  unit.hp = 500;
  unit.max_hp = 500;
  unit.ep = 40;
  unit.max_ep = 40;
  unit.stat_a = 120;
  unit.stat_b = 80;
  unit.size = size;
  return unit;
}

}  // namespace

GameStateBuilder pilot_party(std::uint16_t kind) {
  GameStateBuilder state;
  state.empty_party().area(2);
  // Bonuses in record order: HP (+4), +6, +8, +10, +12.
  state.member(0, member_record(0, {15, 10, -250, 0, 5}));
  state.member(1, member_record(1, {-10, -5, 0, 3, -1}));
  state.member(2, member_record(2, {0, 0, 0, 0, 0}));
  state.member(3, member_record(3, {1000, -1000, 1000, -1000, 0}));

  UnitSpec fitted = whole_unit(kind);
  fitted.slot_flags = {1, 2, 3, 0, 0, 0};
  fitted.parts = {4, 6, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  UnitSpec costly = fitted;
  costly.max_hp = 1000;
  // The cast wraps -250 to 65286 in the unsigned field.
  costly.stat_a = static_cast<std::uint16_t>(-250);
  UnitSpec broken = fitted;
  broken.kind = kMissingKind;
  state.unit(0, fitted).unit(3, whole_unit(kind)).unit(kPilotOwnUnit, whole_unit(kind));
  state.unit(kPilotLargeUnit, whole_unit(kind, 2)).unit(kPilotFreeUnit, costly).unit(kPilotBrokenUnit, broken);
  // Six matches the units placed above: 0, 3 and the four named pilot slots.
  state.unit_count(6);

  state.character(0, kInParty | kInFormation, 0).formation(1, 0, 0);
  // Only this character carries the own flag, paired with the own unit.
  state.character(1, kInParty | kInFormation | kOwn, kPilotOwnUnit).formation(0, kPilotOwnUnit, 1);
  state.character(2, kInParty, 255);
  state.character(3, kInParty | kInFormation, 3).formation(5, 3, 3);
  return state;
}

}  // namespace romkit
