// window-dump <out-dir> [--revision 0|1]
// Builds the fixture cartridge, draws windows and the Latin fonts, and writes one PPM file each.

#include <fmt/format.h>

#include <filesystem>
#include <string>

#include "dump-support/tool.hpp"
#include "romkit/fixture.hpp"
#include "window_scenes.hpp"

int main(int argc, char** argv) {
  const auto args = dump_support::parse_tool_args(argc, argv, 1);
  if (!args) return dump_support::usage("usage: window-dump <out-dir> [--revision 0|1]\n");
  const std::filesystem::path out_dir = args->positional[0];
  if (!dump_support::make_out_dir(out_dir)) return 1;

  const auto rom = romkit::make_fixture_rom(args->revision);
  std::vector<std::string> problems;
  const auto scenes = window_dump::draw_window_scenes(rom, problems);
  for (const std::string& problem : problems) fmt::print(stderr, "{}\n", problem);
  for (const auto& scene : scenes) {
    if (!dump_support::write_frame(out_dir / (scene.name + ".ppm"), scene.frame)) return 1;
  }
  return problems.empty() ? 0 : 1;
}
