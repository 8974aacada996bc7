#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "game-core/battle/ai.hpp"
#include "game-core/battle/attack.hpp"
#include "game-core/battle/numbers.hpp"

// The battle's rules over twelve units whose numbers, statuses and parts come from outside (a
// modified cartridge's records, a save's units): their numbers, an enemy plan, the turn order and
// one attack. Nothing may overflow, and plans, orders and results stay in their ranges.
//
//   byte 0       acting side (bit 0), acting slot (bits 1-3, modulo 6), turn-order mode (bits 4-5)
//   byte 1       part index (bits 0-2), terrain (bits 3-7)
//   byte 2       area byte
//   bytes 3-6    generator state and counter
//   bytes 7-22   the action's sixteen percentages
//   byte 23      number of targets (modulo 20), then that many target slots (modulo 8)
//   the rest     twelve units, each: a present byte (bit 0), 34 bytes of numbers, a status count
//                (modulo 49) with 8 bytes a status, six part slots of 19 bytes; zeros once the
//                input runs out

namespace {

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "battle-rules fuzz: %s\n", what);
  std::abort();
}

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint8_t u8() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
  std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | u8() << 8); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(u16()) | static_cast<std::uint32_t>(u16()) << 16; }
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

game::UnitSlot read_unit(Reader& r) {
  game::UnitSlot u;
  u.hp = r.i32();
  u.ep = r.i32();
  u.max_hp = r.i32();
  u.max_ep = r.i32();
  u.hp_bonus = r.i16();
  u.speed_bonus = r.i16();
  u.defence_bonus = r.i16();
  u.power_bonus = r.i16();
  u.accuracy_bonus = r.i16();
  u.flags = r.u16();
  u.round_flags = r.u16();
  u.speed = r.i16();
  u.defence = r.i16();
  u.energy_defence = r.i16();
  u.evasion = r.i16();
  u.ai_kind = r.u8();
  u.size = r.u8();
  u.pilot = r.u8();
  u.kind = r.u8();
  u.rewards = {r.u16(), r.u16()};
  const std::size_t statuses = r.u8() % (game::kStatusLimit + 1);
  for (std::size_t i = 0; i < statuses; ++i) {
    u.statuses.push_back(game::StatusEntry{
        .effect = r.u16(), .amount = r.u16(), .source_part = r.u16(), .kind = static_cast<std::uint8_t>(r.u8() % 4),
        .turns = r.u8()});
  }
  for (std::size_t k = 0; k < u.parts.size(); ++k) {
    game::PartSlot& p = u.parts[k];
    p.present = r.u8() & 1u;
    p.flags = r.u32();
    p.power = r.i32();
    p.part_id = r.u16();
    p.accuracy = r.i16();
    p.ep_cost = r.i16();
    p.reach = r.u8();
    p.shape = r.u8();
    p.duration = r.u8();
    u.part_ids[k] = p.present != 0 ? p.part_id : game::kNoPart;
  }
  return u;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader r(std::span<const std::uint8_t>(data, size));
  const std::uint8_t head = r.u8();
  const std::size_t side = head & 1u;
  const std::size_t slot = ((head >> 1) & 7u) % game::kSideSlots;
  const auto mode = static_cast<std::uint8_t>((head >> 4) % 3);
  const std::uint8_t choice = r.u8();
  const std::size_t part = choice & 7u;
  const auto terrain = static_cast<std::uint8_t>(choice >> 3);
  const std::uint8_t area = r.u8();
  base::Rng16 rng{r.u16(), r.u16()};
  std::array<std::uint16_t, 16> percentages{};
  for (auto& p : percentages) p = r.u8() % 100;
  std::vector<std::uint8_t> targets(r.u8() % 20);
  for (auto& t : targets) t = r.u8() % 8;

  game::Sides units;
  for (auto& places : units) {
    for (auto& place : places) {
      if ((r.u8() & 1u) != 0) place = read_unit(r);
    }
  }

  // The numbers are clamped at 0 before the pilot's bonuses, which then add wrapping at their width.
  for (const auto& places : units) {
    for (const auto& place : places) {
      if (place) (void)game::unit_numbers(*place);
    }
  }

  if (const auto plan = game::plan_ai_turn(units, side, slot, terrain, rng, 7)) {
    if (plan->part > 5 || plan->side > 1 || plan->slots.empty()) broken("a plan out of range");
    for (const game::UnitRef& t : plan->slots) {
      if (t.slot > 5 || t.side != plan->side) broken("a planned target out of range");
    }
  }

  const auto order = game::order_round_turns(units, mode, rng, 3);
  std::size_t standing = 0;
  for (const auto& places : units) {
    standing += static_cast<std::size_t>(
        std::count_if(places.begin(), places.end(), [](const game::Place& p) { return p && !p->out(); }));
  }
  if (order.size() != standing) broken("the turn order lost or gained a unit");

  std::uint16_t excess = 0;
  const auto out = game::resolve_attack(units, side, slot, part, targets, percentages,
                                        game::AttackContext{excess, terrain, area});
  if (!out.results.empty() && out.results.size() != targets.size()) broken("one result per target");
  for (const auto& result : out.results) {
    if (result.target.slot > 7 || result.target.side > 1) broken("a result out of range");
  }
  return 0;
}
