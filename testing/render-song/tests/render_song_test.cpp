// Renders fixture songs to WAV files and lets sox judge them.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "romkit/sound.hpp"

namespace {

struct Ran {
  std::string out;  // standard output and error
  int status = -1;
};

Ran run_command(const std::string& command) {
  Ran ran;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return ran;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) ran.out += buffer;
  const int status = pclose(pipe);
  if (status != -1 && WIFEXITED(status)) ran.status = WEXITSTATUS(status);
  return ran;
}

std::string run(const std::string& command) { return run_command(command).out; }

std::filesystem::path render(std::size_t song, int frames) {
  const auto path = std::filesystem::path(::testing::TempDir()) / ("song-" + std::to_string(song) + ".wav");
  const std::string command = std::string(RENDER_SONG) + " " + path.string() + " --song " + std::to_string(song) +
                              " --frames " + std::to_string(frames);
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return path;
}

// sox's "stat" figure with the given label for the left channel, `length` seconds from `start`.
double stat(const std::filesystem::path& file, const std::string& label, double start, double length) {
  const std::string out = run("sox " + file.string() + " -n remix 1 trim " + std::to_string(start) + " " +
                              std::to_string(length) + " stat");
  const std::regex line(label + R"(:\s+(-?[0-9.]+))");
  std::smatch m;
  if (!std::regex_search(out, m, line)) {
    ADD_FAILURE() << "no " << label << " in: " << out;
    return -1;
  }
  return std::stod(m[1]);
}

TEST(RenderSong, WritesStereoWavAtTheOutputRate) {
  const auto file = render(romkit::kSongSquare, 60);
  const std::string info = run("sox --i " + file.string());
  EXPECT_NE(info.find("Channels       : 2"), std::string::npos) << info;
  EXPECT_NE(info.find("Sample Rate    : 31536"), std::string::npos) << info;
  EXPECT_NE(info.find("Precision      : 16-bit"), std::string::npos) << info;
  EXPECT_NE(info.find("31680 samples"), std::string::npos) << info;
  // A full-level square: 7680 / 32768 on every sample.
  EXPECT_NEAR(stat(file, "RMS     amplitude", 0.1, 0.5), 0.234375, 0.0001);
  // The 64-byte sine at one byte per output sample: 492.75 Hz.
  EXPECT_NEAR(stat(render(romkit::kSongResampled, 60), "Rough   frequency", 0.1, 0.5), 492.75, 8);
}

TEST(RenderSong, SoundWhereASongPlaysAndSilenceWhereNone) {
  struct Case {
    std::size_t song;
    double start, length;
    bool sounds;
  };
  // The effect plays one note for 4 ticks (a 16th of a second); the silent song plays nothing.
  const Case cases[] = {
      {romkit::kSongSilent, 0, 1, false},
      {romkit::kSongEffect, 0, 0.05, true},
      {romkit::kSongEffect, 0.3, 0.5, false},
      {romkit::kSongBusy, 0.2, 0.5, true},
  };
  for (const auto& c : cases) {
    const auto file = render(c.song, 60);
    const double peak = stat(file, "Maximum amplitude", c.start, c.length);
    if (c.sounds) {
      EXPECT_GT(peak, 0.01) << c.song;
    } else {
      EXPECT_EQ(peak, 0.0) << c.song;
    }
  }
}

// The launcher's reader: a pipe or a device as the image ends at once with an error.
TEST(RenderSong, RefusesAnImageThatIsNotARegularFile) {
  const auto pipe = std::filesystem::path(::testing::TempDir()) / "render-song-pipe.gba";
  std::filesystem::remove(pipe);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& image : {pipe.string(), std::string("/dev/zero")}) {
    const std::string out =
        run("timeout 60 " + std::string(RENDER_SONG) + " " + ::testing::TempDir() + "x.wav --rom " + image);
    EXPECT_EQ(out, "render-song: cannot read " + image + ": not a regular file\n");
  }
  std::filesystem::remove(pipe);
}

// A song past the table is named with the table's size; the last entry still plays.
TEST(RenderSong, RefusesBadArgumentsAndSongsPastTheTable) {
  const std::string usage = "usage: render-song <out.wav> [--song n] [--frames n] [--revision 0|1] [--rom image]\n";
  const std::string wav = (std::filesystem::path(::testing::TempDir()) / "render-song-arguments.wav").string();
  const std::string count = std::to_string(romkit::kSoundSongCount);
  struct Case {
    std::string arguments;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {"", 2, usage},
      {wav + " --frames many", 2, usage},
      {wav + " --song " + count, 1, "render-song: no song " + count + " (the table has " + count + ")\n"},
      {wav + " --song 500", 1, "render-song: no song 500 (the table has " + count + ")\n"},
      {wav + " --song " + std::to_string(romkit::kSoundSongCount - 1) + " --frames 1", 0, ""},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(wav);
    const Ran ran = run_command(std::string(RENDER_SONG) + " " + c.arguments);
    EXPECT_EQ(ran.status, c.status) << c.arguments;
    EXPECT_EQ(ran.out, c.out) << c.arguments;
    EXPECT_EQ(std::filesystem::exists(wav), c.status == 0) << c.arguments;
  }
}

}  // namespace
