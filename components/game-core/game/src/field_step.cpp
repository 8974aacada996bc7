// The Field phase's step: the event runner's wait decides between a message, the general waits
// with their verdicts and free play on the map.

#include <iterator>
#include <utility>

#include "base/fatal.hpp"
#include "game-core/game/event_scripts.hpp"
#include "game-core/game/game.hpp"
#include "game_shared.hpp"

namespace game {

namespace {

// Advances the game by one step in the Field phase. step_field opens the pause menu when Start is
// pressed on a quiet field; otherwise it ages the save notice, steps whatever the event runner's
// wait calls for, and checks the autosave. step_field_waits gives scenes, menus, battles, messages
// and the other waits their own paths. Only an empty wait reaches free_play, which runs deferred
// actions, moves the map's objects and hands their event to react_to_field_event. The verdict of
// tick_events decides whether a general wait falls through to free play or carries out a pending
// exit or return.
constexpr std::uint8_t kExitFadeFloor = 10;
constexpr std::uint8_t kExitFadeWall = 15;
// The notice moves from shown to fading to hidden through update_notice, and check_autosave shows
// it again.
constexpr std::uint32_t kNoticeShown = 0;
constexpr std::uint32_t kNoticeFading = 1;
constexpr std::uint32_t kNoticeHidden = 2;
constexpr std::uint32_t kNoticeShownSteps = 60;
constexpr std::uint32_t kNoticeFadeSteps = 16;

// The waiting thread of a message wait, when the runner waits for one.
std::optional<std::uint64_t> message_thread(const RunnerWait& wait) {
  const auto* message = std::get_if<RunnerWait::Message>(&wait.kind);
  if (message == nullptr) return std::nullopt;
  return message->thread;
}

}  // namespace

base::Expected<void, GameError> Game::start_dialogue_script(std::uint64_t n) {
  dialogue_runner_.set_translated(false);
  // A register handover serves at most one message: it is taken and cleared here. An index past
  // the saved runners gives no source.
  const auto handover = std::exchange(records_.register_handover, std::nullopt);
  const ScriptRunner* source =
      handover && *handover < records_.saved_runners.size() ? &records_.saved_runners[*handover] : nullptr;
  return start_message_on(dialogue_runner_, source, n);
}

base::Expected<void, GameError> Game::step_message_mode(platform::ButtonSet buttons) {
  // Up to kMessageChain messages can finish in one step. Each finished message ticks the events
  // with true, and the loop goes round again only while the wait is still a message.
  for (std::uint32_t chained = 0; chained < kMessageChain; ++chained) {
    ScriptRunner* runner = &dialogue_runner_;
    // A message source points the step at a saved runner instead of the dialogue runner; it is
    // cleared once that message finishes.
    if (const auto source = records_.message_source) {
      if (*source >= records_.saved_runners.size()) base::fatal("message source past the saved runners");
      runner = &records_.saved_runners[*source];
    }
    auto finished = runner->step(*rom_, buttons, windows_);
    if (!finished) return base::unexpected(script_error(std::move(finished.error())));
    // An unfinished message ticks the events with false, and then the step ends.
    if (!*finished) {
      auto ticked = tick_events(false);
      if (!ticked) return base::unexpected(std::move(ticked.error()));
      return {};
    }
    records_.message_source.reset();
    auto ticked = tick_events(true);
    if (!ticked) return base::unexpected(std::move(ticked.error()));
    if (!message_thread(events_.wait)) return {};
  }
  // A chain of messages that all finish at once goes on next step.
  return {};
}

bool Game::flag_object_list_running() const {
  const ScriptThread& room = events_.threads[EventRunner::kRoomThread];
  // The room thread counts as running the flag object list only when its outermost frame is that
  // very list. The match is by address and length, not by content.
  if (room.idle() || room.frames->empty()) return false;
  const CommandList root = room.frames->front().commands;
  return root.data() == std::data(kFlagObjectList) && root.size() == std::size(kFlagObjectList);
}

base::Expected<void, GameError> Game::step_field(GamePhase& phase, platform::ButtonSet buttons, bool start_pressed) {
  // Start opens the pause menu only when field_quiet holds; otherwise it is ignored and the field
  // steps as usual.
  if (start_pressed && field_quiet()) {
    phase = GamePhase::PauseOpening{};
    return {};
  }
  update_notice();
  if (auto stepped = step_field_waits(buttons); !stepped) return stepped;
  check_autosave(phase);
  return {};
}

bool Game::field_quiet() const {
  // Quiet means the player has control and there is no dialogue, deferred action, event wait or
  // event menu.
  return field_.has_value() && !field_->objects.empty() &&
         field_->objects.front().behaviour == ObjectBehaviour::PlayerControl && dialogue_runner_.finished() &&
         !deferred_action_.pending && events_.wait.is_none() && !event_menu_;
}

void Game::update_notice() {
  // A hidden notice stays hidden until check_autosave shows it again.
  if (notice_state_ == kNoticeHidden) return;
  notice_frames_ = saturating_add(notice_frames_, 1);
  // While the save writer still has queued jobs, the notice is held shown whatever its state.
  if (save_writer_ && save_writer_->pending() > 0) {
    notice_state_ = kNoticeShown;
    return;
  }
  if (notice_state_ == kNoticeFading) {
    if (++notice_fade_ >= kNoticeFadeSteps) notice_state_ = kNoticeHidden;
    return;
  }
  notice_fade_ = 0;
  // A shown notice starts fading 60 steps after notice_frames_ was last reset, then takes 16 more
  // steps to hide.
  if (notice_frames_ >= kNoticeShownSteps) notice_state_ = kNoticeFading;
}

// Enhanced play saves into the autosave on the first quiet step in another map.
void Game::check_autosave(const GamePhase& phase) {
  if (phase.which() != GamePhaseKind::Field || play_mode_.is_classic() || !play_mode_.enhanced->autosave ||
      !save_writer_ || !field_quiet()) {
    return;
  }
  const std::uint64_t map = field_->map;
  // The tracker always takes the current map. The first quiet step after a reset only records it,
  // and staying in one map saves nothing. Walking quietly from map 4 into map 7 saves once, with
  // map 7.
  const auto previous = std::exchange(autosave_tracker_, map);
  if (!previous || *previous == map) return;
  // If the progress cannot be stored, the save is skipped, but the tracker has already moved to
  // this map.
  if (!store_field_progress(live_progress_) || !save_writer_) return;
  save_writer_->submit(state_image_, hero_name_, statistics_, map);
  // The frame count restarts only when the notice was hidden, so an autosave while the notice is
  // showing does not lengthen it.
  if (notice_state_ == kNoticeHidden) notice_frames_ = 0;
  notice_state_ = kNoticeShown;
}

base::Expected<void, GameError> Game::step_field_waits(platform::ButtonSet buttons) {
  if (!field_) return {};
  const RunnerWait& wait = events_.wait;
  // Waits are checked in this order. A scene, menu or battle wait takes the whole step, and an
  // open event menu without its own wait comes before a battle wait.
  if (std::holds_alternative<RunnerWait::Scene>(wait.kind)) return step_scene_wait(buttons);
  if (std::holds_alternative<RunnerWait::EventMenu>(wait.kind)) return step_menu_wait(buttons);
  if (event_menu_) {
    // A shop opened without an event waiting on it still owns the field's step until it closes.
    auto closed = step_event_menu(buttons);
    if (!closed) return base::unexpected(std::move(closed.error()));
    return {};
  }
  if (std::holds_alternative<RunnerWait::Battle>(wait.kind)) return step_battle_wait(buttons);
  // The camera follows every wait except a pause, including free play and messages.
  if (!std::holds_alternative<RunnerWait::Pause>(wait.kind)) update_camera();
  if (wait.is_none()) return free_play(buttons);
  if (const auto thread = message_thread(wait)) {
    // Room-thread messages hold the map still.
    if (*thread < EventRunner::kRoomThread) static_cast<void>(field_->step_objects(buttons));
    return step_message_mode(buttons);
  }
  return step_general_wait(buttons);
}

base::Expected<void, GameError> Game::step_general_wait(platform::ButtonSet buttons) {
  auto verdict = tick_events(false);
  if (!verdict) return base::unexpected(std::move(verdict.error()));
  // A room entered during a countdown runs its scripts once the countdown is over.
  if (!std::holds_alternative<RunnerWait::Pause>(events_.wait.kind)) {
    // A deferred room entry is taken once, with the exit override reset. Its scripts run with
    // true, where a normal entry passes false.
    if (const auto map = std::exchange(records_.deferred_room_entry, std::nullopt)) {
      records_.exit_override = ExitOverride{};
      if (auto ran = run_room_scripts(map_event_scripts(*map), true); !ran) return ran;
    }
  }
  // During a fade-in whose slow field is nonzero, thread one still runs. Every object but the
  // player advances its animation counter, which stops at UINT32_MAX instead of wrapping.
  if (const auto* fade = std::get_if<RunnerWait::FadeIn>(&events_.wait.kind); fade != nullptr && fade->slow != 0) {
    if (auto ran = run_thread_one_during_fade(); !ran) return ran;
    if (field_) {
      for (std::size_t i = 1; i < field_->objects.size(); ++i) {
        auto& counter = field_->objects[i].anim_counter;
        if (counter != UINT32_MAX) ++counter;
      }
    }
  }
  // Verdicts 0 and 2 hand the step to free play. Verdict 3 returns to the return point if
  // map_reload_ is set; otherwise it takes the pending exit with fade 10 for a floor or 15 for a
  // wall. Both values are cleared as they are read.
  switch (*verdict) {
    case 0:
    case 2:
      return free_play(buttons);
    case 3:
      if (std::exchange(map_reload_, 0) != 0) return return_to_return_point();
      if (const auto exit = std::exchange(pending_exit_, std::nullopt)) {
        return take_exit(exit->exit, exit->wall ? kExitFadeWall : kExitFadeFloor);
      }
      return {};
    default:
      return {};
  }
}

base::Expected<void, GameError> Game::free_play(platform::ButtonSet buttons) {
  if (deferred_action_.pending) {
    if (deferred_action_.countdown > 1) {
      --deferred_action_.countdown;
      return {};
    }
    // The deferred action is cleared before it runs, so a failing run is not repeated. Once it has
    // run, the objects still step this same step.
    const DeferredAction action = std::exchange(deferred_action_, DeferredAction{});
    if (action.list) {
      if (auto ran = run_room_scripts(action.list, false); !ran) return ran;
    } else if (auto started = start_dialogue_script(action.script); !started) {
      return started;
    }
  } else if (!dialogue_runner_.finished()) {
    auto stepped = dialogue_runner_.step(*rom_, buttons, windows_);
    if (!stepped) return base::unexpected(script_error(std::move(stepped.error())));
    return {};
  } else if (auto ran = run_thread_one(); !ran) {
    return ran;
  }
  if (!field_) return {};
  // While the flag object list runs, the objects don't move, and a default-constructed event is
  // reacted to instead.
  const FieldEvent event = flag_object_list_running() ? FieldEvent{} : field_->step_objects(buttons);
  // Object cells are written into the state image each step, before the event is handled.
  field_->store_object_cells(state_image_);
  // Sounds queued by the object step are taken and played in order. The first failure stops the
  // rest, which are already gone from the queue.
  for (const std::uint16_t sound : std::exchange(field_->sounds, {})) {
    if (auto played = play_song(sound); !played) return played;
  }
  auto consumed = react_to_field_event(event);
  if (!consumed) return base::unexpected(std::move(consumed.error()));
  if (*consumed) return {};
  const bool was_message = message_thread(events_.wait).has_value();
  if (auto ran = run_event_threads(); !ran) return ran;
  const auto thread = message_thread(events_.wait);
  // If the event threads have just started a message on a thread below the room thread, the
  // message gets its first step now rather than next step.
  if (!was_message && thread && *thread < EventRunner::kRoomThread) return step_message_mode(buttons);
  return {};
}

}  // namespace game
