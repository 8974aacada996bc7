// The game's runs of the event runner: room scripts, map changes, the thread sweeps and the tick.

#include <utility>

#include "game-core/game/event_scripts.hpp"
#include "game-core/game/game.hpp"

namespace game {

namespace {

// Holds the runner outside the game while commands run, and always puts it back.
class TakenRunner {
 public:
  // While the runner is taken, events_ holds a default-constructed EventRunner. The destructor
  // moves the worked runner back, replacing whatever events_ held in the meantime, even on an
  // early exit.
  explicit TakenRunner(EventRunner& slot) : slot_(slot), runner_(std::exchange(slot, EventRunner{})) {}
  ~TakenRunner() { slot_ = std::move(runner_); }
  TakenRunner(const TakenRunner&) = delete;
  TakenRunner& operator=(const TakenRunner&) = delete;
  EventRunner& get() noexcept { return runner_; }

 private:
  EventRunner& slot_;
  EventRunner runner_;
};

}  // namespace

EventContext Game::event_context() {
  // The context holds references into the game's members. Its error starts empty, and the shop
  // callback reaches back into this game. The step count is cut to 16 bits, so step 70000 is
  // passed as 4464.
  return EventContext{std::nullopt,
                      formats::RomImage(*rom_),
                      field_,
                      windows_,
                      dialogue_runner_,
                      records_,
                      touch_suppressed_,
                      fade_to_white_,
                      flash_level_,
                      camera_memory_.valid,
                      sound_driver_,
                      hooks_,
                      state_image_,
                      area_enemies_,
                      entry_state_counter_,
                      static_cast<std::uint16_t>(step_count_),
                      live_progress_,
                      boxes_,
                      *screens_,
                      [this](std::uint8_t kind, std::uint8_t shop) { return open_shop(kind, shop); }};
}

template <typename Run>
base::Expected<void, GameError> Game::with_runner(Run&& run) {
  EventContext ctx = event_context();
  {
    // The inner scope puts the runner back before the context's error is read, so an error return
    // still leaves events_ with the runner it had.
    TakenRunner taken(events_);
    std::forward<Run>(run)(taken.get(), ctx);
  }
  if (ctx.error) return base::unexpected(std::move(*ctx.error));
  return {};
}

base::Expected<void, GameError> Game::run_room_scripts(std::optional<CommandList> list, bool resume) {
  // Touch suppression is cleared even when there is no script list to run.
  touch_suppressed_ = 0;
  if (!list) return {};
  return with_runner([&](EventRunner& runner, EventContext& ctx) {
    // Resuming nests the list on the runner as it stands. Otherwise the list replaces the room
    // thread and runs it from its start.
    if (resume) {
      runner.start_nested(*list, ctx);
      return;
    }
    runner.threads[EventRunner::kRoomThread] = ScriptThread::started(*list);
    runner.run_thread(EventRunner::kRoomThread, ctx);
  });
}

base::Expected<void, GameError> Game::handle_map_change() {
  if (!records_.pending_map_change) return {};
  // The exchange takes the pending map only once, so a second call in the same step does nothing.
  const std::uint64_t map = *std::exchange(records_.pending_map_change, std::nullopt);
  const std::uint64_t x = field_ ? field_->objects.front().cell_x : 0;
  const std::uint64_t y = field_ ? field_->objects.front().cell_y : 0;
  notify_hooks(hooks_, GameEvent::MapEntered{x, y, map});
  // While the runner waits on a pause, no song or room script starts. The map is kept both as the
  // pending song and as the deferred room entry, and the field thread is cleared.
  if (std::holds_alternative<RunnerWait::Pause>(events_.wait.kind)) {
    events_.pending_map_song = map;
    events_.clear_thread(EventRunner::kFieldThread);
    records_.deferred_room_entry = map;
    return {};
  }
  // Maps above 16 bits start no song but still run their room scripts.
  if (map <= 0xFFFF) {
    if (auto song = start_map_song(static_cast<std::uint16_t>(map)); !song) return song;
  }
  events_.clear_thread(EventRunner::kFieldThread);
  records_.exit_override = ExitOverride{};
  return run_room_scripts(map_event_scripts(map), false);
}

base::Expected<void, GameError> Game::run_event_threads() {
  // Each thread sweep is followed by handle_map_change, so a map change made by the commands is
  // acted on in the same step. A runner error skips that, and the change stays pending.
  if (auto ran = with_runner([](EventRunner& runner, EventContext& ctx) { runner.run_threads_from(0, ctx); }); !ran) {
    return ran;
  }
  return handle_map_change();
}

base::Expected<void, GameError> Game::run_thread_one() {
  auto ran = with_runner([](EventRunner& runner, EventContext& ctx) {
    // The field thread runs only when the runner is not waiting and the thread has work.
    if (runner.wait.is_none() && !runner.threads[EventRunner::kFieldThread].idle()) {
      runner.run_when_due(EventRunner::kFieldThread, ctx);
    }
  });
  if (!ran) return ran;
  return handle_map_change();
}

base::Expected<void, GameError> Game::run_thread_one_during_fade() {
  if (auto ran = with_runner([](EventRunner& runner, EventContext& ctx) { runner.tick_thread_one(ctx); }); !ran) {
    return ran;
  }
  return handle_map_change();
}

base::Expected<std::uint8_t, GameError> Game::tick_events(bool done) {
  std::uint8_t verdict = 0;
  // The verdict is returned only after the map change is handled. An error from either drops it.
  if (auto ran = with_runner([&](EventRunner& runner, EventContext& ctx) { verdict = runner.tick(done, ctx); }); !ran) {
    return base::unexpected(std::move(ran.error()));
  }
  if (auto handled = handle_map_change(); !handled) return base::unexpected(std::move(handled.error()));
  return verdict;
}

base::Expected<void, GameError> Game::play_exit_song(std::uint64_t map, std::uint64_t exit,
                                                     std::uint16_t player_sprite) {
  return game::play_exit_song(formats::RomImage(*rom_), hooks_, sound_driver_, map, exit, player_sprite);
}

}  // namespace game
