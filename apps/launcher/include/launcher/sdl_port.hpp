#pragma once

// The game loop on the SDL backend: its port (the steady clock, the window's events and buttons,
// the audio stream and presentation) and the loop's start and end around a running game.

#include <iosfwd>
#include <optional>

#include "launcher/game_loop.hpp"
#include "launcher/settings.hpp"
#include "platform-sdl3/audio.hpp"
#include "platform-sdl3/sdl_platform.hpp"

namespace launcher {

class SdlLoopPort final : public LoopPort {
 public:
  // Without an audio output the game runs silent.
  SdlLoopPort(platform_sdl3::SdlPlatform& platform, std::optional<platform_sdl3::AudioOutput> audio)
      : platform_(platform), audio_(std::move(audio)) {}

  TimePoint now() override;
  void sleep_for(Duration d) override;
  std::vector<platform::PlatformEvent> poll_events() override;
  platform::ButtonSet held_buttons() override;
  bool has_audio() const override { return audio_.has_value(); }
  std::uint32_t queued_audio_frames() override;
  [[nodiscard]] base::Expected<void, Error> push_audio(std::span<const std::int16_t> samples) override;
  [[nodiscard]] base::Expected<void, Error> present(const platform::Frame& frame) override;

 private:
  platform_sdl3::SdlPlatform& platform_;
  std::optional<platform_sdl3::AudioOutput> audio_;
};

// The sound's sample rate: 528 stereo frames per game step.
inline constexpr std::uint32_t kAudioRate = 31536;

// Runs a game in the platform's window until the window closes or the quit question is answered
// Yes (nothing comes back: the window is closed), or the game exits (the platform comes back with
// its touch controls off). Without an audio device the game runs silent after one "no audio:"
// warning.
[[nodiscard]] base::Expected<std::optional<platform_sdl3::SdlPlatform>, Error> run_game_loop(
    platform_sdl3::SdlPlatform platform, LoopGame& game, const Settings& settings, bool touch, LoopOverlays* overlays,
    std::ostream& warnings);

}  // namespace launcher
