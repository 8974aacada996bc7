// The message-script runner: one step of a message that scrolls through full pages of a message
// window, and the worst step a script can cost, one that loops without waiting until the budget.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game-core/text/script.hpp"
#include "game-core/text/windows.hpp"
#include "romkit/text.hpp"

namespace {

struct Scroller {
  std::vector<std::uint8_t> image;
  game::Windows windows;
  game::ScriptRunner runner;

  static std::vector<std::uint8_t> make_image(const std::vector<std::uint8_t>& script) {
    // The script after a 256-byte lead: position 0 would mean no string.
    std::vector<std::uint8_t> image(256 + script.size(), 0);
    std::copy(script.begin(), script.end(), image.begin() + 256);
    return image;
  }

  explicit Scroller(const std::vector<std::uint8_t>& script)
      : image(make_image(script)), windows(image, "Hero"), runner("dialogue", {256}) {
    windows.set_font(game::LatinFont());
    (void)runner.start(0);
  }
};

// A message window of 30 x 6 cells (two lines of 28 characters) and a message of 120 kana, shown
// again and again: every step writes a character into a full window or waits on a full page.
std::vector<std::uint8_t> scrolling_message() {
  romkit::ScriptWriter w;
  w.open_window(0, 0, 1, 0, 14, 30, 6);
  const std::size_t loop = w.position();
  w.message_start();
  for (std::size_t i = 0; i < 120; ++i) w.text(std::u32string(1, static_cast<char32_t>(U'\u3042' + i % 80)));
  w.message_end().jump_to(loop).end();
  return w.bytes();
}

void BM_StepFullMessageWindow(benchmark::State& state) {
  const bool auto_text = state.range(0) != 0;
  Scroller s(scrolling_message());
  s.windows.set_auto_text(auto_text);
  platform::ButtonSet a;
  a.insert(platform::buttons::a);
  std::uint64_t n = 0;
  const auto step = [&] {
    // Without auto text, A is pressed every other step; with it, no key at all.
    const platform::ButtonSet buttons = !auto_text && (n++ & 1) != 0 ? a : platform::ButtonSet{};
    const auto result = s.runner.step(s.image, buttons, s.windows);
    s.windows.take_queued_sounds();
    return result.has_value();
  };
  for (int i = 0; i < 200; ++i) step();  // the window fills up
  for (auto _ : state) {
    if (!step()) state.SkipWithError("script error");
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StepFullMessageWindow)->Arg(0)->Arg(1)->ArgName("auto_text")->Unit(benchmark::kNanosecond);

// r0 += 1 and a jump back: a step runs the whole budget.
void BM_StepAtTheBudget(benchmark::State& state) {
  romkit::ScriptWriter w;
  w.arithmetic_immediate(0, 0, 1).jump(static_cast<std::uint16_t>(-4)).end();
  Scroller s(w.bytes());
  for (auto _ : state) {
    const auto result = s.runner.step(s.image, platform::ButtonSet{}, s.windows);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_StepAtTheBudget)->Unit(benchmark::kMicrosecond);

}  // namespace
