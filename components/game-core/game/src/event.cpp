// The event runner: threads, the runner-wide wait and its tick, and the commands the runner carries
// out itself (blocks, branches, story state, party, sound, walks).

#include "game-core/game/event.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "base/fixed16.hpp"
#include "base/format.hpp"
#include "extraction/new_game.hpp"
#include "extraction/tellan_formation.hpp"
#include "extraction/tellan_party.hpp"
#include "extraction/tellan_party_members.hpp"
#include "formats/progress.hpp"
#include "formats/state_offsets.hpp"

namespace game {

namespace {

namespace state = formats::state;
using base::Fixed16;

// One past the last thread. Resuming from it runs nothing, because run_thread rejects it and
// run_threads_from's loop never starts.
constexpr std::uint64_t kNoThread = EventRunner::kThreads;
constexpr std::uint16_t kMarkerSprite = 247;
// Only the first 29 objects are searched for the marker.
constexpr std::size_t kMarkerSearch = 29;
// Value of a companion slot that holds no companion.
constexpr std::uint8_t kEmptySlot = 255;
// A flag object's story flag is its record number plus 30.
constexpr std::uint16_t kFlagObjectFlagBase = 30;
constexpr std::size_t kCompanions = 29;
constexpr std::uint16_t kCompanionsChecked = 29;


// Gives an index only when a field exists and the reference is non-negative and inside its
// objects. Special negative references and kNoObject all give nullopt.
std::optional<std::size_t> object_index(const std::optional<Field>& field, ObjectRef ref) {
  if (!field || ref < 0 || static_cast<std::uint64_t>(ref) >= field->objects.size()) return std::nullopt;
  return static_cast<std::size_t>(ref);
}

// Reads past the image give 0, so missing state counts as clear.
std::uint8_t state_byte(std::span<const std::uint8_t> image, std::uint64_t offset) {
  return offset < image.size() ? image[offset] : 0;
}

// Writes stay inside their array: past it a write does nothing.
void put_state_byte(std::span<std::uint8_t> image, std::size_t array, std::size_t length, std::uint64_t n,
                    std::uint8_t value) {
  // Both the array length and the image size bound the write; n at or past either leaves the image
  // untouched.
  if (n >= length || array + n >= image.size()) return;
  image[array + n] = value;
}

// Both ends are inclusive.
bool in_range(std::uint64_t v, std::uint64_t lo, std::uint64_t hi) { return v >= lo && v <= hi; }

bool player_in_area(const Field& field, bool check_x, std::uint64_t x_min, std::uint64_t x_max, bool check_y,
                    std::uint64_t y_min, std::uint64_t y_max) {
  // Object 0 is taken as the player, so the field must hold at least one object.
  const MapObject& p = field.objects.front();
  return (!check_x || in_range(p.cell_x, x_min, x_max)) && (!check_y || in_range(p.cell_y, y_min, y_max));
}

bool player_in_rect(const Field& field, std::int32_t x_min, std::int32_t x_max, std::int32_t y_min,
                    std::int32_t y_max) {
  const MapObject& p = field.objects.front();
  // Compares whole-pixel parts of the 16.16 position, inclusive on both sides.
  const std::int32_t x = Fixed16::whole(p.pos_x);
  const std::int32_t y = Fixed16::whole(p.pos_y);
  return x >= x_min && x <= x_max && y >= y_min && y <= y_max;
}

// A pixel amount as 16.16: computed in 64 bits, stored wrapping.
std::int32_t wrap_fixed(std::int64_t whole) { return Fixed16::from_whole(whole); }

// A negative object reference or place resolved against the field and the records; what finds
// nothing names no object.
constexpr ObjectRef kNoObject = std::numeric_limits<ObjectRef>::max();

// Gives the marker's index, or kNoObject when there is no field or no active marker.
ObjectRef resolve_marker(const EventContext& ctx) {
  if (!ctx.field) return kNoObject;
  const auto marker = marker_object(*ctx.field);
  return marker ? static_cast<ObjectRef>(*marker) : kNoObject;
}

// Resolves a place in (x, y); false when it names nothing.
bool resolve_place(std::int64_t& x, std::int64_t& y, const EventContext& ctx) {
  // Only a pair with x equal to y and negative is a special place. Any other pair, including an
  // unknown negative pair, passes through unchanged and counts as resolved.
  if (x != y || x >= 0) return true;
  if (x == kMarkerCell || x == kBelowMarkerCell) {
    if (!ctx.field) return false;
    const auto marker = marker_object(*ctx.field);
    if (!marker) return false;
    const MapObject& m = ctx.field->objects[*marker];
    const bool below = x == kBelowMarkerCell;
    x = static_cast<std::int64_t>(m.cell_x);
    // The below-marker place is the cell one row under the marker.
    y = static_cast<std::int64_t>(m.cell_y) + (below ? 1 : 0);
    return true;
  }
  if (x == kFrontEventCell) {
    if (!ctx.records.front_event) return false;
    // The front event place is the exit position of the warp recorded for the front event.
    const auto exit = extraction::read_map_warp(ctx.rom, ctx.records.front_event->map, ctx.records.front_event->exit);
    if (!exit) return false;
    x = exit->x;
    y = exit->y;
    return true;
  }
  return true;
}

// Works on a copy. Marker references are filled in for the animation, place and walk commands, and
// current-object references for Face and WaitObjectIdle. A place that cannot be resolved sets the
// object to kNoObject, so the command finds no object to act on.
EventCommand resolve_references(const EventCommand& command, const EventContext& ctx) {
  EventCommand resolved = command;
  const auto marker = [&ctx](ObjectRef& ref) {
    if (ref == kMarkerObject) ref = resolve_marker(ctx);
  };
  const auto current = [&ctx](ObjectRef& ref) {
    if (ref == kCurrentObject) {
      ref = ctx.records.current_object ? static_cast<ObjectRef>(*ctx.records.current_object) : kNoObject;
    }
  };
  std::visit(base::Overloaded{
                 [&](cmd::WaitObjectFrame& c) { marker(c.object); },
                 [&](cmd::PlayAnimationOnce& c) { marker(c.object); },
                 [&](cmd::WaitAnimationEnd& c) { marker(c.object); },
                 [&](cmd::PlayAnimation& c) { marker(c.object); },
                 [&](cmd::PlaceAt& c) {
                   marker(c.object);
                   if (!resolve_place(c.x, c.y, ctx)) c.object = kNoObject;
                 },
                 [&](cmd::WalkTo& c) {
                   marker(c.object);
                   if (!resolve_place(c.x, c.y, ctx)) c.object = kNoObject;
                 },
                 [&](cmd::Face& c) { current(c.object); },
                 [&](cmd::WaitObjectIdle& c) { current(c.object); },
                 [](auto&) {},
             },
             resolved.kind);
  return resolved;
}

}  // namespace

// Returns the first active object with sprite 247 among the first kMarkerSearch objects.
std::optional<std::size_t> marker_object(const Field& field) {
  const std::size_t n = std::min(field.objects.size(), kMarkerSearch);
  for (std::size_t i = 0; i < n; ++i) {
    if (field.objects[i].sprite_number == kMarkerSprite && field.objects[i].active != 0) return i;
  }
  return std::nullopt;
}

// Gives the object count plus 6, so 10 objects give 16. A count too large to add 6 within 32 bits
// gives 5.
std::uint64_t transition_time(std::uint64_t objects) {
  constexpr std::uint64_t kExtra = 6;
  if (objects > std::numeric_limits<std::uint32_t>::max() - kExtra) return 5;
  return objects + kExtra;
}

std::uint64_t RunnerWait::code() const noexcept {
  // Entry i answers for variant alternative i, so the table must follow the order of the wait
  // alternatives. None maps to kNone, and code 6 is never produced.
  static constexpr std::array<std::uint64_t, 10> kCodes{kNone, 0, 1, 2, 3, 4, 5, 7, 8, 9};
  return kCodes[kind.index()];
}

std::optional<std::uint64_t> RunnerWait::thread() const noexcept {
  return std::visit(
      [](const auto& w) -> std::optional<std::uint64_t> {
        // Only wait alternatives that have a thread member report one.
        if constexpr (requires { w.thread; }) {
          return w.thread;
        } else {
          return std::nullopt;
        }
      },
      kind);
}

ScriptThread ScriptThread::started(CommandList list) {
  ScriptThread t;
  // One frame at pc 0 with repeat 1, so the list runs once and is then popped.
  t.frames = std::vector<ScriptFrame>{ScriptFrame{list, 0, 1}};
  return t;
}

// --- Threads -------------------------------------------------------------------------------------

void EventRunner::start_thread(std::uint64_t thread, CommandList list) {
  // Out-of-range threads, the thread held by the current Pause and the protected thread are never
  // restarted. Otherwise the whole stack is replaced, and axis 2 marks that no walk leg is in
  // progress.
  if (thread >= kThreads) return;
  if (const auto* pause = std::get_if<RunnerWait::Pause>(&wait.kind); pause != nullptr && pause->thread == thread) {
    return;
  }
  if (protected_thread == thread) return;
  ScriptThread& t = threads[thread];
  t.frames = std::vector<ScriptFrame>{ScriptFrame{list, 0, 1}};
  t.walk.axis = 2;
  t.delay = 0;
  t.fade_counter = 0;
}

void EventRunner::start_nested(CommandList list, EventContext& ctx) {
  // The thread that just came out of a Pause is protected while the room thread runs the list
  // inline, so the nested list cannot restart it. resumed_thread is used up here, and the
  // protection ends when the run returns.
  protected_thread = std::exchange(resumed_thread, std::nullopt);
  start_thread(kRoomThread, list);
  run_thread(kRoomThread, ctx);
  protected_thread.reset();
}

void EventRunner::clear_thread(std::uint64_t thread) {
  if (thread >= kThreads) return;
  // Dropping the stack makes the thread idle.
  threads[thread].frames.reset();
}

void EventRunner::run_when_due(std::uint64_t thread, EventContext& ctx) {
  ScriptThread& t = threads[thread];
  // A delay of 0 or 1 runs the thread now. A delay of 3 skips two calls and runs on the third.
  if (t.delay > 1) {
    --t.delay;
    return;
  }
  t.delay = 0;
  run_thread(thread, ctx);
}

void EventRunner::run_threads_from(std::uint64_t first, EventContext& ctx) {
  // The field thread is skipped in this sweep; tick_thread_one runs it during a slow fade-in.
  for (std::uint64_t thread = first; thread < kThreads; ++thread) {
    if (thread == kFieldThread) continue;
    // While a wait is active, only a Message wait from a thread below kRoomThread lets the sweep
    // go on, and the waiting thread itself is skipped. Any other wait ends the sweep at this
    // thread.
    if (!wait.is_none()) {
      const auto* message = std::get_if<RunnerWait::Message>(&wait.kind);
      if (message == nullptr || message->thread >= kRoomThread) return;
      if (message->thread == thread) continue;
    }
    if (threads[thread].idle()) continue;
    run_when_due(thread, ctx);
  }
}

void EventRunner::tick_thread_one(EventContext& ctx) {
  const auto* fade = std::get_if<RunnerWait::FadeIn>(&wait.kind);
  // The field thread runs here only under a FadeIn wait with slow set.
  if (fade == nullptr || fade->slow == 0 || threads[kFieldThread].idle()) return;
  run_when_due(kFieldThread, ctx);
}

void EventRunner::run_thread(std::uint64_t thread, EventContext& ctx) {
  if (thread >= kThreads) return;
  // Frames and the thread itself are looked up anew on every pass: a command may replace the stack.
  for (std::uint32_t pass = 0; pass < run_budget; ++pass) {
    ScriptThread& t = threads[thread];
    if (!t.frames) return;
    if (t.frames->empty()) {
      t.frames.reset();
      return;
    }
    ScriptFrame& top = t.frames->back();
    // At the end of a frame's list, repeat 1 pops the frame and repeat 0 loops forever. Any other
    // count drops by one and restarts, so Repeat 3 runs the list three times before the pop.
    if (top.pc >= top.count()) {
      if (top.repeat == 1) {
        t.frames->pop_back();
      } else {
        if (top.repeat != 0) --top.repeat;
        top.pc = 0;
      }
      continue;
    }
    // The command is copied with its references resolved, so it stays valid even if its handler
    // replaces the stack.
    const EventCommand command = resolve_references(top.commands[top.pc], ctx);
    CommandOutcome outcome = CommandOutcome::Advance;
    // Object commands always advance; the field and runner handlers choose the outcome.
    switch (command.handler()) {
      case CommandHandler::Object:
        execute_object_command(ctx.field, command);
        break;
      case CommandHandler::Field:
        outcome = execute_field_command(thread, command, ctx);
        break;
      case CommandHandler::Runner:
        outcome = run_command(thread, command, ctx);
        break;
    }
    switch (outcome) {
      case CommandOutcome::Advance:
        advance(thread);
        break;
      // Continue means the handler has already moved pc or pushed a frame, so the loop goes on
      // without advancing.
      case CommandOutcome::Continue:
        break;
      case CommandOutcome::Yield:
        return;
      case CommandOutcome::End:
        // End drops the whole stack, leaving the thread idle.
        threads[thread].frames.reset();
        return;
    }
  }
}

void EventRunner::advance(std::uint64_t thread) {
  ScriptThread& t = threads[thread];
  // Does nothing for a thread with no stack or an empty one.
  if (t.frames && !t.frames->empty()) ++t.frames->back().pc;
}

CommandOutcome EventRunner::push_list(std::uint64_t thread, CommandList list, std::uint16_t repeat,
                                      bool advance_first) {
  // The parent moves past the block command before the push, so when the pushed frame pops,
  // execution continues after the block.
  if (advance_first) advance(thread);
  ScriptThread& t = threads[thread];
  // A thread without a stack gets one here.
  if (!t.frames) t.frames.emplace();
  t.frames->push_back(ScriptFrame{list, 0, repeat});
  return CommandOutcome::Continue;
}

CommandOutcome EventRunner::push_block(std::uint64_t thread, const EventCommand& command) {
  return std::visit(base::Overloaded{
                        [&](const cmd::StartThread& c) {
                          start_thread(c.thread, c.list);
                          return CommandOutcome::Advance;
                        },
                        [&](const cmd::Block& c) { return push_list(thread, c.list, 1, true); },
                        [&](const cmd::Repeat& c) {
                          // Repeat 0 skips the block instead of looping forever, which is what
                          // repeat 0 means for a frame.
                          if (c.times == 0) return CommandOutcome::Advance;
                          return push_list(thread, c.list, c.times, true);
                        },
                        [&](const cmd::Loop& c) { return push_list(thread, c.list, 0, true); },
                        [](const auto&) { return CommandOutcome::Advance; },
                    },
                    command.kind);
}

CommandOutcome EventRunner::enter_wait(std::uint64_t thread, RunnerWait w) {
  // pc moves past the waiting command first, so the thread resumes at the next command.
  advance(thread);
  const auto* message = std::get_if<RunnerWait::Message>(&w.kind);
  // A Message wait from a thread below kRoomThread sets skip_sweep. The first tick that still
  // holds the wait uses it to skip one sweep of the other threads.
  skip_sweep = message != nullptr && message->thread < kRoomThread ? 1 : 0;
  wait = w;
  return CommandOutcome::Yield;
}

CommandOutcome EventRunner::retry(std::uint64_t thread) {
  // pc stays put and delay is 1, so run_when_due runs the same command again on the thread's next
  // turn.
  threads[thread].delay = 1;
  return CommandOutcome::Yield;
}

CommandOutcome EventRunner::begin_transition_wait(std::uint64_t thread, std::uint64_t time) {
  const auto frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(time, std::numeric_limits<std::uint32_t>::max()));
  // The room thread never pauses itself. During a nested run with no wait it sets a Hold; under a
  // FadeIn it adds the time to the fade's delay and stops the thread sweep at the end of the fade.
  // Otherwise the time is ignored. A delay of 250 plus 10 caps at 255.
  if (thread == kRoomThread) {
    if (wait.is_none() && protected_thread) {
      wait = RunnerWait::Hold{frames};
    } else if (auto* fade = std::get_if<RunnerWait::FadeIn>(&wait.kind)) {
      fade->delay = static_cast<std::uint8_t>(std::min<std::uint64_t>(std::uint64_t{fade->delay} + time, 255));
      fade->step_threads = 0;
    }
    return CommandOutcome::Advance;
  }
  // Every other thread yields in a Pause that counts the frames down.
  return enter_wait(thread, RunnerWait::Pause{thread, frames});
}

// --- The tick ------------------------------------------------------------------------------------

void EventRunner::start_pending_song(EventContext& ctx) {
  // The pending song plays once, when a Pause ends.
  if (!pending_map_song) return;
  const std::uint64_t map = *pending_map_song;
  pending_map_song.reset();
  play_map_song(ctx, map);
}

std::uint8_t EventRunner::tick(bool done, EventContext& ctx) {
  // The delayed song counts down on every tick, even with no wait, and plays once the countdown
  // reaches 1 or less.
  if (delayed_map_song) {
    if (delayed_map_song->countdown <= 1) {
      const std::uint64_t map = delayed_map_song->map;
      delayed_map_song.reset();
      play_map_song(ctx, map);
    } else {
      --delayed_map_song->countdown;
    }
  }
  // The return values are 0 with no wait, 1 while a wait holds, 2 when a fade-in ends and 3 when a
  // fade-out reaches black.
  if (wait.is_none()) return 0;

  // The released thread continues first, then the threads after it in order.
  const auto resume = [&](std::uint64_t thread) {
    run_thread(thread, ctx);
    run_threads_from(thread == kNoThread ? kNoThread : thread + 1, ctx);
  };
  // A finished wait is cleared and its thread resumed. While a Message wait from a low thread
  // stays open, the other threads are swept on every tick except the first one after entering the
  // wait.
  const auto released = [&](std::uint64_t thread, bool is_message) -> std::uint8_t {
    if (done) {
      wait = RunnerWait::None{};
      skip_sweep = 0;
      // The min stops out-of-range thread numbers from reaching the loops.
      resume(std::min(thread, kNoThread));
    } else if (is_message && thread < kRoomThread) {
      if (skip_sweep != 0) {
        skip_sweep = 0;
      } else {
        run_threads_from(0, ctx);
      }
    }
    return 1;
  };

  return std::visit(
      base::Overloaded{
          [](RunnerWait::None) -> std::uint8_t { return 0; },
          [&](RunnerWait::Message w) { return released(w.thread, true); },
          [&](RunnerWait::Scene w) { return released(w.thread, false); },
          [&](RunnerWait::EventMenu w) { return released(w.thread, false); },
          [&](RunnerWait::Battle w) { return released(w.thread, false); },
          [&](RunnerWait::FadeOut w) -> std::uint8_t {
            // The wait first uses up its delay frames, then the fade rises one level per tick.
            // From 0 it reaches 31 after 31 ticks and then returns 3.
            if (w.delay > 0) {
              std::get<RunnerWait::FadeOut>(wait.kind).delay = static_cast<std::uint8_t>(w.delay - 1);
              return 1;
            }
            fade_level = static_cast<std::uint8_t>(std::min(31, fade_level + 1));
            if (fade_level < 31) return 1;
            wait = RunnerWait::None{};
            return 3;
          },
          [&](RunnerWait::FadeOutResume w) -> std::uint8_t {
            // Fades the same way as FadeOut, but resumes the waiting thread at black and returns
            // 1.
            if (w.delay > 0) {
              std::get<RunnerWait::FadeOutResume>(wait.kind).delay = static_cast<std::uint8_t>(w.delay - 1);
              return 1;
            }
            fade_level = static_cast<std::uint8_t>(std::min(31, fade_level + 1));
            if (fade_level < 31) return 1;
            wait = RunnerWait::None{};
            resume(std::min(w.thread, kNoThread));
            return 1;
          },
          [&](RunnerWait::Pause w) -> std::uint8_t {
            // A Pause of 3 frames counts 3, then 2, then releases on the third tick.
            if (w.frames > 1) {
              std::get<RunnerWait::Pause>(wait.kind).frames = w.frames - 1;
              return 1;
            }
            wait = RunnerWait::None{};
            // Recorded for start_nested, which protects this thread during a nested run.
            resumed_thread = w.thread;
            start_pending_song(ctx);
            resume(std::min(w.thread, kNoThread));
            return 1;
          },
          [&](RunnerWait::Hold w) -> std::uint8_t {
            // Hold only counts down and resumes no thread.
            if (w.frames >= 2) {
              std::get<RunnerWait::Hold>(wait.kind).frames = w.frames - 1;
            } else {
              wait = RunnerWait::None{};
            }
            return 1;
          },
          [&](RunnerWait::FadeIn w) -> std::uint8_t {
            auto& fade = std::get<RunnerWait::FadeIn>(wait.kind);
            if (w.delay > 0) {
              fade.delay = static_cast<std::uint8_t>(w.delay - 1);
              return 1;
            }
            // After its delay, the fade drops one level per tick. Once the fade is at 0, each tick
            // takes one off hold, and hold 0 ends the wait with 2.
            if (fade_level > 0) return fade_in_step(w, ctx);
            if (w.hold == 0) {
              wait = RunnerWait::None{};
              return 2;
            }
            // The wait is rebuilt with hold reduced by one and its other fields at zero.
            fade = RunnerWait::FadeIn{0, 0, 0, static_cast<std::uint8_t>(w.hold - 1)};
            return 1;
          },
      },
      wait.kind);
}

std::uint8_t EventRunner::fade_in_step(RunnerWait::FadeIn fade, EventContext& ctx) {
  // One level per call. The callers only enter with fade_level above 0.
  --fade_level;
  if (fade_level == 0) {
    // At level 0 the wait clears. With hold 0 it ends with 2. Otherwise, if step_threads is set,
    // object animation counters advance (stopping at their maximum) and all threads are swept.
    wait = RunnerWait::None{};
    if (fade.hold == 0) return 2;
    if (fade.step_threads != 0) {
      if (ctx.field) {
        for (auto& o : ctx.field->objects) {
          if (o.anim_counter != std::numeric_limits<std::uint32_t>::max()) ++o.anim_counter;
        }
      }
      run_threads_from(0, ctx);
    }
    // If no swept thread set a wait of its own, the FadeIn continues with hold reduced by one.
    if (wait.is_none()) wait = RunnerWait::FadeIn{0, 0, 0, static_cast<std::uint8_t>(fade.hold - 1)};
    return 1;
  }
  // A slow fade rebuilds its wait with slow set on every step, which keeps tick_thread_one running
  // the field thread.
  if (fade.slow != 0) wait = RunnerWait::FadeIn{fade.step_threads, 1, 1, fade.hold};
  return 1;
}

// --- The runner's own commands -------------------------------------------------------------------

CommandOutcome EventRunner::run_command(std::uint64_t thread, const EventCommand& command, EventContext& ctx) {
  constexpr auto kAdvance = CommandOutcome::Advance;
  std::optional<Field>& field = ctx.field;
  std::vector<std::uint8_t>& image = ctx.state_image;
  // The chosen list is pushed once after moving past the branch, so control falls through after
  // the list finishes.
  const auto branch = [&](bool taken, CommandList then_list, CommandList else_list) {
    return push_list(thread, taken ? then_list : else_list, 1, true);
  };
  const auto report_text = [&](std::string text) { ctx.report(GameError(GameError::Text{std::move(text)})); };
  const auto clear_flag = [&](std::uint64_t flag) {
    // Flag numbers above 16 bits are ignored.
    if (flag <= 0xFFFF) ctx.windows.set_flag(static_cast<std::uint16_t>(flag), false);
  };

  return std::visit(
      base::Overloaded{
          // Blocks.
          [&](const cmd::StartThread&) { return push_block(thread, command); },
          [&](const cmd::Block&) { return push_block(thread, command); },
          [&](const cmd::Repeat&) { return push_block(thread, command); },
          [&](const cmd::Loop&) { return push_block(thread, command); },
          [](const cmd::EndThread&) { return CommandOutcome::End; },
          [&](const cmd::StopThread& c) {
            clear_thread(c.thread);
            return kAdvance;
          },
          // Branches.
          [&](const cmd::IfPlayerInArea& c) {
            // Only bit 0 of check_y turns the row test on.
            const bool in = field && player_in_area(*field, c.check_x != 0, c.x_min, c.x_max, (c.check_y & 1) != 0,
                                                    c.y_min, c.y_max);
            return branch(in, c.then_list, c.else_list);
          },
          [&](const cmd::IfFlags& c) {
            const bool all = std::all_of(c.set_flags.begin(), c.set_flags.end(),
                                         [&](std::uint16_t f) { return ctx.windows.has_flag(f); });
            const bool none = std::none_of(c.clear_flags.begin(), c.clear_flags.end(),
                                           [&](std::uint16_t f) { return ctx.windows.has_flag(f); });
            return branch(all && none, c.then_list, c.else_list);
          },
          [&](const cmd::IfCompanionSlot& c) {
            // A slot index outside the image counts as filled.
            const bool filled = c.slot >= image.size() || state::kCompanionSlots + c.slot >= image.size() ||
                                image[state::kCompanionSlots + c.slot] != kEmptySlot;
            return branch(filled, c.then_list, c.else_list);
          },
          [&](const cmd::IfMarked& c) {
            return branch(state_byte(image, state::kMarks + c.mark) != 0, c.then_list, c.else_list);
          },
          [&](const cmd::IfMapArea& c) {
            std::uint8_t area = 0;
            if (field) {
              if (const auto record = extraction::read_map(ctx.rom, field->map)) {
                // The area is the low byte of the map record's encounters field. With no field or
                // no record it is 0.
                area = static_cast<std::uint8_t>(record->encounters & 0xFF);
              }
            }
            return branch(area == c.area, c.then_list, c.else_list);
          },
          [&](const cmd::IfPlayerMoving& c) {
            return branch(field && field->objects.front().is_moving(), c.then_list, c.else_list);
          },
          [&](const cmd::IfPlayerInRect& c) {
            const bool in = field && player_in_rect(*field, c.x_min, c.x_max, c.y_min, c.y_max);
            return branch(in, c.then_list, c.else_list);
          },
          [&](const cmd::IfUnitOfKind& c) {
            const bool found = c.kind <= 0xFFFF &&
                               extraction::find_unit_of_kind(image, static_cast<std::uint16_t>(c.kind)).has_value();
            return branch(found, c.then_list, c.else_list);
          },
          [&](const cmd::IfFormation& c) {
            return branch(extraction::formation_meets_condition(ctx.rom, image, c.condition), c.then_list,
                          c.else_list);
          },
          [&](const cmd::IfStateByte& c) {
            return branch(state_byte(image, c.offset) != 0, c.then_list, c.else_list);
          },
          [&](const cmd::IfLastBattleLost& c) {
            return branch(ctx.records.last_battle_lost != 0, c.then_list, c.else_list);
          },
          [&](const cmd::IfMarkerShown& c) {
            return branch(field && marker_object(*field).has_value(), c.then_list, c.else_list);
          },
          [&](const cmd::IfCellUnderPlayer& c) {
            std::uint16_t value = 0;
            if (field) {
              const MapObject& p = field->objects.front();
              // Reads the field cell at the player's column and feet row, then tests it against
              // the mask.
              value = field->cell_value(p.cell_x, p.feet_y());
            }
            return branch((value & c.mask) != 0, c.then_list, c.else_list);
          },
          [&](const cmd::IfStateCounterAbove& c) {
            return branch(formats::state_counter(image) > c.n, c.then_list, c.else_list);
          },
          [&](const cmd::IfThreadRunning& c) {
            return branch(c.thread < kThreads && !threads[c.thread].idle(), c.then_list, c.else_list);
          },
          [&](const cmd::IfSongPlaying& c) {
            return branch(!ctx.sound_driver.is_song_stopped(c.song), c.then_list, c.else_list);
          },
          [&](const cmd::IfSeenByObject& c) {
            std::optional<std::size_t> seen;
            // An object that sees the player becomes the current object and is set to Standing.
            if (field) seen = field->object_sees_player(c.objects);
            if (seen) {
              ctx.records.current_object = *seen;
              field->objects[*seen].behaviour = ObjectBehaviour::Standing;
            }
            return branch(seen.has_value(), c.then_list, c.else_list);
          },
          [&](const cmd::IfChoseFirst& c) {
            const auto& saved = current_message_runner(ctx).saved();
            // The first choice is taken when saved[0] is non-zero and saved[1] is zero.
            return branch(saved[0] != 0 && saved[1] == 0, c.then_list, c.else_list);
          },
          [&](const cmd::IfRewardKind& c) {
            return branch(static_cast<std::uint8_t>(current_reward(ctx).kind) == c.kind, c.then_list, c.else_list);
          },
          [&](const cmd::IfRewardNameKnown& c) {
            const RewardValue r = current_reward(ctx);
            // Known only for Name rewards inside the data count whose state byte is set.
            const bool known = r.kind == RewardKind::Name && r.value < state::kXolthDataCount &&
                               state_byte(image, state::kXolthData + r.value) != 0;
            return branch(known, c.then_list, c.else_list);
          },
          [&](const cmd::JoinChosenCompanion& c) {
            const std::uint16_t companion = current_message_runner(ctx).saved()[1];
            // A chosen companion out of range skips the whole command, including its list.
            if (companion >= kCompanions) return kAdvance;
            put_state_byte(image, state::kCompanionSlots, state::kCompanionSlotCount, c.slot,
                           static_cast<std::uint8_t>(companion));
            // A failed join is reported, but the list is still pushed.
            if (!extraction::add_companion(ctx.rom, image, companion, (c.with_unit & 1) != 0)) {
              report_text(fmt::format("no companion {}", companion));
            }
            return push_list(thread, c.list, 1, true);
          },
          // Rewards.
          [&](const cmd::GrantReward&) {
            grant_reward(ctx);
            return kAdvance;
          },
          [&](const cmd::SetReward& c) {
            ctx.records.reward_override = c.reward;
            return kAdvance;
          },
          [&](const cmd::OpenFlagObject&) {
            open_flag_object(ctx);
            return kAdvance;
          },
          // Warps' bookkeeping.
          [&](const cmd::SetExitOverride& c) {
            ctx.records.exit_override = ExitOverride{c.mode, c.x, c.y, c.first_map, c.last_map, c.replacement};
            return kAdvance;
          },
          [&](const cmd::SetReturnPoint& c) {
            // The return point is stored only if the image reaches that byte.
            if (image.size() > state::kReturnPoint) image[state::kReturnPoint] = c.number;
            return kAdvance;
          },
          [&](const cmd::PlayExitSound&) {
            play_exit_sound(ctx);
            return kAdvance;
          },
          // Objects the runner moves itself.
          [&](const cmd::Walk& c) { return walk(thread, c, ctx); },
          [&](const cmd::WalkNearPlayer& c) {
            // With no field the walk finds no object and simply advances.
            if (!field) return walk(thread, cmd::Walk{.object = c.object}, ctx);
            const MapObject& p = field->objects.front();
            // The target is the player's cell plus the offset, in pixels of 32 or 16 per cell.
            // Each leg takes unit / |speed| steps, and a speed of 0 counts as 1. A player at cell
            // (5, 7) with dx 1, unit 16 and speed 2 gives a target of (96, 112) and 8 steps.
            const std::int64_t unit = field->scene.cell_size >= 3 ? 32 : 16;
            const std::int64_t x = (static_cast<std::int64_t>(p.cell_x) + c.dx) * unit;
            const std::int64_t y = (static_cast<std::int64_t>(p.cell_y) + c.dy) * unit;
            const std::int64_t speed = c.speed < 0 ? -std::int64_t{c.speed} : std::int64_t{c.speed};
            const auto steps = static_cast<std::uint32_t>(unit / std::max<std::int64_t>(speed, 1));
            return walk(thread,
                        cmd::Walk{c.object, static_cast<std::int32_t>(static_cast<std::uint32_t>(x)),
                                  static_cast<std::int32_t>(static_cast<std::uint32_t>(y)), c.speed, steps,
                                  c.move_camera},
                        ctx);
          },
          [&](const cmd::SetSprite& c) {
            change_object_sprite(ctx, c.object, c.sprite);
            return kAdvance;
          },
          [&](const cmd::FacePlayerToObject&) {
            const auto current = ctx.records.current_object;
            if (!current) return kAdvance;
            if (const auto n = object_index(field, static_cast<ObjectRef>(*current))) {
              // The player turns to the opposite of the current object's facing.
              field->objects.front().turn_to(opposite_direction(field->objects[*n].facing));
            }
            return kAdvance;
          },
          [&](const cmd::PlaceNearPlayer& c) {
            const auto n = object_index(field, c.object);
            if (!n) return kAdvance;
            const MapObject& p = field->objects.front();
            const auto coordinate = [](std::uint64_t at, std::int32_t d) -> std::uint64_t {
              const std::uint64_t v = at + static_cast<std::uint64_t>(static_cast<std::int64_t>(d));
              // A coordinate that goes negative is clamped to 255.
              return static_cast<std::int64_t>(v) < 0 ? 255 : v;
            };
            field->place_object(*n, coordinate(p.cell_x, c.dx), coordinate(p.cell_y, c.dy));
            return kAdvance;
          },
          [&](const cmd::PlaceOnObject& c) {
            const auto n = object_index(field, c.object);
            const auto other = object_index(field, c.other);
            if (n && other) field->place_object(*n, field->objects[*other].cell_x, field->objects[*other].cell_y);
            return kAdvance;
          },
          [&](const cmd::StoreObjectCell& c) {
            const auto n = object_index(field, c.object);
            if (!n || !field->objects[*n].state_record) return kAdvance;
            const MapObject& o = field->objects[*n];
            // Cells are capped at 255 to fit the record's bytes.
            formats::store_map_record_cell(image, static_cast<std::size_t>(*o.state_record),
                                           static_cast<std::uint8_t>(std::min<std::uint64_t>(o.cell_x, 255)),
                                           static_cast<std::uint8_t>(std::min<std::uint64_t>(o.cell_y, 255)));
            return kAdvance;
          },
          // Story state.
          [&](const cmd::SetFlag& c) {
            ctx.windows.set_flag(c.flag, c.on != 0);
            return kAdvance;
          },
          [&](const cmd::Mark& c) {
            put_state_byte(image, state::kMarks, state::kMarkCount, c.mark, 1);
            return kAdvance;
          },
          [&](const cmd::MarkName& c) {
            put_state_byte(image, state::kXolthData, state::kXolthDataCount, c.name, 1);
            return kAdvance;
          },
          [&](const cmd::MarkFlagObjectTaken&) {
            if (const auto& record = ctx.records.flag_object) {
              const std::uint32_t flag = std::uint32_t{record->number} + kFlagObjectFlagBase;
              if (flag <= 0xFFFF) ctx.windows.set_flag(static_cast<std::uint16_t>(flag), true);
            }
            return kAdvance;
          },
          [&](const cmd::ResetStateCounter&) {
            // The two-byte counter is cleared only when both bytes fit in the image.
            if (image.size() >= state::kStateCounter + 2) {
              image[state::kStateCounter] = 0;
              image[state::kStateCounter + 1] = 0;
            }
            return kAdvance;
          },
          [&](const cmd::SetTouchSuppressed& c) {
            ctx.touch_suppressed = c.flag;
            if (field) field->touch_suppressed = c.flag;
            return kAdvance;
          },
          [&](const cmd::SetWaterPassable& c) {
            const std::uint8_t on = c.flag != 0 ? 1 : 0;
            if (!image.empty()) image[state::kStatusWord] = static_cast<std::uint8_t>((image[0] & ~1u) | on);
            if (field) field->restricted_terrain_allowed = on;
            return kAdvance;
          },
          [&](const cmd::RerollAreaEnemies&) {
            reroll_area_enemies(ctx);
            return kAdvance;
          },
          // Party.
          [&](const cmd::AddCharacterGroup& c) {
            static_cast<void>(extraction::add_character_group(ctx.rom, image, c.group));
            return kAdvance;
          },
          [&](const cmd::JoinPartyList& c) {
            if (!extraction::join_party_list(ctx.rom, image, c.list)) report_text(fmt::format("no party list {}", c.list));
            return kAdvance;
          },
          [&](const cmd::LeavePartyList& c) {
            if (!extraction::leave_party_list(ctx.rom, image, c.list)) {
              report_text(fmt::format("no party list {}", c.list));
            }
            return kAdvance;
          },
          [&](const cmd::FormStartingParty& c) {
            static_cast<void>(extraction::form_starting_party(ctx.rom, image, c.choice));
            return kAdvance;
          },
          [&](const cmd::CompanionLeaves& c) {
            if (c.slot >= state::kCompanionSlotCount || state::kCompanionSlots + c.slot >= image.size()) {
              return kAdvance;
            }
            std::uint8_t& slot = image[state::kCompanionSlots + c.slot];
            if (slot == kEmptySlot) return kAdvance;
            // A failed removal is reported, but the slot is still emptied.
            if (!extraction::remove_companion(ctx.rom, image, slot)) report_text(fmt::format("no companion {}", slot));
            image[state::kCompanionSlots + c.slot] = kEmptySlot;
            return kAdvance;
          },
          [&](const cmd::ClearCompanionSlots&) {
            for (std::size_t s = 0; s < state::kCompanionSlotCount; ++s) {
              put_state_byte(image, state::kCompanionSlots, state::kCompanionSlotCount, s, kEmptySlot);
            }
            return kAdvance;
          },
          [&](const cmd::RefreshCompanionFlags&) {
            // Flags 0 to 28 mirror whether each companion is present, and flag 29 then records
            // that the check was made.
            for (std::uint16_t c = 0; c < kCompanions; ++c) {
              ctx.windows.set_flag(c, extraction::companion_present(ctx.rom, image, c));
            }
            ctx.windows.set_flag(kCompanionsChecked, true);
            return kAdvance;
          },
          [&](const cmd::ClearCompanionFlag& c) {
            if (c.slot >= state::kCompanionSlotCount) return kAdvance;
            const std::uint8_t companion = state_byte(image, state::kCompanionSlots + c.slot);
            if (companion == kEmptySlot) return kAdvance;
            clear_flag(companion);
            // Companions 25 and 27 clear each other's flags as well, and so do 26 and 28.
            if (companion == 25 || companion == 27) {
              clear_flag(25);
              clear_flag(27);
            } else if (companion == 26 || companion == 28) {
              clear_flag(26);
              clear_flag(28);
            }
            return kAdvance;
          },
          // Sound.
          [&](const cmd::PlayMusic& c) {
            play_song_keep(ctx, c.song);
            return kAdvance;
          },
          [&](const cmd::RestartMusic& c) {
            play_song_restart(ctx, c.song);
            return kAdvance;
          },
          [&](const cmd::PlaySound& c) {
            play_sound(ctx, c.sound);
            return kAdvance;
          },
          [&](const cmd::StopAllSound&) {
            ctx.sound_driver.stop_all_players();
            return kAdvance;
          },
          [&](const cmd::PlayMapMusic&) {
            play_current_map_song(ctx);
            return kAdvance;
          },
          [&](const cmd::SaveMusic&) {
            // The saved song is the last recorded sound if there is one. Otherwise it is player
            // 0's song and active state, with the song capped at 0xFFFF.
            if (ctx.records.last_sound) {
              ctx.records.saved_song = SavedSong{true, *ctx.records.last_sound};
            } else {
              const auto& player = ctx.sound_driver.players()[0];
              ctx.records.saved_song = SavedSong{
                  player.active, static_cast<std::uint16_t>(std::min<std::size_t>(player.song, 0xFFFF))};
            }
            return kAdvance;
          },
          [&](const cmd::RestoreMusic&) {
            // Only a song that was saved as playing is restarted.
            if (ctx.records.saved_song && ctx.records.saved_song->playing) {
              play_song_keep(ctx, ctx.records.saved_song->song);
            }
            return kAdvance;
          },
          [](const auto&) { return CommandOutcome::Advance; },
      },
      command.kind);
}

// Moves an object in straight legs towards a pixel position, alternating the axes while both
// differ; the leg's state lives in the thread across the steps it yields.
CommandOutcome EventRunner::walk(std::uint64_t thread, const cmd::Walk& c, EventContext& ctx) {
  ScriptThread& t = threads[thread];
  WalkState& w = t.walk;
  const auto n = object_index(ctx.field, c.object);
  const auto finish = [&w](MapObject& o) {
    // A finished walk leaves the object facing its last direction, if that is below 4, and back on
    // the matching still animation row.
    if (w.direction < 4) o.facing = static_cast<std::uint8_t>(w.direction);
    o.anim_row = w.direction;
    o.restart_animation();
    w.axis = 2;
    return CommandOutcome::Advance;
  };
  if (!n) {
    w.axis = 2;
    return CommandOutcome::Advance;
  }
  Field& field = *ctx.field;
  const auto move = [&](std::int32_t dx, std::int32_t dy) {
    // Object 0 is the player and moves through shift_player, which can also move the camera.
    if (*n == 0) {
      field.shift_player(dx, dy, c.move_camera != 0);
      return;
    }
    MapObject& o = field.objects[*n];
    o.pos_x = Fixed16::add(o.pos_x, dx);
    o.pos_y = Fixed16::add(o.pos_y, dy);
  };
  // Axis 2 means a new walk. The object's current row is kept as the direction, in case it is
  // already at the target.
  if (w.axis == 2) {
    w.direction = field.objects[*n].anim_row;
    w.axis = 0;
  } else if (w.remaining > 0) {
    move(w.dx, w.dy);
    --w.remaining;
    t.delay = 1;
    return CommandOutcome::Yield;
  }
  MapObject& o = field.objects[*n];
  const std::array<std::int32_t, 2> target{wrap_fixed(c.x), wrap_fixed(c.y)};
  const auto at = [&o](std::uint8_t axis) { return axis == 0 ? o.pos_x : o.pos_y; };
  // After a leg, w.axis holds the other axis, so legs alternate while both axes differ. An axis
  // already at its target is swapped, and a walk with both axes at target finishes.
  std::uint8_t axis = w.axis > 1 ? 0 : w.axis;
  if (at(axis) == target[axis]) axis = static_cast<std::uint8_t>(1 - axis);
  if (at(axis) == target[axis]) return finish(o);

  const bool below = at(axis) < target[axis];
  // The x axis gives directions 2 and 3, the y axis 0 and 1, with 1 added when moving towards the
  // larger coordinate. The walking row is the direction plus 4.
  w.direction = std::uint64_t{axis == 0 ? 2u : 0u} + (below ? 1u : 0u);
  o.anim_row = w.direction + 4;
  o.restart_animation();
  // Each step is speed whole pixels in 16.16, signed by direction. Speed 2 with 8 steps per leg
  // moves 16 pixels.
  const auto step = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(
      (below ? 1 : -1) * static_cast<std::int64_t>(c.speed) * 65536)));
  w.dx = axis == 0 ? step : 0;
  w.dy = axis == 0 ? 0 : step;
  w.axis = static_cast<std::uint8_t>(1 - axis);
  // With no steps per leg, the walk finishes without moving.
  if (c.steps_per_leg == 0) return finish(o);
  // The first step of the leg is taken at once; the rest are counted in remaining.
  move(w.dx, w.dy);
  w.remaining = static_cast<std::int32_t>(c.steps_per_leg - 1);
  t.delay = 1;
  return CommandOutcome::Yield;
}

}  // namespace game
