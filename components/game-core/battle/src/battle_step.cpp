/*
 * Advances a battle by one frame. Battle::step masks the held buttons, then either spends a hold
 * frame or runs the outer intro, ending and closing states or the numbered round phases; it then
 * steps the intro screens and either the attack scene or the current action and cue queue, and
 * finishes with end_of_step. Round phases talk to the rest only through shared fields: they queue
 * BattleCue entries, set action and poll until it reaches kFinished, and read what menu_completion
 * and the answer handlers copy out of the menu runner's registers. take_cues drains cues in order
 * and keeps at most one script message pending at a time. Fades, message waits and the readouts
 * run on counters that end_of_step advances once per step.
 */
#include <algorithm>

#include "base/bytes.hpp"
#include "battle_shared.hpp"
#include "formats/progress.hpp"
#include "game-core/battle/ai.hpp"
#include "game-core/battle/battle.hpp"
#include "game-core/battle/ending.hpp"
#include "game-core/text/windows.hpp"

namespace game {
namespace {

namespace ph = battle_phase;
namespace act = battle_action;

// update_readouts treats a fresh press of this bit as a toggle for the readouts.
constexpr std::uint16_t kButtonL = 1u << 8;
constexpr std::uint16_t kOverlayPreference = 1u << 12;  // in the image's first word
constexpr std::uint16_t kEncounterSong = 23;
constexpr std::uint8_t kNameWindowKind = 64;
constexpr std::uint16_t kCannotActLabel = 32;
constexpr std::uint16_t kGuardLabel = 26;
// Four byte fields packed low byte first (0, 0, 15, 2), passed to Windows::open when the
// OpenWindow cue opens window 0.
constexpr std::uint32_t kNameWindowRect = 0 | 0 << 8 | 15 << 16 | 2 << 24;

// Runner indexes.
constexpr std::size_t kMenuRunner = 0;
constexpr std::size_t kTextRunner = 1;
constexpr std::size_t kNameRunner = 2;

}  // namespace

// Maps a message selector to a runner index. Selectors 2, 4 and 5 all share runner 2. The selector
// must be below 8, which start_message checks before any part can become pending.
std::size_t Battle::runner_for(std::uint8_t selector) const noexcept {
  static constexpr std::array<std::size_t, 8> kRunners{0, 1, 2, 3, 2, 2, 4, 5};
  return kRunners[selector];
}

base::Expected<void, GameError> Battle::step(formats::RomImage rom, platform::ButtonSet held, Windows& windows) {
  previous_buttons = buttons;
  buttons = static_cast<std::uint16_t>(held.bits & platform::ButtonSet::kGameMask);
  // During hold frames only the counters move: no phase, cue, fade or readout work runs, and
  // end_of_step is skipped as well.
  if (hold_frames != 0) {
    --hold_frames;
    ++frame_count;
    ++frame_word;
    return {};
  }

  const std::uint8_t entry = phase;
  if (entry >= ph::kIntro) {
    run_outer_state();
  } else if (const auto next = run_round_phase(rom, entry); next && phase == entry) {
    phase = *next;
  }

  if (auto screens = run_intro_screens(rom, windows); !screens) return screens;

  if (phase == ph::kAttackScene) {
    if (auto stepped = step_attack_scene(rom, windows); !stepped) return stepped;
  } else {
    // Quiet means no message is running and no cues are queued. The intro scene, the ending steps
    // and most actions advance only then; a result display runs regardless.
    const bool quiet = !pending && cues.empty();
    if (quiet && phase == ph::kIntro) run_intro_scene();
    if (quiet && phase == ph::kEndingSteps) run_ending_step(rom);
    if (action.kind != act::kIdle && action.kind != act::kFinished && (action.kind == act::kResultDisplay || quiet)) {
      run_action();
    }
    if (auto taken = take_cues(rom, windows); !taken) return taken;
    // These actions can run twice in one step: a second time after take_cues, if it left nothing
    // pending and nothing queued. Item use qualifies only at stages 0 and 1.
    const bool second = (action.kind == act::kItemUse && action.stage < 2) || action.kind == 16 || action.kind == 25;
    if (second && !pending && cues.empty()) run_action();
  }

  end_of_step(windows);
  ++frame_count;
  ++frame_word;
  return {};
}

void Battle::run_outer_state() {
  switch (phase) {
    case ph::kIntro:
      // A decided outcome skips the rounds and goes straight to the ending.
      if (intro_scene == kIntroFinished) phase = outcome == BattleOutcome::Undecided ? 0 : ph::kEndingBegins;
      break;
    case ph::kEndingBegins:
      ending_step = 1;
      phase = ph::kEndingSteps;
      break;
    case ph::kEndingSteps:
      if (ending_step == kEndingFinished) phase = ph::kClosingFadeStart;
      break;
    case ph::kClosingFadeStart:
      fade_timer = 0;
      fade_mode = 1;
      phase = ph::kClosingFade;
      break;
    case ph::kClosingFade:
      if (fade_done()) phase = ph::kClosingCue;
      break;
    case ph::kClosingCue:
      cues.push_back(BattleCue::message(0, 1));
      phase = ph::kFinished;
      break;
    default:
      break;
  }
}

// Reports a fade's end exactly once. It needs fade_timer above kFadeLength, which happens after
// update_fade has run 35 times since a reset to 0. It then sets mode 2, which freezes update_fade
// and makes later calls return false.
bool Battle::fade_done() {
  if (fade_mode == 2 || fade_timer <= kFadeLength) return false;
  fade_mode = 2;
  return true;
}

// True only when the action has reached kFinished. The action is then reset to a default
// BattleAction so the next phase can start its own.
bool Battle::wait_for_action() {
  if (action.kind != act::kFinished) return false;
  action = BattleAction{};
  return true;
}

// Runs round phase entry and returns the phase to move to, or nothing to stay. A phase that starts
// an action moves on at once, and the following phase polls wait_for_action.
std::optional<std::uint8_t> Battle::run_round_phase(formats::RomImage rom, std::uint8_t entry) {
  switch (entry) {
    case 0:
      cues.push_back(BattleCue::of(CueKind::Song, 0, request.bytes[0] != 0 ? request.song_byte() : kEncounterSong));
      return 1;
    case 1:
      return side_defeated() ? ph::kDecide : 2;
    case 2:
      reset_slot_shade();
      cues.push_back(BattleCue::message(0, 6));
      cues.push_back(BattleCue::message(0, 7));
      cues.push_back(BattleCue::message(1, 59));
      cues.push_back(BattleCue::message(0, 5));
      // The last message is the round menu script: 25 in scripted battles, 3 otherwise. Only
      // menu_completion leaves kRoundMenu, because that phase returns nothing.
      cues.push_back(BattleCue::message(0, scripted_battle != 0 ? 25 : 3));
      return ph::kRoundMenu;
    case ph::kRoundMenu:
      return std::nullopt;
    case 4:
      // The round count saturates instead of wrapping.
      if (stats.rounds != 0xFFFFFFFFu) ++stats.rounds;
      start_new_round();
      action = BattleAction{.kind = act::kRowAdvance};
      return 5;
    case 5:
      return wait_for_action() ? std::optional<std::uint8_t>(6) : std::nullopt;
    case 6:
      action = BattleAction{.kind = act::kExpiredStatuses};
      return 7;
    case 7:
      return wait_for_action() ? std::optional<std::uint8_t>(8) : std::nullopt;
    case 8:
      // Bit 0x08 gives order mode 1 and wins over bit 0x10, which gives mode 2; with neither bit
      // the mode is 0.
      turn_order_mode = (round_rules & 0x08) != 0 ? 1 : (round_rules & 0x10) != 0 ? 2 : 0;
      turn_order = order_round_turns(units, turn_order_mode, rng, frame_word);
      turn_index = 0;
      return 9;
    case 9:
    case 10: {
      // Each turn draws fresh percentages in 0..99. It also clears the half-damage flag that phase
      // 16 sets, so a guard lasts until that unit's next turn.
      for (std::uint16_t& p : percentages) p = static_cast<std::uint16_t>(draw_random() % 100);
      excess_accuracy = 0;
      if (turn_index < turn_order.size()) {
        const UnitRef who = turn_order[turn_index];
        if (who.side <= 1 && who.slot < kSideSlots && units[who.side][who.slot]) {
          units[who.side][who.slot]->flags &= static_cast<std::uint16_t>(~kUnitHalfDamage);
        }
      }
      panel_focus = 0;
      action = BattleAction{.kind = act::kPause};
      return 11;
    }
    case 11:
      return wait_for_action() ? std::optional<std::uint8_t>(12) : std::nullopt;
    case 12:
      return begin_unit_turn();
    case 13: {
      std::uint8_t next = 30;
      // A command recorded by menu_completion routes as follows: 0 goes to the fade before the
      // attack scene, 1 to guarding, 2 to item use. Any other command, or none, ends the turn at
      // 30.
      if (command_ready != 0 && command <= 2) next = command == 0 ? 18 : command == 1 ? 16 : 22;
      return wait_for_action() ? std::optional<std::uint8_t>(next) : std::nullopt;
    }
    case 14:
      announce_acting_unit(kCannotActLabel);
      return 15;
    case 15:
    case 17:
      // Waits until update_message_wait reaches state 4, then resets it to 0 for the next wait.
      if (message_wait.state != 4) return std::nullopt;
      message_wait.state = 0;
      return 30;
    case 16:
      if (turn_index < turn_order.size()) {
        const UnitRef who = turn_order[turn_index];
        if (who.side <= 1 && who.slot < kSideSlots && units[who.side][who.slot]) {
          units[who.side][who.slot]->flags |= kUnitHalfDamage;
        }
      }
      announce_acting_unit(kGuardLabel);
      return 17;
    case 18:
      fade_timer = 0;
      fade_mode = 1;
      return 19;
    case 19:
      return fade_done() ? std::optional<std::uint8_t>(20) : std::nullopt;
    case 20:
      return build_attack_scene(rom);
    case ph::kAttackScene:
      return attack_scene_ended();
    case 22:
      action = BattleAction{.kind = act::kItemUse, .stage = 2};
      return 23;
    case 23: {
      if (!wait_for_action()) return std::nullopt;
      // Bit 0 of item_used says whether an item was used, and item_used is reset to 2 afterwards.
      // If no item was used, the unit goes back to phase 12 to act again.
      const bool used = (item_used & 1) != 0;
      item_used = 2;
      if (!used) return 12;
      reset_slot_shade();
      return 30;
    }
    case 24:
      action = BattleAction{.kind = 3};
      return 25;
    case 25: {
      if (!wait_for_action()) return std::nullopt;
      // Bit 0 decides between starting the round at phase 4 and showing the round menu again at
      // phase 2.
      const bool given = (command_given & 1) != 0;
      command_given = 2;
      return given ? 4 : 2;
    }
    case 26: {
      const std::uint64_t entries = panel_entries.size();
      const std::uint64_t wide = 8 * entries + 18;
      // The panel lasts 8 frames per entry plus 18, falling back to 18 if that sum would not fit
      // in 32 bits. With 3 entries it lasts 42 frames, and message script 2 is queued on the step
      // where result_frames is still 40.
      const std::uint32_t limit = entries > (0xFFFFFFFFu - 18) / 8 ? 18 : static_cast<std::uint32_t>(wide);
      if (stats.result_frames == 0) {
        fade_level = 31;
        reset_slot_shade();
        panel_focus = 2;
      }
      if (stats.result_frames + 2 == limit) cues.push_back(BattleCue::message(0, 2));
      ++stats.result_frames;
      if (stats.result_frames < limit) return std::nullopt;
      stats.result_frames = 0;
      fade_timer = 0;
      // Mode 0 brings fade_level back from 31 to 0; phase 27 then returns to 12.
      fade_mode = 0;
      return 27;
    }
    case 27:
      return fade_done() ? std::optional<std::uint8_t>(12) : std::nullopt;
    case 28:
      action = BattleAction{.kind = act::kResultDisplay};
      return 29;
    case 29:
      return wait_for_action() ? std::optional<std::uint8_t>(30) : std::nullopt;
    case 30:
      return end_unit_turn();
    case ph::kDecide:
      // Nothing is returned, so the phase changes only through decide_outcome itself.
      decide_outcome();
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// Steps the pending message first and stops for this step while its runner is unfinished. A
// finished menu-runner message (selector 0) goes to menu_completion. Queued cues are then applied
// until the queue empties, a started message does not finish at once, or a cue returns false.
base::Expected<void, GameError> Battle::take_cues(formats::RomImage rom, Windows& windows) {
  if (cue_wait != 0) {
    --cue_wait;
    return {};
  }
  for (;;) {
    if (pending) {
      auto stepped = runners[runner_for(pending->selector)].step(rom, platform::ButtonSet{buttons}, windows);
      if (!stepped) return base::unexpected(script_error(std::move(stepped.error())));
      if (!*stepped) return {};
      const MessagePart done = *pending;
      pending.reset();
      if (done.selector == 0) menu_completion(done.script);
    }
    if (cues.empty()) return {};
    const BattleCue cue = cues.pop_front();
    auto applied = apply_cue(rom, cue, windows);
    if (!applied) return base::unexpected(std::move(applied.error()));
    if (!*applied) return {};
  }
}

// Selectors 8 and above are ignored. Selector 2 runs the script after the given number, and
// selector 4 runs 154 plus extra, so extra 3 runs script 157.
base::Expected<void, GameError> Battle::start_message(const MessagePart& part) {
  if (part.selector >= 8) return {};
  if (part.selector == 0 && part.script == 1) {
    // Menu script 1 gets a close wait of 3 when panel_version changed since the last such message,
    // else 2.
    runners[kMenuRunner].set_close_wait(panel_version == panel_version_seen ? 2 : 3);
    panel_version_seen = panel_version;
  }
  ScriptRunner& runner = runners[runner_for(part.selector)];
  // While a Capture cue is still queued, non-menu runners are not re-aimed and keep whatever
  // window they already had.
  if (part.selector != 0 && !cues.contains(CueKind::Capture)) aim(runner, text_window);
  std::uint64_t script = part.script;
  if (part.selector == 2) script += 1;
  if (part.selector == 4) script = 154u + part.extra;
  if (auto started = runner.start(script); !started) return base::unexpected(script_error(std::move(started.error())));
  pending = part;
  return {};
}

// False: stop taking cues this step.
base::Expected<bool, GameError> Battle::apply_cue(formats::RomImage rom, const BattleCue& cue, Windows& windows) {
  switch (cue.kind) {
    case CueKind::Message:
      if (auto started = start_message(cue.part); !started) return base::unexpected(std::move(started.error()));
      return true;
    case CueKind::WaitStart:
      message_wait.state = 1;
      return true;
    case CueKind::TextWindow:
      text_window = cue.arg;
      return true;
    case CueKind::WaitFrames:
      // Stops cue taking for this step and arg - 1 more. For example, arg 3 leaves cue_wait at 2,
      // which take_cues spends over the next two steps; arg 0 and arg 1 both stop only this step.
      cue_wait = cue.arg == 0 ? 0 : static_cast<std::uint8_t>(cue.arg - 1);
      return false;
    case CueKind::Fade:
      fade_timer = 0;
      // Only bit 0 is kept, so a cue selects mode 0 or 1, never the frozen mode 2.
      fade_mode = cue.arg & 1u;
      return true;
    case CueKind::Sound:
      sounds.push_back(cue.word);
      return true;
    case CueKind::Song:
      song_request = cue.word;
      return true;
    case CueKind::OpenWindow:
      windows.open(0, kNameWindowKind, kNameWindowRect, 0);
      aim(runners[kTextRunner], 0);
      aim(runners[kNameRunner], 0);
      return true;
    case CueKind::Capture: {
      std::u32string label;
      // Takes the line under window 0's cursor, using the shown lines when present. The label
      // stays empty if the window is unused or the cursor is past the last line. An out-of-range
      // entry index drops the label.
      if (const Window* w = windows.slot(0); w != nullptr && w->in_use()) {
        const auto& lines = w->shown ? *w->shown : w->lines;
        if (w->cursor < lines.size()) label = lines[w->cursor];
      }
      if (cue.value < panel_entries.size()) panel_entries[cue.value].label = std::move(label);
      return true;
    }
    case CueKind::PanelValues:
      if (cue.value < kSideSlots) {
        refresh_panel_row(cue.value);
        select_panel_row(cue.value);
      }
      return true;
    case CueKind::PadLine: {
      std::uint64_t count = 0;
      if (const Window* w = windows.slot(text_window); w != nullptr && w->in_use() && !w->lines.empty()) {
        count = w->lines.back().size();
      }
      // Pushes one message for each character the last line falls short of value. They go to the
      // front, so they run before the cues already queued: a 5-character line with value 8 gives 3
      // messages of script word.
      for (std::uint64_t i = count; i < cue.value; ++i) cues.push_front(BattleCue::message(1, cue.word));
      return true;
    }
    case CueKind::RewardDraw:
      draw_reward(rom);
      return true;
    case CueKind::StatPoint:
      take_stat_point();
      return true;
    case CueKind::ItemAnswer:
      item_answer();
      return true;
    case CueKind::OrderAnswer:
      order_answer();
      return true;
    default:
      return true;
  }
}

void Battle::menu_completion(std::uint16_t script) {
  // Register 1 of the menu runner holds the chosen row for every script handled here.
  const auto& r = runners[kMenuRunner].registers();
  switch (script) {
    case 3:
    case 25:
    case 4:
    case 26:
      // In the round menu, row 0 starts a round at phase 4 and row 1 goes to phase 24. Row 2
      // retreats and decides. Any other row shows the menu again.
      if (phase == ph::kRoundMenu) {
        switch (r[1]) {
          case 0:
            phase = 4;
            break;
          case 1:
            phase = 24;
            break;
          case 2:
            outcome = BattleOutcome::Retreated;
            phase = ph::kDecide;
            break;
          default:
            phase = 2;
            break;
        }
      } else if (action.kind == act::kTurnPrompt && action.stage == 2) {
        command_ready = 1;
        command = r[1];
        plan.reset();
        action = BattleAction{.kind = act::kFinished};
      }
      break;
    case 0:
    case 24:
      intro_menu_completion(r[1]);
      break;
    default:
      break;
  }
}

// Choices 1 to 3 set gauges_blocked, which forces the readouts off. Choice 3 stamps intro_mark
// with the frame count, and choice 0 clears it.
void Battle::intro_menu_completion(std::uint16_t choice) {
  intro_choice = choice;
  switch (choice) {
    case 0:
      intro_mark = 0;
      intro_scene = 22;
      break;
    case 1:
      gauges_blocked = 1;
      intro_scene = 12;
      break;
    case 2:
      gauges_blocked = 1;
      intro_scene = 14;
      break;
    case 3:
      gauges_blocked = 1;
      intro_mark = frame_count;
      intro_scene = 16;
      break;
    case 4:
      intro_scene = 11;
      break;
    default:
      intro_scene = 10;
      break;
  }
}

void Battle::end_of_step(const Windows& windows) {
  const std::uint8_t previous_round_phase = last_round_phase;
  // Round phases are remembered for the next step's refresh check; outer states record 255.
  last_round_phase = phase < ph::kIntro ? phase : 255;
  update_readouts(previous_round_phase);
  for (DamageNumber& n : damage_numbers) ++n.age;
  std::erase_if(damage_numbers, [](const DamageNumber& n) { return n.age >= kDamageNumberLife; });
  if (window_wait.set) {
    const Window* w = windows.slot(window_wait.window);
    if (w == nullptr || !w->in_use()) window_wait = WindowWait{};
  }
  update_message_wait();
  update_fade();
}

// Each readout mirrors the side-0 unit at the same index and that slot's position. An empty slot,
// or one whose unit is out, gets a default readout.
void Battle::rebuild_readouts() {
  for (std::size_t i = 0; i < readouts.size(); ++i) {
    const Place& unit = units[0][i];
    if (!standing(unit)) {
      readouts[i] = Readout{};
      continue;
    }
    readouts[i] =
        Readout{.shown = 1, .x = slot_positions[i].x, .y = slot_positions[i].y, .hp = unit->hp, .ep = unit->ep};
  }
}

void Battle::update_readouts(std::uint8_t previous_round_phase) {
  const auto hide = [this] {
    readouts = {};
    readouts[0].shown = kOverlayHidden;
  };
  // Forcing the readouts off also disarms them, so the next unforced step reads the stored
  // preference again.
  const bool forced = phase == ph::kClosingCue || phase == ph::kFinished || phase == 19 || phase == 20 ||
                      phase == ph::kAttackScene || phase == 28 || phase == 29 || gauges_blocked == 1;
  if (forced) {
    gauges_armed = 0;
    hide();
    return;
  }
  const base::ByteReader image(state_image);
  const bool stored = (image.u16(0).value_or(0) & kOverlayPreference) != 0;
  // hide() leaves kOverlayHidden in the first readout, which is how the hidden state carries from
  // one step to the next.
  const bool hidden = readouts[0].shown == kOverlayHidden;
  const bool l_now = (buttons & kButtonL) != 0;
  const bool l_before = (previous_buttons & kButtonL) != 0;
  bool show = false;
  if (gauges_armed == 0) {
    gauges_armed = 1;
    // On the first unforced step, a fresh L press shows the readouts; otherwise bit 12 of the
    // image's first word decides.
    show = l_now && !l_before ? true : stored;
  } else {
    // After that, a fresh L press toggles the readouts: hidden becomes shown and shown becomes
    // hidden. A held or released L keeps the current state.
    show = l_now ? (!hidden != !l_before) : !hidden;
  }
  // The values are rebuilt once when the previous step was in round phase 4, 10, 30 or 31 and the
  // phase has since moved. They are also rebuilt whenever a hidden overlay is shown.
  const bool refresh = (previous_round_phase == 4 || previous_round_phase == 10 || previous_round_phase == 30 ||
                        previous_round_phase == 31) &&
                       phase != previous_round_phase;
  if (show && (refresh || hidden)) {
    rebuild_readouts();
  } else if (!show) {
    hide();
  }
  formats::set_state_nibble(state_image, show ? 1 : 0);
}

// WaitStart sets state 1, and phases 15 and 17 wait for state 4. With a message speed, state 2
// counts down: speed 3 reaches state 4 on its third step and speed 0 on its first. Without a
// speed, state 3 waits for a fresh A press.
void Battle::update_message_wait() {
  switch (message_wait.state) {
    case 1:
      message_wait.state = message_speed ? 2 : 3;
      message_wait.count = message_speed.value_or(0);
      break;
    case 2:
      if (message_wait.count < 2) message_wait.state = 4;
      if (message_wait.count > 0) --message_wait.count;
      break;
    case 3:
      if ((buttons & kButtonA) != 0 && (previous_buttons & kButtonA) == 0) message_wait.state = 4;
      break;
    default:
      break;
  }
}

// Mode 1 ramps fade_level from 0 at timer 1 up to 31 at timer 33, and mode 0 ramps it from 31 down
// to 0 over the same span. The timer keeps counting afterwards so that fade_done can see it pass
// kFadeLength.
void Battle::update_fade() {
  if (fade_mode == 2) return;
  const std::uint32_t t = fade_timer;
  if (t == 1) {
    fade_level = fade_mode == 1 ? 0 : 31;
  } else if (t >= 2) {
    if (fade_mode == 1) {
      fade_level = static_cast<std::uint8_t>(std::min<std::uint32_t>(t - 2, 31));
    } else if (t <= 33) {
      fade_level = static_cast<std::uint8_t>(33 - t);
    }
  }
  fade_timer = t + 1;
}

// Acts only at item-use stage 5. Register 0 of 0 plays sound 63 and passes 13. A value of 1
// selects held_items[item_page * 6 + row] and passes 6 if it exists (page 1, row 2 is index 8).
// Any other value shows the row's description. Otherwise 4 is passed.
void Battle::item_answer() {
  if (action.kind != act::kItemUse || action.stage != 5) return;
  const auto& r = runners[kMenuRunner].registers();
  std::uint8_t next = 4;
  switch (r[0]) {
    case 0:
      cues.push_back(BattleCue::of(CueKind::Sound, 0, 63));
      next = 13;
      break;
    case 1: {
      item_cursor_row = r[1];
      const std::uint64_t at = item_page * 6 + item_cursor_row;
      if (at < held_items.size()) {
        cues.push_back(BattleCue::of(CueKind::Sound, 0, 62));
        item_kind = held_items[at];
        next = 6;
      }
      break;
    }
    default:
      item_cursor_row = r[1];
      cues.push_back(BattleCue::message(0, 6));
      show_item_description();
      break;
  }
  action = use_item(next);
}

// Acts only for action kind 6. Register 0 of 0 gives kind 24. A value of 1 takes the deck command
// at register 1 and gives kind 7 if its definition needs a target, else 9; an empty or
// out-of-range row gives kind 5. Any other value shows a description and gives kind 5.
void Battle::order_answer() {
  if (action.kind != 6) return;
  const auto& r = runners[kMenuRunner].registers();
  BattleAction next = action;
  switch (r[0]) {
    case 0:
      cues.push_back(BattleCue::of(CueKind::Sound, 0, 63));
      next.kind = 24;
      break;
    case 1:
      cues.push_back(BattleCue::of(CueKind::Sound, 0, 62));
      command_cursor = r[1];
      if (r[1] < deck_commands.size() && deck_commands[r[1]] != 0xFF) {
        command_id = deck_commands[r[1]];
        next.kind = command_id < command_defs.size() && command_defs[command_id].needs_target() ? 7 : 9;
      } else {
        next.kind = 5;
      }
      break;
    default:
      command_cursor = r[1];
      cues.push_back(BattleCue::message(0, 6));
      show_command_description();
      next.kind = 5;
      break;
  }
  action = run_command_flow(next);
}

}  // namespace game
