// window-dump <out-dir> [--revision 0|1]
// Builds the fixture cartridge, draws windows and the Latin fonts, and writes one PPM file each.

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "ppm.hpp"
#include "romkit/fixture.hpp"
#include "window_scenes.hpp"

int main(int argc, char** argv) {
  const auto usage = [] {
    std::fputs("usage: window-dump <out-dir> [--revision 0|1]\n", stderr);
    return 2;
  };
  if (argc != 2 && argc != 4) return usage();
  romkit::Revision revision = romkit::Revision::R1;
  if (argc == 4) {
    const std::string_view flag = argv[2];
    const std::string_view value = argv[3];
    if (flag != "--revision" || (value != "0" && value != "1")) return usage();
    revision = value == "0" ? romkit::Revision::R0 : romkit::Revision::R1;
  }
  const std::filesystem::path out_dir = argv[1];
  std::error_code error;
  std::filesystem::create_directories(out_dir, error);
  if (error) {
    fmt::print(stderr, "cannot create {}: {}\n", out_dir.string(), error.message());
    return 1;
  }

  const auto rom = romkit::make_fixture_rom(revision);
  std::vector<std::string> problems;
  const auto scenes = window_dump::draw_window_scenes(rom, problems);
  for (const std::string& problem : problems) fmt::print(stderr, "{}\n", problem);
  for (const auto& scene : scenes) {
    const auto path = out_dir / (scene.name + ".ppm");
    if (!picture_dump::write_ppm(path, scene.frame)) {
      fmt::print(stderr, "cannot write {}\n", path.string());
      return 1;
    }
    fmt::print("{}\n", path.string());
  }
  return problems.empty() ? 0 : 1;
}
