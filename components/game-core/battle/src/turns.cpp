// Rounds and unit turns: the round's start and its rules, the row advance, the expired statuses and
// their messages, the pause and the turn prompt, a turn's beginning and end, and the names that
// messages give units.

#include <algorithm>

#include "game-core/battle/ai.hpp"
#include "game-core/battle/battle.hpp"
#include "game-core/battle/commands.hpp"

namespace game {
namespace {

namespace ph = battle_phase;
namespace act = battle_action;

// Round rules and round flags.
constexpr std::uint16_t kRuleNoSecondParts = 0x20;
constexpr std::uint16_t kRuleNoFirstParts = 0x40;
// A unit carrying this flag makes start_new_round run even with no rules, and doubles the EP cost
// of that unit's present parts.
constexpr std::uint16_t kRoundDoubled = 0x08;
// Units carrying this flag get code 14 from begin_unit_turn and take no turn.
constexpr std::uint16_t kRoundSkips = 0x01;

// Part flag bits the round rules switch off.
constexpr std::uint32_t kPartBit0 = 0x1;
constexpr std::uint32_t kPartBit8 = 0x100;

// glide_slides steps the entries on 14 frames and snaps them to their targets on the 15th.
constexpr std::uint32_t kGlideFrames = 15;
// The most distinct expired-status sources kept for messages in one pass.
constexpr std::size_t kExpiredLimit = 36;
// kPause raises `stage` on 24 calls and finishes on the 25th.
constexpr std::uint8_t kPauseFrames = 24;

// Shades.
constexpr std::uint8_t kShadeCannotAct = 24;
constexpr std::uint8_t kShadeWaiting = 12;

// Message scripts.
constexpr std::uint16_t kExpiredText = 87;
// Scripts from 88 name units by letter in slot order, one script per position.
constexpr std::uint16_t kFirstLetter = 88;
constexpr std::uint16_t kPromptLabel = 16;
constexpr std::uint16_t kPromptText = 5;

// An occupied place whose unit is not out.
bool standing(const Place& p) { return p.has_value() && !p->out(); }

MessagePart text(std::uint16_t script) { return MessagePart{1, 0, script}; }

}  // namespace

void Battle::start_new_round() {
  const bool doubled = std::any_of(units.begin(), units.end(), [](const Side& side) {
    return std::any_of(side.begin(), side.end(),
                       [](const Place& p) { return p && (p->round_flags & kRoundDoubled) != 0; });
  });
  // Does nothing unless a part rule is set or some unit is doubled.
  if ((round_rules & (kRuleNoSecondParts | kRuleNoFirstParts)) == 0 && !doubled) return;

  // Saves every side's parts before changing them, with empty slots saved as empty arrays, so
  // end_unit_turn can restore them when the round ends.
  round_snapshot.emplace();
  for (std::size_t side = 0; side < 2; ++side) {
    for (std::size_t s = 0; s < kSideSlots; ++s) {
      (*round_snapshot)[side][s] = units[side][s] ? units[side][s]->parts : std::array<PartSlot, 6>{};
    }
  }
  const bool second = (round_rules & kRuleNoSecondParts) != 0;
  const bool first = (round_rules & kRuleNoFirstParts) != 0;
  for (Side& side : units) {
    for (Place& place : side) {
      if (!place) continue;
      for (PartSlot& part : place->parts) {
        if (part.present == 0) continue;
        const bool bit0 = (part.flags & kPartBit0) != 0;
        const bool bit8 = (part.flags & kPartBit8) != 0;
        // With only the second rule, parts with bit 8 are removed. With only the first, parts with
        // bit 0 but not bit 8 are removed. With both, parts with either bit are removed.
        if ((second && (bit8 || (first && bit0))) || (!second && first && bit0 && !bit8)) part.present = 0;
      }
      if ((place->round_flags & kRoundDoubled) == 0) continue;
      for (PartSlot& part : place->parts) {
        // The doubling is done in 16 bits and wraps. For example, 20 becomes 40, and a cost of
        // 0x8000 becomes 0.
        if (part.present != 0)
          part.ep_cost =
              static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint16_t>(part.ep_cost) << 1));
      }
    }
  }
}

void Battle::finish_row_move(std::size_t side) {
  std::erase_if(slides, [side](const SlideEntry& e) { return e.side == side; });
  for (std::size_t s = 0; s < kSideSlots; ++s) {
    const Place& p = units[side][s];
    // Units that cannot act and are not out get the cannot-act shade again after moving.
    if (p && (p->flags & kUnitCannotAct) != 0 && !p->out()) slot_shades[kSideSlots * side + s] = kShadeCannotAct;
  }
  row_advanced[side] = 1;
}

// `step` is the side, `stage` 0 while a side is looked at and 1 while its units glide.
void Battle::advance_rows() {
  const auto next_side = [this] {
    ++action.step;
    action.stage = 0;
    action.counter = 0;
    if (action.step >= 2) {
      busy = 0;
      action = BattleAction{.kind = act::kFinished};
    }
  };
  const std::size_t side = action.step;
  if (action.stage == 0) {
    const Side& places = units[side];
    // A side moves only when none of front slots 0 to 2 holds a standing unit. Each standing unit
    // in back slot k + 3 then moves to slot k.
    if (standing(places[0]) || standing(places[1]) || standing(places[2])) return next_side();
    bool moved = false;
    for (std::size_t k = 0; k < 3; ++k) {
      if (standing(places[k + 3])) {
        move_unit(side, k + 3, k);
        moved = true;
      }
    }
    if (!moved) return next_side();
    busy = 1;
    action.stage = 1;
    return;
  }
  // One glide frame per call. When the glide completes, the side is finished and the next side
  // starts, and after side 1 the action ends and `busy` is cleared.
  if (glide_slides(action.counter)) {
    finish_row_move(side);
    next_side();
  }
}

// Counter values 0 to 13 add the step to each entry, and 14 snaps each entry to its target. Once
// the counter reaches 15 it stops changing and every call returns true. The additions are done
// unsigned so they wrap instead of overflowing a signed value.
bool Battle::glide_slides(std::uint32_t& counter) {
  if (counter < kGlideFrames) {
    for (SlideEntry& e : slides) {
      if (counter == kGlideFrames - 1) {
        e.x = e.target_x;
        e.y = e.target_y;
      } else {
        e.x = static_cast<std::int32_t>(static_cast<std::uint32_t>(e.x) + static_cast<std::uint32_t>(e.step_x));
        e.y = static_cast<std::int32_t>(static_cast<std::uint32_t>(e.y) + static_cast<std::uint32_t>(e.step_y));
      }
    }
    ++counter;
  }
  return counter == kGlideFrames;
}

void Battle::collect_expired_statuses() {
  for (Side& side : units) {
    for (Place& place : side) {
      if (!standing(place)) continue;
      for (StatusEntry& s : place->statuses) {
        // Only statuses with no turns left that still name a source are taken. Clearing the source
        // keeps a status from being collected twice.
        if (s.turns != 0 || s.source_part == 0) continue;
        const bool known =
            std::find(expired_messages.begin(), expired_messages.end(), s.source_part) != expired_messages.end();
        if (!known && expired_messages.size() < kExpiredLimit) expired_messages.push_back(s.source_part);
        s.source_part = 0;
      }
    }
  }
}

// Kind 29: `stage` 0 waits for the message box, 1 lets a frame pass, 2 takes the next number.
void Battle::announce_expired_statuses() {
  switch (action.stage) {
    case 0:
      // Waits until nothing is pending, no cues are queued and the message wait is in state 4,
      // then resets that state.
      if (pending || !cues.empty() || message_wait.state != 4) return;
      message_wait.state = 0;
      action.stage = 1;
      return;
    case 1:
      action.stage = 2;
      return;
    default:
      // `arg` indexes the message just shown, and run_action already queued entry 0. With three
      // entries, entries 1 and 2 follow, and then 2 + 1 ≥ 3 clears the list and finishes.
      if (action.arg + 1 >= expired_messages.size()) {
        expired_messages.clear();
        action = BattleAction{.kind = act::kFinished};
        return;
      }
      ++action.arg;
      {
        const std::array<MessagePart, 2> parts{MessagePart{7, 0, expired_messages[action.arg]}, text(kExpiredText)};
        queue_message(parts, std::nullopt);
      }
      action.stage = 0;
      return;
  }
}

void Battle::turn_prompt() {
  const auto who = current_entry();
  switch (action.stage) {
    case 0: {
      // With no entry, `acting` equals the array size, so no slot gets the acting shade.
      const std::size_t acting = who ? kSideSlots * who->side + who->slot : slot_shades.size();
      for (std::size_t i = 0; i < slot_shades.size(); ++i) {
        const Place& p = units[i / kSideSlots][i % kSideSlots];
        slot_shades[i] = p && (p->flags & kUnitCannotAct) != 0 ? kShadeCannotAct : i == acting ? 0 : kShadeWaiting;
      }
      cues.push_back(BattleCue::message(0, 6));
      cues.push_back(BattleCue::message(0, 7));
      cues.push_back(BattleCue::message(3, kPromptLabel));
      for (const MessagePart& part : unit_name_parts(who))
        cues.push_back(BattleCue{.kind = CueKind::Message, .part = part});
      cues.push_back(BattleCue{.kind = CueKind::Message, .part = text(kPromptText)});
      cues.push_back(BattleCue::message(0, 5));
      // Player units (side 0) go on to stage 1 for input. Other units skip to the AI plan.
      action.stage = who && who->side == 0 ? 1 : 3;
      return;
    }
    case 1:
      cues.push_back(BattleCue::message(0, request.option_byte() == 1 && request.bytes[0] != 0 ? 26 : 4));
      action.stage = 2;
      return;
    case 2:
      // Stage 2 only waits here.
      return;
    default:
      if (who) {
        plan = plan_ai_turn(units, who->side, who->slot, terrain[who->side], rng, frame_word);
        command_ready = 1;
        // Command 0 follows a found plan, and 1 is used when the planner gives none.
        command = plan ? 0 : 1;
      }
      action = BattleAction{.kind = act::kFinished};
      return;
  }
}

void Battle::run_action() {
  switch (action.kind) {
    case act::kRowAdvance:
      advance_rows();
      break;
    case act::kExpiredStatuses:
      // The first call collects sources. The next call either finishes when there are none or
      // queues entry 0 and hands over to kStatusMessages.
      if (action.stage == 0) {
        collect_expired_statuses();
        action.stage = 1;
      } else if (expired_messages.empty()) {
        action = BattleAction{.kind = act::kFinished};
      } else {
        const std::array<MessagePart, 2> parts{MessagePart{7, 0, expired_messages[0]}, text(kExpiredText)};
        queue_message(parts, std::nullopt);
        action = BattleAction{.kind = act::kStatusMessages};
      }
      break;
    case act::kStatusMessages:
      announce_expired_statuses();
      break;
    case act::kPause:
      if (action.stage < kPauseFrames) {
        ++action.stage;
      } else {
        action = BattleAction{.kind = act::kFinished};
      }
      break;
    case act::kTurnPrompt:
      turn_prompt();
      break;
    case act::kResultDisplay:
      show_results();
      break;
    case act::kItemUse:
      action = use_item(action.stage);
      break;
    default:
      // Kinds up to kLastFlowStep belong to the command flow. Any other kind except idle is ended.
      if (action.kind <= kLastFlowStep) {
        action = run_command_flow(action);
      } else if (action.kind != act::kIdle) {
        action = BattleAction{.kind = act::kFinished};
      }
      break;
  }
}

std::optional<UnitRef> Battle::current_entry() const {
  if (turn_index >= turn_order.size()) return std::nullopt;
  const UnitRef who = turn_order[turn_index];
  // Entries with a side above 1 or a slot past the side are treated as no entry.
  if (who.side > 1 || who.slot >= kSideSlots) return std::nullopt;
  return who;
}

UnitSlot* Battle::acting_unit() {
  const auto who = current_entry();
  if (!who || !units[who->side][who->slot]) return nullptr;
  return &*units[who->side][who->slot];
}

std::vector<MessagePart> Battle::unit_name_parts(std::optional<UnitRef> who) const {
  std::vector<MessagePart> parts;
  if (!who || who->side > 1 || who->slot >= kSideSlots || !units[who->side][who->slot]) return parts;
  const std::uint16_t kind = units[who->side][who->slot]->kind;
  parts.push_back(MessagePart{2, 0, kind});
  // Units of one kind on a side are told apart by a letter in slot order.
  const SlotList same = slots_of_kind(units, who->side, 0, kSideSlots, kind);
  // For example, if units of one kind stand in slots 1, 3 and 4, the unit in slot 3 gets the
  // letter script 89. A kind with only one unit gets no letter.
  if (same.size() > 1) {
    const auto position = static_cast<std::uint16_t>(std::find(same.begin(), same.end(), who->slot) - same.begin());
    parts.push_back(text(static_cast<std::uint16_t>(kFirstLetter + position)));
  }
  return parts;
}

void Battle::announce_acting_unit(std::uint16_t label) {
  std::vector<MessagePart> parts = unit_name_parts(current_entry());
  parts.push_back(text(label));
  queue_message(parts, std::nullopt);
}

std::uint8_t Battle::begin_unit_turn() {
  const auto who = current_entry();
  const UnitSlot* unit = acting_unit();
  // Returns 30 when there is no unit or it is out, 14 when it cannot act or skips, and otherwise
  // 13 after clearing the last plan and opening the prompt. `who` is set whenever `unit` is.
  if (unit == nullptr || unit->out()) return 30;
  if ((unit->flags & kUnitCannotAct) != 0 || (unit->round_flags & kRoundSkips) != 0) return 14;
  command_ready = 0;
  plan.reset();
  if (who->side == 0) select_panel_row(who->slot);
  action = BattleAction{.kind = act::kTurnPrompt};
  return 13;
}

std::uint8_t Battle::end_unit_turn() {
  if (const auto who = current_entry(); who && who->side == 0) {
    if (units[0][who->slot]) refresh_panel_row(who->slot);
    select_panel_row(who->slot);
  }
  for (Side& side : units) {
    for (Place& p : side) {
      // Units marked as leaving become out here, at the end of the turn.
      if (p && (p->flags & kUnitLeaving) != 0) p->flags |= kUnitOut | 0x0800;
    }
  }
  // A defeat check happens before the turn index moves.
  if (side_defeated()) return ph::kDecide;
  ++turn_index;
  // Returns 10 while entries remain in the order. Past the last entry the round ends: statuses
  // lose a turn, round flags are cleared, parts are restored from the snapshot, and the rules are
  // reset.
  if (turn_index < turn_order.size()) return 10;

  turn_index = 0;
  for (std::size_t side = 0; side < 2; ++side) {
    for (std::size_t s = 0; s < kSideSlots; ++s) {
      Place& p = units[side][s];
      if (!p) continue;
      for (StatusEntry& status : p->statuses) {
        if (status.turns != 0) --status.turns;
      }
      p->round_flags = 0;
      if (round_snapshot) p->parts = (*round_snapshot)[side][s];
    }
  }
  round_rules = 0;
  round_snapshot.reset();
  return 2;
}

}  // namespace game
