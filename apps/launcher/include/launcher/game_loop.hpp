#pragma once

// The game loop's turns: pacing, the quit question, mute, fast-forward, the game steps with their
// sound, and the picture. Everything outside goes through a small port, so the loop's behaviour is
// a function of what the port reports.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/expected.hpp"
#include "launcher/error.hpp"
#include "launcher/pacing.hpp"
#include "platform/buttons.hpp"
#include "platform/input.hpp"
#include "platform/video.hpp"
#include "screen-filters/screen_filter.hpp"

namespace launcher {

// What the loop needs of the platform: the clock, input, the audio queue and the screen.
class LoopPort : public TimeSource {
 public:
  // The events since the last poll, in order.
  virtual std::vector<platform::PlatformEvent> poll_events() = 0;
  virtual platform::ButtonSet held_buttons() = 0;
  // False when the game runs without sound.
  virtual bool has_audio() const = 0;
  // Stereo frames still waiting to be played.
  virtual std::uint32_t queued_audio_frames() = 0;
  // Interleaved signed 16-bit stereo samples.
  [[nodiscard]] virtual base::Expected<void, Error> push_audio(std::span<const std::int16_t> samples) = 0;
  [[nodiscard]] virtual base::Expected<void, Error> present(const platform::Frame& frame) = 0;
};

// What the loop needs of the running game.
class LoopGame {
 public:
  virtual ~LoopGame() = default;
  // One game step with the held game buttons (bits 0 to 9).
  [[nodiscard]] virtual base::Expected<void, Error> step(platform::ButtonSet buttons) = 0;
  // Paints the state of the last step into a 240 x 160 frame.
  virtual void draw(platform::Frame& frame) = 0;
  // The interleaved stereo samples of the last step.
  virtual std::span<const std::int16_t> audio_samples() const = 0;
  // True once the game has reached its exit phase (the pause menu chose to quit).
  virtual bool exited() const = 0;
  // 1 in Classic play; the enhancements' factor (2 to 4) in Enhanced.
  virtual std::uint32_t fast_forward_factor() const = 0;
  // Game steps per real frame, so the game counts play time in real frames.
  virtual void set_fast_forward(std::uint32_t steps_per_frame) = 0;
};

// What the overlays of one turn show.
struct OverlayState {
  bool muted = false;
  // The factor while the fast-forward marker is shown.
  std::optional<std::uint32_t> fast_forward;
  bool question = false;
  bool yes_selected = false;
  friend bool operator==(const OverlayState&, const OverlayState&) = default;
};

// Draws the loop's own marks over the filtered picture, before the upscaler.
class LoopOverlays {
 public:
  virtual ~LoopOverlays() = default;
  virtual void draw(platform::Frame& frame, const OverlayState& state) = 0;
};

// A copy of the samples at `volume` percent, truncating towards zero; a sample whose product
// would not fit stays as it is.
std::vector<std::int16_t> scale_volume(std::span<const std::int16_t> samples, std::uint32_t volume);

// More than this many queued frames (six steps' worth is 3,168) and a step's sound is dropped.
inline constexpr std::uint32_t kAudioQueueLimit = 3167;

// The game sees every held button but fast-forward (bit 10) and mute (bit 11).
inline constexpr std::uint32_t kGameButtonMask = 0xF3FF;

enum class TurnResult {
  Continue,
  Closed,  // the window was closed or the quit question answered Yes
  Exited,  // the game reached its exit phase
};

struct LoopState {
  bool question_shown = false;
  bool yes_selected = false;
  platform::ButtonSet reference_buttons;  // for press detection while the question is shown
  bool withhold = false;                  // the game gets no buttons
  bool muted = false;
  bool mute_was_held = false;
  friend bool operator==(const LoopState&, const LoopState&) = default;
};

class GameLoop {
 public:
  // The pacing starts now; overlays may be none.
  GameLoop(LoopPort& port, LoopGame& game, screen_filters::ScreenFilter filter, std::uint8_t volume,
           LoopOverlays* overlays);

  // One paced turn.
  [[nodiscard]] base::Expected<TurnResult, Error> turn();
  // Turns until the window closes, the question is answered Yes or the game exits.
  [[nodiscard]] base::Expected<TurnResult, Error> run();

  const LoopState& state() const { return state_; }
  const FramePacer& pacer() const { return pacer_; }

 private:
  [[nodiscard]] base::Expected<void, Error> push_step_audio(std::uint32_t volume);

  LoopPort& port_;
  LoopGame& game_;
  screen_filters::ScreenFilter filter_;
  std::uint8_t volume_;
  LoopOverlays* overlays_;
  FramePacer pacer_;
  LoopState state_;
  platform::Frame frame_;
  platform::Frame upscaled_;  // reused every turn
  std::vector<std::int16_t> scaled_;
};

}  // namespace launcher
