#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "formats/m4a.hpp"
#include "gba-runtime/apu/driver.hpp"
#include "gba-runtime/apu/tables.hpp"

// The input is a whole small cartridge image: a four-song table at its start, the driver's tables
// after it, and whatever headers, voices, waves and track streams the pointers lead to.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto rom = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
  const gba::SoundConfig config{.song_table = 0,
                                .song_count = 4,
                                .scale_table = 0x20,
                                .frequency_table = 0x20,
                                .psg_scale_table = 0x20,
                                .psg_frequency_table = 0x20,
                                .noise_table = 0x20,
                                .wave_volume_table = 0x20,
                                .master_volume = 15};
  gba::SoundDriver driver(rom, config);
  for (std::size_t song = 0; song < 4; ++song) (void)driver.play_song(song);
  for (int step = 0; step < 16; ++step) {
    const auto out = driver.frame();
    if (out && out->size() != 1056) __builtin_trap();
  }
  for (std::size_t at = 0; at + 1 < size && at < 256; at += 8) (void)formats::read_m4a_song(*rom, at);
  return 0;
}
