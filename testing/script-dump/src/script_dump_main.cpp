// script-dump <out-dir> <table> <index> [--revision 0|1]
// Builds the fixture cartridge, runs one of its message scripts pressing A whenever it waits, and
// writes each frame where it waits as <table>_<index>_<n>.ppm.

#include <fmt/format.h>

#include <charconv>
#include <filesystem>
#include <string>
#include <string_view>

#include "dump-support/tool.hpp"
#include "romkit/fixture.hpp"
#include "script_frames.hpp"

namespace {
constexpr std::string_view kUsage = "usage: script-dump <out-dir> <table> <index> [--revision 0|1]\n";
}  // namespace

int main(int argc, char** argv) {
  // Three positional arguments are required (out dir, table, index); if parsing fails, the usage
  // text is printed and its exit code returned.
  const auto args = dump_support::parse_tool_args(argc, argv, 3);
  if (!args) return dump_support::usage(kUsage);
  const std::string_view key = args->positional[1];
  const std::string_view number = args->positional[2];
  std::uint64_t index = 0;
  // The index must use every character of the text. An empty string, a sign, trailing letters such
  // as "12x", or a value too large for 64 bits all fail and fall back to the usage text.
  const auto [end, failure] = std::from_chars(number.data(), number.data() + number.size(), index);
  if (failure != std::errc() || end != number.data() + number.size()) {
    return dump_support::usage(kUsage);
  }

  const std::filesystem::path out_dir = args->positional[0];
  if (!dump_support::make_out_dir(out_dir)) return 1;

  const auto rom = romkit::make_fixture_rom(args->revision);
  std::vector<std::string> problems;
  const script_dump::ScriptRun run = script_dump::run_script(rom, key, index, problems);
  for (const std::string& problem : problems) fmt::print(stderr, "{}\n", problem);
  // A script that failed to start has an error but was never started, so it skips this exit and
  // reaches the error report below.
  if (!run.started && !run.error) return 1;  // the problem said why nothing ran
  // Frames are written before the error and finish checks, so a failing run still leaves its
  // frames. The count is zero-padded, so frame 7 of dialogue 3 becomes dialogue_3_07.ppm.
  for (std::size_t n = 0; n < run.frames.size(); ++n) {
    if (!dump_support::write_frame(out_dir / fmt::format("{}_{}_{:02}.ppm", key, index, n), run.frames[n].frame)) {
      return 1;
    }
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
  // A script that finished still exits with 1 if any problem was named, such as a missing skin.
  return problems.empty() ? 0 : 1;
}
