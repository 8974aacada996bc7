// script-dump <out-dir> <table> <index> [--revision 0|1]
// Builds the fixture cartridge, runs one of its message scripts pressing A whenever it waits, and
// writes each frame where it waits as <table>_<index>_<n>.ppm.

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "ppm.hpp"
#include "romkit/fixture.hpp"
#include "script_frames.hpp"

int main(int argc, char** argv) {
  const auto usage = [] {
    std::fputs("usage: script-dump <out-dir> <table> <index> [--revision 0|1]\n", stderr);
    return 2;
  };
  if (argc != 4 && argc != 6) return usage();
  romkit::Revision revision = romkit::Revision::R1;
  if (argc == 6) {
    const std::string_view flag = argv[4];
    const std::string_view value = argv[5];
    if (flag != "--revision" || (value != "0" && value != "1")) return usage();
    revision = value == "0" ? romkit::Revision::R0 : romkit::Revision::R1;
  }
  const std::string_view key = argv[2];
  const std::string_view number = argv[3];
  std::uint64_t index = 0;
  const auto [end, failure] = std::from_chars(number.data(), number.data() + number.size(), index);
  if (failure != std::errc() || end != number.data() + number.size()) return usage();

  const std::filesystem::path out_dir = argv[1];
  std::error_code error;
  std::filesystem::create_directories(out_dir, error);
  if (error) {
    fmt::print(stderr, "cannot create {}: {}\n", out_dir.string(), error.message());
    return 1;
  }

  const auto rom = romkit::make_fixture_rom(revision);
  std::vector<std::string> problems;
  const script_dump::ScriptRun run = script_dump::run_script(rom, key, index, problems);
  for (const std::string& problem : problems) fmt::print(stderr, "{}\n", problem);
  for (std::size_t n = 0; n < run.frames.size(); ++n) {
    const auto path = out_dir / fmt::format("{}_{}_{:02}.ppm", key, index, n);
    if (!picture_dump::write_ppm(path, run.frames[n].frame)) {
      fmt::print(stderr, "cannot write {}\n", path.string());
      return 1;
    }
    fmt::print("{}\n", path.string());
  }
  if (run.error) {
    fmt::print(stderr, "{} {}: {}\n", key, index, *run.error);
    return 1;
  }
  if (!run.finished) {
    fmt::print(stderr, "{} {}: still running after {} steps\n", key, index, run.steps);
    return 1;
  }
  fmt::print("{} {}: finished after {} steps, registers {}\n", key, index, run.steps, fmt::join(run.registers, " "));
  return problems.empty() ? 0 : 1;
}
