/*
 * Adapts an SDL platform and an optional audio output to the game loop's port, and runs the loop
 * on them. SdlLoopPort reads time from the steady clock, sleeps on the calling thread and converts
 * platform errors into Error. run_game_loop configures the platform and runs one GameLoop. It
 * hands the platform back for reuse only when the game exited, and otherwise returns an empty
 * optional.
 */
#include "launcher/sdl_port.hpp"

#include <ostream>
#include <thread>

namespace launcher {
namespace {

base::Expected<void, Error> as_chain(const base::Expected<void, platform_sdl3::PlatformError>& result) {
  if (result) return {};
  return base::Unexpected(Error::from(result.error()));
}

}  // namespace

// time_point_cast truncates the steady clock's reading to the port's Duration.
TimePoint SdlLoopPort::now() { return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now()); }

void SdlLoopPort::sleep_for(Duration d) { std::this_thread::sleep_for(d); }

std::vector<platform::PlatformEvent> SdlLoopPort::poll_events() { return platform_.poll_events(); }

platform::ButtonSet SdlLoopPort::held_buttons() { return platform_.held_buttons(); }

// With no audio output, the queue always reads as empty and pushed samples are dropped with
// success.
std::uint32_t SdlLoopPort::queued_audio_frames() { return audio_ ? audio_->queued_frames() : 0; }

base::Expected<void, Error> SdlLoopPort::push_audio(std::span<const std::int16_t> samples) {
  if (!audio_) return {};
  return as_chain(audio_->push_samples(samples));
}

base::Expected<void, Error> SdlLoopPort::present(const platform::Frame& frame) {
  return as_chain(platform_.present(frame));
}

}  // namespace launcher

namespace launcher {

base::Expected<std::optional<platform_sdl3::SdlPlatform>, Error> run_game_loop(platform_sdl3::SdlPlatform platform,
                                                                               LoopGame& game, const Settings& settings,
                                                                               bool touch, LoopOverlays* overlays,
                                                                               std::ostream& warnings) {
  screen_filters::ScreenFilter filter(settings.color, settings.trail, settings.upscale);
  // The on-screen pad has a fast-forward button only in Enhanced play.
  platform.set_enhanced(settings.enhanced ? 1 : 0);
  if (auto t = platform.set_touch_controls(touch); !t) return base::Unexpected(Error::from(t.error()));
  std::optional<platform_sdl3::AudioOutput> audio;
  // Audio that fails to open is only reported to warnings, and the game then runs silent.
  if (auto opened = platform.open_audio(kAudioRate)) {
    audio = std::move(*opened);
  } else {
    warnings << "no audio: " << to_string(opened.error()) << '\n';
  }

  TurnResult end = TurnResult::Closed;
  {
    SdlLoopPort port(platform, std::move(audio));
    GameLoop loop(port, game, std::move(filter), settings.volume, overlays);
    auto result = loop.run();
    if (!result) return base::Unexpected(std::move(result).error());
    end = *result;
  }
  if (end != TurnResult::Exited) return std::optional<platform_sdl3::SdlPlatform>();
  // Touch controls are switched off before the platform is handed back.
  if (auto t = platform.set_touch_controls(false); !t) return base::Unexpected(Error::from(t.error()));
  return std::optional<platform_sdl3::SdlPlatform>(std::move(platform));
}

}  // namespace launcher
