#pragma once

// Times whole game frames: one step (with the sound mixing) and one drawing per iteration, each
// iteration's time kept, and the median and 99th percentile reported as counters. Stops with an
// error when a step fails or `still_there` says the screen under test has gone.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "game-core/game/game.hpp"

namespace bench {

template <typename StillThere>
void time_game_frames(benchmark::State& state, game::Game& game, StillThere&& still_there) {
  platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
  std::vector<double> micros;
  micros.reserve(1 << 16);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const auto stepped = game.step({});
    game.draw(frame);
    benchmark::DoNotOptimize(game.sound_output().data());
    benchmark::DoNotOptimize(frame.pixels.data());
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed);
    micros.push_back(elapsed * 1e6);
    if (!stepped || !still_there(game)) {
      state.SkipWithError("the step failed or the screen closed");
      return;
    }
  }
  std::sort(micros.begin(), micros.end());
  if (micros.empty()) return;
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

}  // namespace bench
