// One music-driver step with twelve voices busy: eight resampled looping samples and the four tone
// voices.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "gba-runtime/apu/driver.hpp"
#include "romkit/fixture.hpp"
#include "romkit/sound.hpp"

namespace {

// Starts the fixture's busy song, checks that twelve voices sound, then times one driver frame per
// iteration.
void BM_SoundDriverFrameTwelveVoices(benchmark::State& state) {
  auto rom = std::make_shared<const std::vector<std::uint8_t>>(romkit::make_fixture_rom());
  gba::SoundDriver driver(rom, gba::game_sound_config(*rom));
  if (!driver.play_song(romkit::kSongBusy)) {
    state.SkipWithError("the busy song did not start");
    return;
  }
  // Four frames run before the count, so the song has started playing notes by then.
  for (int i = 0; i < 4; ++i) (void)driver.frame();
  // Sample voices and tone voices are both counted with voice_sounds; anything other than twelve
  // stops the benchmark with an error.
  const auto sounding = std::count_if(driver.sample_voices().begin(), driver.sample_voices().end(),
                                      [](const gba::SampleChannel& v) { return gba::voice_sounds(v.status); }) +
                        std::count_if(driver.psg_voices().begin(), driver.psg_voices().end(),
                                      [](const gba::PsgChannel& v) { return gba::voice_sounds(v.status); });
  if (sounding != 12) {
    state.SkipWithError("not all twelve voices sound");
    return;
  }
  for (auto _ : state) {
    auto out = driver.frame();
    benchmark::DoNotOptimize(out);
  }
  state.counters["voices"] = static_cast<double>(sounding);
}
// Nine repetitions, and only their aggregates (such as mean and median) are reported, not each
// run.
BENCHMARK(BM_SoundDriverFrameTwelveVoices)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
