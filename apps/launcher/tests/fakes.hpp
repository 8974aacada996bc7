#pragma once

// A stand-in for the running game, for tests of the game loop.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "launcher/game_loop.hpp"

namespace launcher_test {

// A game that records what it is asked; its sound is the step number, alternating in sign.
class FakeGame final : public launcher::LoopGame {
 public:
  std::vector<platform::ButtonSet> steps;
  std::vector<std::uint32_t> fast_forward_calls;
  std::uint32_t factor = 1;
  std::optional<std::size_t> exit_after;
  std::optional<std::size_t> fail_at;
  std::vector<std::int16_t> samples = std::vector<std::int16_t>(1056, 0);
  std::function<void(std::size_t)> on_step;  // called with the number of steps run so far

  base::Expected<void, launcher::Error> step(platform::ButtonSet buttons) override {
    if (fail_at && steps.size() == *fail_at) return base::Unexpected(launcher::Error("script error").context("step"));
    steps.push_back(buttons);
    if (on_step) on_step(steps.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const auto v = static_cast<std::int16_t>(steps.size() * 10 + 3);
      samples[i] = i % 2 == 0 ? v : static_cast<std::int16_t>(-v);
    }
    return {};
  }
  void draw(platform::Frame& frame) override {
    frame.fill(platform::Rgb{static_cast<std::uint8_t>(steps.size() * 8), 0x80, 0x40});
  }
  std::span<const std::int16_t> audio_samples() const override { return samples; }
  bool exited() const override { return exit_after && steps.size() >= *exit_after; }
  std::uint32_t fast_forward_factor() const override { return factor; }
  void set_fast_forward(std::uint32_t n) override { fast_forward_calls.push_back(n); }
};

}  // namespace launcher_test
