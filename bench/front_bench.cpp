// The launcher's front screen: one whole frame (input handling, the settings comparison, drawing
// and presentation into a port that keeps nothing) and the fitting of a very long text.

#include <benchmark/benchmark.h>

#include <deque>
#include <sstream>

#include "launcher/front/front_draw.hpp"
#include "launcher/front/front_loop.hpp"

namespace {

// A port whose clock never waits and whose input is empty.
class IdlePort final : public launcher::FrontPort {
 public:
  // The fake clock: `sleep_for` only moves it forward, so any waiting for the next frame costs no
  // real time and only the frame's work is measured.
  launcher::TimePoint t{};
  launcher::TimePoint now() override { return t; }
  void sleep_for(launcher::Duration d) override { t += d; }
  // With no events and no held buttons, each frame handles no input.
  std::vector<platform::PlatformEvent> poll_events() override { return {}; }
  platform::ButtonSet held_buttons() override { return {}; }
  std::vector<std::string> gamepad_names() override { return {}; }
  void set_key_bindings(std::span<const platform::Binding>) override {}
  void set_pad_bindings(std::span<const platform::Binding>) override {}
  base::Expected<void, launcher::Error> set_display(std::uint32_t, bool, platform::DisplayFilter) override {
    return {};
  }
  void set_touch_style(std::uint8_t, std::uint8_t) override {}
  // The pixels only go to DoNotOptimize, so the drawing is kept without anything being shown or
  // copied.
  base::Expected<void, launcher::Error> present(const platform::Frame& frame) override {
    benchmark::DoNotOptimize(frame.pixels.data());
    return {};
  }
  base::Expected<platform_sdl3::DialogReceiver, launcher::Error> open_file_dialog(
      std::span<const platform_sdl3::DialogFilter>, const std::optional<std::filesystem::path>&) override {
    // Dialogs fail with an error instead of opening, so nothing can block the loop.
    return base::Unexpected(launcher::Error("no dialogs"));
  }
  base::Expected<platform_sdl3::DialogReceiver, launcher::Error> save_file_dialog(
      std::span<const platform_sdl3::DialogFilter>, const std::optional<std::filesystem::path>&) override {
    return base::Unexpected(launcher::Error("no dialogs"));
  }
  base::Expected<void, launcher::Error> open_url(const std::string&) override { return {}; }
};

void BM_FrontFrame(benchmark::State& state) {
  IdlePort port;
  std::ostringstream err;
  launcher::FrontEnv env{.dumps = {}, .err = err};
  // The screen is made with no path given; if creation fails the benchmark is skipped instead of
  // running on nothing.
  auto screen = launcher::FrontScreen::create(port, std::nullopt, env);
  if (!screen) {
    state.SkipWithError("no front screen");
    return;
  }
  for (auto _ : state) {
    // The frame's result goes to DoNotOptimize so the whole frame's work stays in the measurement.
    auto frame = screen->frame();
    benchmark::DoNotOptimize(frame);
  }
}
BENCHMARK(BM_FrontFrame);

void BM_FitTextOf100Kb(benchmark::State& state) {
  // Default settings; the text fitting reads only this state.
  const launcher::FrontState front(launcher::Settings{}, {});
  // The 39-character phrase is repeated until the text reaches 100 KiB: 2,626 copies, 102,414
  // bytes.
  std::string text;
  while (text.size() < 100 * 1024) text += "A translated text that goes on and on. ";
  for (auto _ : state) {
    // The whole text is fitted to a width of 224 on each iteration; the result goes to
    // DoNotOptimize.
    std::string fitted = launcher::fit_text(front, text, 224);
    benchmark::DoNotOptimize(fitted);
  }
}
BENCHMARK(BM_FitTextOf100Kb);

}  // namespace
