/*
 * Runs the game one paced turn at a time. Each turn reads platform input and handles the quit
 * question opened by Back, along with mute and fast forward. It then steps the game as many times
 * as the pacer allows, queues the audio, and presents the drawn, filtered and overlaid frame.
 * LoopState carries edge detection and question state from one turn to the next, and run repeats
 * turn until it returns Closed, Exited or an error.
 */
#include "launcher/game_loop.hpp"

#include <limits>
#include <utility>
#include <variant>

namespace launcher {
namespace {

using platform::ButtonSet;

constexpr bool has(ButtonSet set, platform::Button b) { return set.contains(b); }

std::int16_t scale_sample(std::int16_t sample, std::uint32_t volume) {
  // The product is widened to 64 bits so volumes above 100 cannot overflow. Example: 20000 at 150
  // gives 30000, but 30000 at 150 would give 45000, outside int16, so the sample is kept unscaled.
  const std::int64_t scaled = static_cast<std::int64_t>(sample) * volume / 100;
  if (scaled < std::numeric_limits<std::int16_t>::min() || scaled > std::numeric_limits<std::int16_t>::max()) {
    return sample;
  }
  return static_cast<std::int16_t>(scaled);
}

}  // namespace

std::vector<std::int16_t> scale_volume(std::span<const std::int16_t> samples, std::uint32_t volume) {
  std::vector<std::int16_t> out;
  out.reserve(samples.size());
  for (const std::int16_t s : samples) out.push_back(scale_sample(s, volume));
  return out;
}

GameLoop::GameLoop(LoopPort& port, LoopGame& game, screen_filters::ScreenFilter filter, std::uint8_t volume,
                   LoopOverlays* overlays)
    : port_(port),
      game_(game),
      filter_(std::move(filter)),
      volume_(volume),
      overlays_(overlays),
      pacer_(port.now()),
      frame_(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{}) {}

base::Expected<void, Error> GameLoop::push_step_audio(std::uint32_t volume) {
  // With no audio device, or with the queue past its limit, a step's samples are dropped rather
  // than queued.
  if (!port_.has_audio() || port_.queued_audio_frames() > kAudioQueueLimit) return {};
  const std::span<const std::int16_t> samples = game_.audio_samples();
  if (volume == 100) return port_.push_audio(samples);
  // One buffer for every step: scaling allocates nothing once it has grown.
  scaled_.resize(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) scaled_[i] = scale_sample(samples[i], volume);
  return port_.push_audio(scaled_);
}

base::Expected<TurnResult, Error> GameLoop::turn() {
  LoopState& s = state_;
  // The game is stepped periods times steps_per_frame below.
  const std::uint32_t periods = pacer_.pace(port_);

  const std::vector<platform::PlatformEvent> events = port_.poll_events();
  const ButtonSet held = port_.held_buttons();
  // Only game buttons reach the game and answer the question; mute and fast forward are read from
  // held directly.
  const ButtonSet game_buttons{held.bits & kGameButtonMask};
  for (const platform::PlatformEvent& event : events) {
    if (std::holds_alternative<platform::PlatformEvent::Quit>(event.kind)) return TurnResult::Closed;
    if (!std::holds_alternative<platform::PlatformEvent::Back>(event.kind)) continue;
    // A second Back while the question is open closes it as No.
    if (!s.question_shown) {
      // Buttons already held when the question opens do not answer it.
      s.question_shown = true;
      s.yes_selected = false;
      s.reference_buttons = game_buttons;
      s.withhold = false;
    } else {
      s.question_shown = false;
      s.yes_selected = false;
      s.withhold = true;
    }
  }
  const bool question_after_events = s.question_shown;

  const bool mute_held = has(held, platform::buttons::mute);
  const bool mute_press = mute_held && !s.mute_was_held;
  s.mute_was_held = mute_held;
  const std::uint32_t factor = game_.fast_forward_factor();

  bool run_steps = true;
  if (s.question_shown) {
    // Only buttons not already down at the reference count as presses. The reference is refreshed
    // each turn the question stays open, so a button held when it opened must be released and
    // pressed again.
    const ButtonSet pressed{game_buttons.bits & ~s.reference_buttons.bits};
    const auto close = [&] {
      s.question_shown = false;
      s.yes_selected = false;
      s.reference_buttons = game_buttons;
      s.withhold = true;
    };
    if (has(pressed, platform::buttons::left) || has(pressed, platform::buttons::right)) {
      s.yes_selected = !s.yes_selected;
    }
    if (has(pressed, platform::buttons::b)) {
      close();
    } else if (has(pressed, platform::buttons::a) || has(pressed, platform::buttons::start)) {
      if (s.yes_selected) return TurnResult::Closed;
      close();
    } else {
      s.reference_buttons = game_buttons;
      // The game is paused while the question is open and unanswered.
      run_steps = false;
    }
  }

  // This uses the question state from before this turn's buttons, so the turn a question is
  // answered still runs at normal speed.
  const bool marker = !question_after_events && has(held, platform::buttons::fast_forward) && factor > 1;
  const std::uint32_t steps_per_frame = marker ? factor : 1;
  game_.set_fast_forward(steps_per_frame);

  // From the turn the question closes, the game gets nothing until every game button is up.
  const ButtonSet buttons = s.withhold ? ButtonSet{} : game_buttons;
  // Example: B closes the question while still held; the game gets no buttons until a turn in
  // which every game button is up, and withhold then clears.
  s.withhold = s.withhold && game_buttons.bits != 0;

  // A mute press flips the state: muted is the previous state XOR the press.
  const bool muted = s.muted != mute_press;
  const std::uint32_t volume = muted ? 0 : volume_;

  if (run_steps) {
    for (std::uint32_t i = 0; i < periods * steps_per_frame; ++i) {
      if (auto stepped = game_.step(buttons); !stepped) return base::Unexpected(std::move(stepped).error());
      if (auto pushed = push_step_audio(volume); !pushed) return base::Unexpected(std::move(pushed).error());
    }
  }

  if (game_.exited()) return TurnResult::Exited;

  game_.draw(frame_);
  filter_.apply(frame_);
  if (overlays_ != nullptr) {
    OverlayState overlay{.muted = muted, .question = s.question_shown && !run_steps, .yes_selected = s.yes_selected};
    if (marker) overlay.fast_forward = factor;
    overlays_->draw(frame_, overlay);
  }
  const bool upscaled = filter_.upscale_into(frame_, upscaled_);
  if (auto shown = port_.present(upscaled ? upscaled_ : frame_); !shown) {
    return base::Unexpected(std::move(shown).error());
  }
  s.muted = muted;
  return TurnResult::Continue;
}

base::Expected<TurnResult, Error> GameLoop::run() {
  for (;;) {
    auto result = turn();
    if (!result || *result != TurnResult::Continue) return result;
  }
}

}  // namespace launcher
