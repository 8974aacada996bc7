// Items in the round: a player unit uses one repair item from the party's stock on a unit of its
// side: the list with its stock counts, the target cursor, the item's effect, the heal effect and
// its message, and the ending that tells the phase machine whether an item was used.

#include <algorithm>
#include <limits>

#include "base/bytes.hpp"
#include "battle_shared.hpp"
#include "formats/state_offsets.hpp"
#include "game-core/battle/battle.hpp"
#include "game-core/battle/commands.hpp"

namespace game {
namespace {

namespace act = battle_action;
namespace st = formats::state;

// Rows per page of the item list; page p shows held_items entries 6p to 6p+5.
constexpr std::size_t kItemPage = 6;
constexpr std::uint8_t kLastListedKind = 5;  // kind 6 is never listed
constexpr std::uint16_t kItemNames = 241;
constexpr std::uint16_t kItemDescriptions = 63;
constexpr std::uint16_t kRepairedText = 70;
constexpr std::uint16_t kPadBlank = 106;
constexpr std::uint8_t kNameWidth = 9;
constexpr std::uint32_t kHealEffect = 1;
// Scripts queued in order to open the item list, before the first page is drawn.
constexpr std::array<std::uint16_t, 4> kListOpening{7, 5, 16, 9};

// Every stage of the item use comes back as a kItemUse action carrying the stage the phase machine
// should call next.
BattleAction item_stage(std::uint8_t stage) { return BattleAction{.kind = act::kItemUse, .stage = stage}; }

// What an item of `kind` restores to a unit: the HP gained (0 for the kinds that only free it).
std::int32_t apply_item(UnitSlot& unit, std::uint8_t kind) {
  // Kinds 0 to 2 and 5 add HP; kinds 3 and 4 only clear kBound, 4 also refills HP, and both return
  // 0 even when HP changed.
  std::int32_t amount = 0;
  switch (kind) {
    case 0:
      amount = 300;
      break;
    case 1:
      amount = 150;
      break;
    case 2:
      amount = 50;
      break;
    case 3:
      unit.flags &= static_cast<std::uint16_t>(~kBound);
      return 0;
    case 4:
      unit.flags &= static_cast<std::uint16_t>(~kBound);
      unit.hp = unit.max_hp;
      return 0;
    case 5:
      amount = unit.max_hp >> 1;
      break;
    default:
      return 0;
  }
  // A broken image can hold a negative maximum, which makes the half-maximum item a loss.
  const std::int64_t raised =
      std::clamp<std::int64_t>(std::int64_t{unit.hp} + amount, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max());
  const std::int32_t before = unit.hp;
  // The cap is max_hp unless HP already exceeds it, so a raise never lowers HP: with hp 200 and
  // max 250, kind 0 raises 500 and leaves 250, a gain of 50.
  unit.hp = static_cast<std::int32_t>(std::min<std::int64_t>(std::max(unit.hp, unit.max_hp), raised));
  // The gain is measured after capping, so the result shows the change actually made, not the
  // item's full amount.
  return static_cast<std::int32_t>(std::int64_t{unit.hp} - before);
}

}  // namespace

void Battle::show_item_description() {
  // For example, page 1 with the cursor on row 2 points at entry 8; past the end of the list no
  // kind is found and only the clearing cue is queued.
  const std::uint64_t at = item_page * kItemPage + item_cursor_row;
  const std::optional<std::uint8_t> kind = at < held_items.size() ? std::optional(held_items[at]) : std::nullopt;
  // The description is redrawn only when the pointed kind changes or nothing is marked shown;
  // cancelling the target clears item_shown to force a redraw.
  if (kind && item_shown != 0 && item_shown_kind == *kind) return;
  cues.push_back(BattleCue::message(0, 7));
  if (kind) {
    cues.push_back(BattleCue{.kind = CueKind::Message,
                             .part = MessagePart{6, 0, static_cast<std::uint16_t>(*kind + kItemDescriptions)}});
  }
  item_shown = kind ? 1 : 0;
  item_shown_kind = kind.value_or(0);
}

BattleAction Battle::use_item(std::uint8_t stage) {
  // Shared close for stages 11 and 12: when the item went to the player side, every living panel
  // row is refreshed, and stage 1 is returned so item_used becomes 1.
  const auto ending = [this] {
    busy = 0;
    if (!results.empty() && results.front().target.side == 0) {
      for (const std::size_t slot : living_slots(units, 0, 0, kSideSlots)) {
        refresh_panel_row(slot);
        select_panel_row(slot);
      }
    }
    window_wait = WindowWait{true, 2};
    cues.push_back(BattleCue::message(0, 1));
    cues.push_back(BattleCue::message(0, 2));
    return item_stage(1);
  };
  switch (stage) {
    case 0:
    case 1:
      // Stage 0 (cancelled) or 1 (item used) is stored as item_used for the phase machine, then
      // the action finishes.
      item_used = stage;
      return BattleAction{.kind = act::kFinished};
    case 2:
      for (const std::uint16_t script : kListOpening) cues.push_back(BattleCue::message(0, script));
      // Only kinds 0 to 5 are listed; the page, cursor and shown description are reset for a fresh
      // list.
      held_items = owned_battle_items(state_image, 0, kLastListedKind);
      item_page = 0;
      item_cursor_row = 0;
      item_target = 0;
      item_shown = 0;
      item_shown_kind = 0;
      item_kind = 0;
      return item_stage(3);
    case 3: {
      show_item_description();
      cues.push_back(BattleCue::message(0, 11));
      cues.push_back(BattleCue::message(0, 9));
      cues.push_back(BattleCue::of(CueKind::TextWindow, 2));
      // first is clamped to the list size, so a page past the end draws no rows; with 8 items,
      // page 1 draws rows 6 and 7.
      const std::size_t first = std::min<std::size_t>(item_page * kItemPage, held_items.size());
      const std::size_t last = std::min(first + kItemPage, held_items.size());
      const base::ByteReader image(state_image);
      for (std::size_t i = first; i < last; ++i) {
        const std::uint8_t kind = held_items[i];
        if (i > first) cues.push_back(BattleCue::message(1, kRowBreak));
        cues.push_back(BattleCue::message(5, static_cast<std::uint16_t>(kind + kItemNames)));
        cues.push_back(BattleCue::of(CueKind::PadLine, 0, kPadBlank, kNameWidth));
        // Each stock count is read from the state image at kItemCounts plus the kind and shown as
        // two digits; a read past the image shows 0.
        const std::uint8_t count = image.u8(st::kItemCounts + kind).value_or(0);
        for (const MessagePart& part : number_parts(count, 2, 0))
          cues.push_back(BattleCue{.kind = CueKind::Message, .part = part});
      }
      cues.push_back(BattleCue::of(CueKind::TextWindow, 1));
      cues.push_back(BattleCue::message(0, 9));
      return item_stage(4);
    }
    case 4:
      cues.push_back(BattleCue::message(0, 15));
      cues.push_back(BattleCue::of(CueKind::ItemAnswer));
      return item_stage(5);
    case 5:
      // Stage 5 returns itself and never moves on within this method.
      return item_stage(5);
    case 6: {
      const SlotList standing = living_slots(units, 0, 0, kSideSlots);
      // The cursor starts on the first living player slot, or slot 0 if none stand.
      item_target = standing.empty() ? 0 : standing.front();
      cursor = TargetCursor{true, item_target};
      ++panel_version;
      const std::array<MessagePart, 1> prompt{MessagePart{1, 0, kCursorPrompt}};
      queue_message(prompt, std::nullopt);
      cues.pop_back();
      return item_stage(7);
    }
    case 7: {
      move_target_cursor(item_target);
      // Only buttons newly down this frame count, so holding confirm does not use a second item.
      const auto pressed = static_cast<std::uint16_t>(buttons & ~previous_buttons);
      if ((pressed & (1u << 4)) != 0) {
        // item_target is clamped to the last slot before indexing the unit array.
        const std::size_t slot = static_cast<std::size_t>(std::min<std::uint64_t>(item_target, kSideSlots - 1));
        std::int32_t gain = 0;
        if (Place& target = units[0][slot]) gain = apply_item(*target, item_kind);
        const std::size_t at = st::kItemCounts + item_kind;
        // The stock drops only when its byte lies inside the image and is above 0, so it never
        // wraps below zero.
        if (at < state_image.size() && state_image[at] > 0) --state_image[at];
        results = {
            ResultEntry{.target = UnitRef{0, slot}, .amount = gain, .flags = kResultLanded, .kind = kResultHealed}};
        cursor.shown = false;
        return item_stage(8);
      }
      if ((pressed & (1u << 5)) != 0) {
        cues.push_back(BattleCue::of(CueKind::Sound, 0, 63));
        cursor.shown = false;
        item_shown = 0;
        // Cancelling the target goes back to redrawing the list page, not to the item answer.
        return item_stage(3);
      }
      return item_stage(7);
    }
    case 8:
      busy = 1;
      effect_stage = 0xFF;  // the heal effect runs by itself, without the attack's passes
      result_step = kResultShown;
      queue_hit_effects(kHealEffect);
      return item_stage(9);
    case 10:
    case 11:
    case 12:
      break;
    default:  // 9 and any stage past 13
      // Stages 9 and above 13 repeat while hit effects remain, stepping the results each call,
      // then fall through to the message stage 10.
      if (stage != 13) {
        if (hit_effects) {
          step_results();
          return item_stage(stage);
        }
        stage = 10;
      }
      break;
  }
  switch (stage) {
    case 10:
      // Kinds 3 and 4 report by naming the target with a per-kind text instead of an HP amount,
      // and move straight to the closing step.
      if (item_kind == 3 || item_kind == 4) {
        cues.push_back(BattleCue::message(0, 7));
        cues.push_back(BattleCue::message(0, 5));
        for (const MessagePart& part :
             unit_name_parts(results.empty() ? std::nullopt : std::optional(results.front().target))) {
          cues.push_back(BattleCue{.kind = CueKind::Message, .part = part});
        }
        cues.push_back(BattleCue::message(6, static_cast<std::uint16_t>(kRepairedText + item_kind)));
        cues.push_back(BattleCue::message(0, 5));
        cues.push_back(BattleCue::of(CueKind::WaitStart));
        result_step = kStepClosing;
      } else {
        heal_message(0);
      }
      return item_stage(11);
    case 11:
      step_results();
      // The ending runs once the result steps reach the start of effects, or after lingering more
      // than 3 steps.
      if (result_step == kStepEffectsStart || (result_step == kStepLinger && result_wait > 3)) {
        result_step = kResultShown;
        return ending();
      }
      return item_stage(11);
    case 12:
      return ending();
    default:  // 13: cancelled
      // Cancelling returns stage 0, so item_used records that no item was used.
      cues.push_back(BattleCue::message(0, 1));
      cues.push_back(BattleCue::message(0, 2));
      return item_stage(0);
  }
}

}  // namespace game
