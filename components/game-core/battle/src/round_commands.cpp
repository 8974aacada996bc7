// Deck commands in the round: the command list and its answer, the target cursor, what each command
// number does to the coming round, and the two presentation stages its definition drives.

#include <algorithm>
#include <limits>

#include "extraction/tellan_party.hpp"
#include "game-core/battle/battle.hpp"
#include "game-core/battle/commands.hpp"

namespace game {
namespace {

namespace act = battle_action;

// Round rules.
constexpr std::uint16_t kSitsOut = 0x01;

// Unit flags.
constexpr std::uint16_t kLeaving = 0x0400;
// Cleared by commands 20 and 21 together with the hp refill.
constexpr std::uint16_t kBound = 0x4000;

// Presentation flags of a stage.
constexpr std::uint32_t kOwnSide = 0x01;
// A both-sides stage runs twice, for side 0 and then, through action 18, for side 1; own side
// alone targets side 0, and neither flag targets side 1.
constexpr std::uint32_t kBothSides = 0x04;
constexpr std::uint32_t kDoubledBonuses = 0x20;
constexpr std::uint32_t kOthersBack = 0x2000;
constexpr std::uint32_t kEffectHeal = 0x02000000;
constexpr std::uint32_t kEffectHit = 0x44000000;
constexpr std::uint32_t kEffectWeaken = 0x80000000;
constexpr std::uint32_t kEffectRestore = 0x20000000;
constexpr std::uint32_t kDestruction = 0x10000000;
constexpr std::uint32_t kReserve = 0x08000000;
// The effect kind queued on reserve units brought back.
constexpr std::uint32_t kReserveEffect = 5;

// Messages.
constexpr std::uint16_t kRefusals = 52;
constexpr std::uint16_t kCommandNames = 77;
constexpr std::uint16_t kCommandDescriptions = 110;
// Row n of the command list shows script kRowDigits + n, counting from 1.
constexpr std::uint16_t kRowDigits = 94;
constexpr std::uint16_t kRowBreak = 0;
constexpr std::uint16_t kNoCommand = 35;
constexpr std::uint16_t kRowSeparator = 36;

// Sounds.
constexpr std::uint16_t kSoundChosen = 62;
constexpr std::uint16_t kSoundCancel = 63;
constexpr std::uint16_t kSoundGiven = 84;

// Equals 0xFF, the finished message step, so step_results leaves the messages alone while a
// command's effects play.
constexpr std::uint8_t kResultShown = 0xFF;

// The modifiers commands 3 and 21 give, each at 100 percent.
constexpr std::array<std::uint16_t, 4> kFourModifiers{17, 33, 257,
                                                      2049};  // the result display has nothing left to show

MessagePart text(std::uint16_t script) { return MessagePart{1, 0, script}; }
MessagePart item(std::uint16_t script) { return MessagePart{6, 0, script}; }

// A slot counts as living when it holds a unit that is not out.
bool living(const Place& p) { return p.has_value() && !p->out(); }

// Adds in 64 bits and clamps to the int32 range, so hp and ep sums cannot wrap.
std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = std::int64_t{a} + b;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Starts action `step` with a fresh frame counter and carries stage, step and arg over.
BattleAction flow(std::uint32_t step, const BattleAction& from) {
  return BattleAction{.kind = step, .stage = from.stage, .step = from.step, .counter = 0, .arg = from.arg};
}

}  // namespace

void Battle::move_target_cursor(std::uint64_t& target) {
  static constexpr std::array<std::uint16_t, 4> kDirections{1u << 0, 1u << 1, 1u << 2, 1u << 3};
  // Only buttons down now and not last frame count, so holding a direction moves once.
  const auto pressed = static_cast<std::uint16_t>(buttons & ~previous_buttons);
  const std::uint64_t from = std::min<std::uint64_t>(target, kSideSlots - 1);
  // Directions are tried in bit order and only the first pressed one is used, even if it finds no
  // slot; its candidates are tried in order, skipping kNoMove and slots without a living own unit.
  for (std::size_t d = 0; d < kDirections.size(); ++d) {
    if ((pressed & kDirections[d]) == 0) continue;
    for (const std::uint8_t s : kCursorMoves[from][d]) {
      if (s == kNoMove || !living(units[0][s])) continue;
      // The sound plays only when the cursor actually moves.
      if (s != target) cues.push_back(BattleCue::of(CueKind::Sound, 0, 64));
      target = s;
      break;
    }
    break;
  }
  // The cursor is shown and the panel version bumped on every call, moved or not.
  cursor = TargetCursor{true, target};
  ++panel_version;
}

void Battle::show_command_description() {
  std::optional<std::uint8_t> number;
  // 0xFF marks an empty deck slot, which shows no description.
  if (command_cursor < deck_commands.size() && deck_commands[command_cursor] != 0xFF) {
    number = deck_commands[command_cursor];
  }
  // The command already on show is not queued again, so the description box is only redrawn when
  // the command changes.
  if (number && command_shown != 0 && command_shown_id == *number) return;
  cues.push_back(BattleCue::message(0, 7));
  cues.push_back(BattleCue::message(0, 5));
  if (!number) {
    command_shown = 0;
    return;
  }
  cues.push_back(BattleCue{.kind = CueKind::Message, .part = item(kCommandDescriptions + *number)});
  cues.push_back(BattleCue::message(0, 5));
  command_shown = 1;
  command_shown_id = *number;
}

void Battle::queue_command_list() {
  cues.push_back(BattleCue::message(0, 11));
  cues.push_back(BattleCue::message(0, 9));
  cues.push_back(BattleCue::of(CueKind::TextWindow, 2));
  for (std::size_t row = 1; row <= deck_commands.size(); ++row) {
    // A row break comes before every row but the first; empty slots show script kNoCommand.
    if (row > 1) cues.push_back(BattleCue{.kind = CueKind::Message, .part = text(kRowBreak)});
    cues.push_back(BattleCue{.kind = CueKind::Message, .part = text(static_cast<std::uint16_t>(kRowDigits + row))});
    cues.push_back(BattleCue{.kind = CueKind::Message, .part = text(kRowSeparator)});
    const std::uint8_t number = deck_commands[row - 1];
    const MessagePart name =
        number == 0xFF ? text(kNoCommand) : item(static_cast<std::uint16_t>(kCommandNames + number));
    cues.push_back(BattleCue{.kind = CueKind::Message, .part = name});
  }
  cues.push_back(BattleCue::of(CueKind::TextWindow, 1));
  cues.push_back(BattleCue::message(0, 9));
}

void Battle::add_modifier_to_side(std::size_t side, std::size_t end, std::uint16_t kind, std::uint16_t percent,
                                  std::uint8_t reserved) {
  // end limits the slots: 3 reaches slots 0..2 only, kSideSlots the whole side; each living unit
  // gets a one-turn status.
  for (std::size_t s = 0; s < end && s < kSideSlots; ++s) {
    if (living(units[side][s])) {
      add_status(*units[side][s],
                 StatusEntry{.effect = kind, .amount = percent, .source_part = 0, .kind = reserved, .turns = 1});
    }
  }
}

bool Battle::back_row_sits_out(std::size_t side) {
  bool any = false;
  // Slots 3 and up; true only when at least one living unit there now sits out.
  for (std::size_t s = 3; s < kSideSlots; ++s) {
    if (living(units[side][s])) {
      units[side][s]->round_flags |= kSitsOut;
      any = true;
    }
  }
  return any;
}

// Returns a refusal code, or nothing when the command took effect: 1 when a hero is needed and
// none stands, 2 when the formation has no slot 0, 4 when no back-row unit can sit out.
std::optional<std::uint8_t> Battle::apply_command(std::uint8_t number) {
  const auto each = [this](std::size_t side, auto&& act_on) {
    for (Place& p : units[side]) {
      if (living(p)) act_on(*p);
    }
  };
  const auto both = [&](auto&& act_on) {
    each(0, act_on);
    each(1, act_on);
  };
  const auto sit_out_if = [&](auto&& test) {
    both([&](UnitSlot& u) {
      if (test(u)) u.round_flags |= kSitsOut;
    });
  };
  // chosen is the cursor's own-side unit, or null when the target slot is out of range or not
  // living; the commands that use it then skip that part.
  UnitSlot* chosen =
      command_target < kSideSlots && living(units[0][command_target]) ? &*units[0][command_target] : nullptr;
  const auto chosen_sits_out = [&] {
    if (chosen != nullptr) chosen->round_flags |= kSitsOut;
  };
  const auto standing_hero = [&]() -> UnitSlot* {
    const auto hero = hero_slot(units[0]);
    return hero && living(units[0][*hero]) ? &*units[0][*hero] : nullptr;
  };
  const auto four_modifiers = [&](std::size_t side) {
    for (const std::uint16_t kind : kFourModifiers) add_modifier_to_side(side, kSideSlots, kind, 100, 1);
  };
  switch (number) {
    case 0:
      round_rules |= 0x01;
      break;
    case 1:
      round_rules |= 0x04;
      break;
    case 2:
      round_rules |= 0x02;
      break;
    case 3: {
      UnitSlot* hero = standing_hero();
      if (hero == nullptr) return 1;
      hero->round_flags |= kSitsOut;
      four_modifiers(0);
      break;
    }
    case 4:
      if (standing_hero() == nullptr) return 1;
      break;
    case 5:
      if (extraction::formation_slot_of(state_image, 0) == extraction::kNoFormationSlot) return 2;
      break;
    case 6:
      sit_out_if([](const UnitSlot& u) { return (u.flags & 0x02) != 0; });
      break;
    case 7:
      sit_out_if([](const UnitSlot& u) { return (u.flags & 0x04) != 0; });
      break;
    case 8:
      // Every living unit on both sides except the chosen one sits out; with no chosen unit, all
      // of them do.
      sit_out_if([&](const UnitSlot& u) { return &u != chosen; });
      break;
    case 9:
      round_rules |= 0x20;
      break;
    case 10:
      round_rules |= 0x40;
      break;
    case 11:
      chosen_sits_out();
      back_row_sits_out(1);
      break;
    case 12:
    case 13:
    case 14:
      // The back row sits out first; with no living unit there the command is refused before any
      // modifier is given. Command 12 reaches the front row only.
      if (!back_row_sits_out(0)) return 4;
      if (number == 12) add_modifier_to_side(0, 3, 17, 100);
      if (number == 13) add_modifier_to_side(0, kSideSlots, 257, 100);
      if (number == 14) add_modifier_to_side(1, kSideSlots, 258, 50);
      break;
    case 15:
      round_rules |= 0x08;
      break;
    case 16:
      round_rules |= 0x10;
      break;
    case 17:
      sit_out_if([](const UnitSlot& u) { return u.size != 2; });
      break;
    case 18:
      sit_out_if([](const UnitSlot& u) { return u.size != 0; });
      break;
    case 19:
      // Raises hp by a quarter of max_hp, capped at max_hp but never lowering a unit already above
      // it: 50 of 100 gives 75, 90 of 100 gives 100, 120 of 100 stays 120.
      each(0, [](UnitSlot& u) { u.hp = std::min(std::max(u.hp, u.max_hp), saturating_add(u.hp, u.max_hp >> 2)); });
      break;
    case 20: {
      UnitSlot* hero = standing_hero();
      if (hero == nullptr) return 1;
      hero->round_flags |= kSitsOut;
      each(0, [](UnitSlot& u) {
        u.flags &= static_cast<std::uint16_t>(~kBound);
        u.hp = u.max_hp;
      });
      break;
    }
    case 21: {
      chosen_sits_out();
      UnitSlot* hero = standing_hero();
      if (hero == nullptr) return 1;
      hero->flags &= static_cast<std::uint16_t>(~(kBound | kUnitOut));
      hero->hp = hero->max_hp;
      for (const std::uint16_t kind : kFourModifiers) {
        add_status(*hero, StatusEntry{.effect = kind, .amount = 100, .source_part = 0, .kind = 1, .turns = 1});
      }
      break;
    }
    case 22:
      each(0, [](UnitSlot& u) { u.round_flags |= kSitsOut; });
      // Adds half of max_ep, capped at max_ep: 10 of 40 gives 30.
      if (chosen != nullptr) chosen->ep = std::min(chosen->max_ep, saturating_add(chosen->ep, chosen->max_ep / 2));
      break;
    case 23:
      if (chosen != nullptr) chosen->round_flags |= 0x02;
      break;
    case 24:
      add_modifier_to_side(0, kSideSlots, 2049, 100);
      add_modifier_to_side(0, kSideSlots, 258, 50);
      break;
    case 25:
      add_modifier_to_side(0, kSideSlots, 2050, 50);
      add_modifier_to_side(1, kSideSlots, 2050, 50);
      break;
    case 26:
      add_modifier_to_side(0, kSideSlots, 258, 50);
      add_modifier_to_side(1, kSideSlots, 2050, 50);
      break;
    case 27:
      each(0, [](UnitSlot& u) { u.round_flags |= 0x08; });
      add_modifier_to_side(1, kSideSlots, 258, 100);
      break;
    case 28:
      chosen_sits_out();
      add_modifier_to_side(1, kSideSlots, 258, 50);
      break;
    case 29:
      add_modifier_to_side(0, kSideSlots, 17, 50);
      break;
    case 30:
      add_modifier_to_side(0, kSideSlots, 17, 100);
      add_modifier_to_side(0, kSideSlots, 2050, 50);
      break;
    case 31:
      if (chosen != nullptr) chosen->round_flags |= 0x04;
      break;
    // Every number past 31 takes this case.
    default:
      add_modifier_to_side(0, kSideSlots, 2050, 50);
      each(0, [](UnitSlot& u) { u.round_flags |= 0x04; });
      break;
  }
  return std::nullopt;
}

std::vector<std::size_t> Battle::bring_back_reserve(std::uint32_t flags) {
  const SlotList restored = callable_reserve_slots(*this, static_cast<std::uint16_t>(flags), 0, kSideSlots);
  // Each restored slot takes its reserve unit and sprite back and is shown again.
  for (const std::size_t h : restored) {
    units[0][h] = reserve_units[h];
    unit_sprites[0][h] = reserve_sprites[h];
    hidden_slots[h] = 0;
    if ((flags & kDoubledBonuses) != 0 && units[0][h]) {
      UnitSlot& u = *units[0][h];
      // Doubling shifts each bonus left in 16 bits, so it wraps: 20000 becomes -25536.
      for (std::int16_t* bonus : {&u.speed_bonus, &u.defence_bonus, &u.power_bonus, &u.accuracy_bonus}) {
        *bonus = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint16_t>(*bonus) << 1));
      }
    }
  }
  return restored;
}

void Battle::build_command_targets(std::uint32_t flags, std::size_t side_arg) {
  // side_arg only counts for a both-sides stage and is clamped to 1.
  const std::size_t side = (flags & kBothSides) != 0 ? std::min<std::size_t>(side_arg, 1)
                           : (flags & kOwnSide) != 0 ? 0
                                                     : 1;
  effect_stage = 0xFF;  // the effects run by themselves, without the attack's passes
  result_step = kResultShown;
  hit_effects.reset();
  if ((flags & kReserve) != 0) {
    const std::vector<std::size_t> restored = bring_back_reserve(flags);
    for (const std::size_t h : restored) refresh_panel_row(h);
    // Reserve units get results and the reserve effect, copied into the drawn state.
    results = pending_results(restored, 0);
    queue_hit_effects(kReserveEffect);
    drawn.hit_effects = hit_effects.value_or(std::vector<HitEffect>{});
    return;
  }
  cursor.slot = command_target;
  const SlotList targets = filter_slots(living_slots(units, side, 0, kSideSlots),
                                        slot_filter(static_cast<std::uint16_t>(flags), *this, side));
  results = pending_results(targets, side);
  // Destruction zeroes hp and marks units leaving; action 17 marks them out only after the flashes
  // end. The first step is timed as first_step would time the destroyed flash.
  if ((flags & kDestruction) != 0) {
    const extraction::SpriteAnimation* flash = effect_animation(kHitFlash, true);
    const std::uint32_t first =
        flash != nullptr && !flash->steps.empty() ? std::max<std::uint32_t>(flash->steps[0].duration, 1) : 1;
    std::vector<ResultEntry> destroyed;
    for (const ResultEntry& r : results) {
      Place& p = units[r.target.side][r.target.slot];
      if (!p) continue;
      p->hp = 0;
      p->flags |= kLeaving;
      if (r.target.side == 0) refresh_panel_row(r.target.slot);
      destroyed.push_back(r);
    }
    if (!destroyed.empty()) hit_effects = animations_for_results(destroyed, kHitFlash, first, true);
    return;
  }
  // Only one effect is queued, checked in this order: heal, hit, weaken, restore.
  if ((flags & kEffectHeal) != 0) {
    queue_hit_effects(1);
  } else if ((flags & kEffectHit) != 0) {
    queue_hit_effects(0);
  } else if ((flags & kEffectWeaken) != 0) {
    queue_hit_effects(2);
  } else if ((flags & kEffectRestore) != 0) {
    queue_hit_effects(3);
  }
}

BattleAction Battle::run_command_flow(const BattleAction& a) {
  // step 0 reads the first stage's flags, and any other step the second's.
  const std::uint32_t s = std::min<std::uint32_t>(a.step, 1);
  const std::uint32_t f = command_id < command_defs.size() ? command_defs[command_id].stage_flags[s] : 0;
  // A row move acts on side 0 when the flags name own or both sides, else on side 1.
  const std::size_t move_side = (f & (kOwnSide | kBothSides)) != 0 ? 0 : 1;
  switch (a.kind) {
    case 3:
      return flow(4, a);
    case 4:
      command_cursor = 0;
      command_target = 0;
      command_id = 0;
      cues.push_back(BattleCue::message(0, 16));
      cues.push_back(BattleCue::message(0, 9));
      show_command_description();
      queue_command_list();
      return flow(5, a);
    case 5:
      cues.push_back(BattleCue::message(0, 15));
      cues.push_back(BattleCue::of(CueKind::OrderAnswer));
      return flow(6, a);
    case 6:
      // Nothing here moves on from kind 6; it holds until the action is replaced elsewhere.
      return a;
    case 7: {
      const SlotList standing = living_slots(units, 0, 0, kSideSlots);
      // The cursor starts on the first living own slot, or 0 with none.
      command_target = standing.empty() ? 0 : standing.front();
      cursor = TargetCursor{true, command_target};
      ++panel_version;
      const std::array<MessagePart, 1> prompt{text(kCursorPrompt)};
      queue_message(prompt, std::nullopt);
      // Drops the last cue that queue_message just pushed for the prompt.
      cues.pop_back();
      return flow(8, a);
    }
    case 8: {
      move_target_cursor(command_target);
      const auto pressed = static_cast<std::uint16_t>(buttons & ~previous_buttons);
      // Bit 4 confirms the target; bit 5 cancels back to the command list.
      if ((pressed & (1u << 4)) != 0) {
        cues.push_back(BattleCue::of(CueKind::Sound, 0, kSoundChosen));
        cursor.shown = false;
        return flow(9, a);
      }
      if ((pressed & (1u << 5)) != 0) {
        cues.push_back(BattleCue::of(CueKind::Sound, 0, kSoundCancel));
        cursor.shown = false;
        command_shown = 0;
        show_command_description();
        queue_command_list();
        return flow(5, a);
      }
      return a;
    }
    case 9: {
      // The command leaves the deck before it is applied, so a refused command is used up too.
      const auto used = std::find(deck_commands.begin(), deck_commands.end(), command_id);
      if (used != deck_commands.end()) *used = 0xFF;
      if (const auto refusal = apply_command(command_id)) {
        BattleAction next = flow(11, a);
        // The refusal code rides in stage and picks the message in action 11.
        next.stage = *refusal;
        return next;
      }
      return flow(10, a);
    }
    case 10:
      return flow(13, a);
    case 11:
      cues.push_back(BattleCue::message(0, 6));
      cues.push_back(BattleCue::message(0, 7));
      cues.push_back(
          BattleCue{.kind = CueKind::Message, .part = text(static_cast<std::uint16_t>(kRefusals + a.stage))});
      cues.push_back(BattleCue::message(0, 5));
      cues.push_back(BattleCue::message(0, 20));
      return flow(12, a);
    case 12:
      return flow(24, a);
    case 13:
      cues.push_back(BattleCue::of(CueKind::Sound, 0, kSoundGiven));
      cues.push_back(BattleCue::message(0, 7));
      cues.push_back(BattleCue::message(0, 5));
      for (const MessagePart& part :
           {text(51), text(33), item(static_cast<std::uint16_t>(kCommandNames + command_id)), text(34)}) {
        cues.push_back(BattleCue{.kind = CueKind::Message, .part = part});
      }
      cues.push_back(BattleCue::message(0, 5));
      cues.push_back(BattleCue::of(CueKind::WaitStart));
      return flow(14, a);
    case 14:
      if (!message_read()) return a;
      return flow(15, a);
    case 15: {
      cues.push_back(BattleCue::message(0, 1));
      cues.push_back(BattleCue::message(0, 2));
      cues.push_back(BattleCue{.kind = CueKind::Message,
                               .part = item(static_cast<std::uint16_t>(kCommandDescriptions + command_id))});
      cues.push_back(BattleCue::message(0, 5));
      BattleAction next = flow(16, a);
      next.step = 0;
      return next;
    }
    case 16: {
      busy = 1;
      BattleAction next = flow(22, a);
      // A stage with no flags shows nothing and goes to 22 with arg 1.
      if (f == 0) {
        next.arg = 1;
        return next;
      }
      if ((f & kDestruction) != 0) return flow(19, a);
      // A reserve stage whose row has advanced retreats it first: action 0 glides it back, 1 ends
      // the move, and 2 leads through 21 to building the targets.
      if ((f & kReserve) != 0 && row_advanced[move_side] == 1 && retreat_front_row(move_side)) return flow(0, a);
      build_command_targets(f, 0);
      next.arg = 0;
      // With effects queued or both sides to cover, the stage goes through 17; otherwise straight
      // to 22 with arg 0.
      if ((f & kBothSides) != 0 || hit_effects) next.kind = 17;
      return next;
    }
    case 0: {
      BattleAction next = a;
      if (glide_slides(next.counter)) next = flow(1, a);
      return next;
    }
    case 1:
      finish_row_move(move_side);
      row_advanced[move_side] = 0;
      return flow(2, a);
    case 2:
    case 20:
      return flow(21, a);
    case 17: {
      if (hit_effects) {
        // The effects are stepped once per frame until none remain.
        step_results();
        return a;
      }
      if ((f & kDestruction) != 0) {
        for (Side& side : units) {
          for (Place& p : side) {
            if (p && (p->flags & kLeaving) != 0) p->flags |= kUnitOut;
          }
        }
      }
      // A both-sides stage comes back once for side 1 through 18; arg 1 marks that second run.
      if (a.arg == 0 && (f & kBothSides) != 0) return flow(18, a);
      BattleAction next = flow(22, a);
      next.arg = 0;
      return next;
    }
    case 18: {
      build_command_targets(f, 1);
      BattleAction next = flow(17, a);
      next.arg = 1;
      return next;
    }
    case 19:
    case 21: {
      build_command_targets(f, 0);
      BattleAction next = flow(17, a);
      next.arg = 0;
      return next;
    }
    case 22: {
      // With arg 0 and no destruction, one more frame passes, with arg set to 1, before moving on.
      if (a.arg == 0 && (f & kDestruction) == 0) {
        BattleAction next = a;
        next.arg = 1;
        return next;
      }
      // After stage 0, stage 1 runs from 16 with step 1; after stage 1 the command ends through
      // 23.
      if (s == 0) {
        BattleAction next = flow(16, a);
        next.step = 1;
        return next;
      }
      return flow(23, a);
    }
    case 23: {
      busy = 0;
      // When results were on side 0, each living own panel row is refreshed and selected.
      if (!results.empty() && results.front().target.side == 0) {
        for (const std::size_t slot : living_slots(units, 0, 0, kSideSlots)) {
          refresh_panel_row(slot);
          select_panel_row(slot);
        }
      }
      window_wait = WindowWait{true, 1};
      cues.push_back(BattleCue::message(0, 1));
      cues.push_back(BattleCue::message(0, 2));
      BattleAction next = flow(25, a);
      // stage 1 marks a command given; 24 sets 0 for a refusal, and 25 copies it into
      // command_given.
      next.stage = 1;
      return next;
    }
    case 24: {
      cues.push_back(BattleCue::message(0, 1));
      cues.push_back(BattleCue::message(0, 2));
      BattleAction next = flow(25, a);
      next.stage = 0;
      return next;
    }
    case 25:
      command_given = a.stage;
      return BattleAction{.kind = act::kFinished};
    default:
      return BattleAction{.kind = act::kFinished};
  }
}

}  // namespace game
