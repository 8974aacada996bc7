// render-song <out.wav> [--song n] [--frames n] [--revision 0|1] [--rom image]
//
// Plays one song through the music driver for the given number of game steps and writes the output
// as a 16-bit stereo WAV file at 31,536 Hz. Without --rom it plays the fixture cartridge.

#include <charconv>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_io.hpp"
#include "formats/rom.hpp"
#include "gba-runtime/apu/driver.hpp"
#include "romkit/fixture.hpp"

namespace {

// Parses the command line, takes the cartridge image from --rom or builds the fixture image in the
// chosen revision, and starts one song in the sound driver. It then appends each driver frame's
// samples and writes them after a 44-byte RIFF header. An argument error prints the usage and
// exits with 2; a failed read, song, frame or write prints a message and exits with 1.
constexpr const char* kUsage = "usage: render-song <out.wav> [--song n] [--frames n] [--revision 0|1] [--rom image]\n";

// Accepts only a string made up entirely of decimal digits: "12x", "" and "-1" give nothing, as
// does a value too large for size_t.
std::optional<std::size_t> number(std::string_view text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Little-endian: put(out, 0x1234, 2) pushes 0x34, then 0x12.
void put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::vector<std::uint8_t> wav(const std::vector<std::int16_t>& samples) {
  // Two bytes a sample, so 100 samples give 200 data bytes and a RIFF size of 236.
  const auto data_size = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> out;
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  put(out, 36 + data_size, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(out, 16, 4);
  put(out, 1, 2);  // PCM
  put(out, 2, 2);  // stereo
  put(out, gba::kOutputRate, 4);
  // Byte rate is the rate times 4, for two channels of two bytes each; the block align below is 4
  // for the same reason.
  put(out, gba::kOutputRate * 4, 4);
  put(out, 4, 2);
  put(out, 16, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put(out, data_size, 4);
  // The unsigned cast keeps the two's-complement bits, so -1 is written as FF FF.
  for (const std::int16_t s : samples) put(out, static_cast<std::uint16_t>(s), 2);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> path;
  std::optional<std::string> rom_path;
  std::size_t song = 1;
  std::size_t frames = 300;
  romkit::Revision revision = romkit::Revision::R1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A flag given as the last argument has no value and falls through to the final branch, which
    // prints the usage.
    const bool has_value = i + 1 < argc;
    if (arg == "--song" && has_value) {
      const auto n = number(argv[++i]);
      if (!n) return std::fputs(kUsage, stderr), 2;
      song = *n;
    } else if (arg == "--frames" && has_value) {
      const auto n = number(argv[++i]);
      if (!n || *n > 100000) return std::fputs(kUsage, stderr), 2;
      frames = *n;
    } else if (arg == "--revision" && has_value) {
      const std::string_view value = argv[++i];
      if (value != "0" && value != "1") return std::fputs(kUsage, stderr), 2;
      revision = value == "0" ? romkit::Revision::R0 : romkit::Revision::R1;
    } else if (arg == "--rom" && has_value) {
      rom_path = argv[++i];
    } else if (!path && !arg.starts_with("--")) {
      path = std::string(arg);
    } else {
      return std::fputs(kUsage, stderr), 2;
    }
  }
  if (!path) return std::fputs(kUsage, stderr), 2;

  std::vector<std::uint8_t> image;
  if (rom_path) {
    auto read = base::read_whole_file(*rom_path, formats::kMaxRomBytes);
    if (!read) {
      std::fprintf(stderr, "render-song: cannot read %s: %s\n", rom_path->c_str(), to_string(read.error()).c_str());
      return 1;
    }
    image = std::move(*read);
  } else {
    image = romkit::make_fixture_rom(revision);
  }
  auto rom = std::make_shared<const std::vector<std::uint8_t>>(std::move(image));
  gba::SoundDriver driver(rom, gba::game_sound_config(*rom));
  // The driver's refusal names only an offset past the table: the table's size says more.
  if (song >= driver.config().song_count) {
    std::fprintf(stderr, "render-song: no song %zu (the table has %zu)\n", song, driver.config().song_count);
    return 1;
  }
  if (auto played = driver.play_song(song); !played) {
    std::fprintf(stderr, "render-song: %s\n", fmt::format("{}", played.error()).c_str());
    return 1;
  }
  std::vector<std::int16_t> samples;
  // Frames are appended in order, so the samples come out as one continuous stream.
  samples.reserve(frames * gba::kOutputSamples);
  for (std::size_t f = 0; f < frames; ++f) {
    auto out = driver.frame();
    if (!out) {
      std::fprintf(stderr, "render-song: frame %zu: %s\n", f, fmt::format("{}", out.error()).c_str());
      return 1;
    }
    samples.insert(samples.end(), out->begin(), out->end());
  }
  const auto bytes = wav(samples);
  // The file is only opened after every frame succeeds, so a failed render leaves no output file
  // behind.
  std::ofstream out(*path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open sets the stream's failbit, which also makes write do nothing, so this single
  // check covers both cases.
  if (!out) {
    std::fprintf(stderr, "render-song: cannot write %s\n", path->c_str());
    return 1;
  }
  return 0;
}
