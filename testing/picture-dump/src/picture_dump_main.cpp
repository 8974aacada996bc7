// picture-dump <out-dir> [--revision 0|1] [--map N]... [--sprite N]... [--battle-sprite TABLE:N]...
//              [--background N]... [--formation] [--name-entry]
// Builds the fixture cartridge and writes one PPM file per picture: without other options its
// screen pictures; with them, the named maps (their scenes with objects, and their cells), every
// animation frame of the named sprites, every frame of the named battle sprites (TABLE one of
// animation, effect, common, unit-a, unit-b, vorak, formation), the named battle backgrounds and the
// formation screen's pictures, and the name-entry screen at three moments.

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/number.hpp"
#include "battle.hpp"
#include "name_entry.hpp"
#include "ppm.hpp"
#include "romkit/fixture.hpp"
#include "scenes.hpp"
#include "world.hpp"

int main(int argc, char** argv) {
  const auto usage = [] {
    std::fputs(
        "usage: picture-dump <out-dir> [--revision 0|1] [--map N]... [--sprite N]... [--battle-sprite TABLE:N]...\n"
        "                    [--background N]... [--formation] [--name-entry]\n",
        stderr);
    return 2;
  };
  if (argc < 2) return usage();
  romkit::Revision revision = romkit::Revision::R1;
  std::vector<std::size_t> maps;
  std::vector<std::size_t> sprites;
  std::vector<std::pair<std::string, std::size_t>> battle_sprites;
  std::vector<std::size_t> backgrounds;
  bool formation = false;
  bool name_entry = false;
  for (int i = 2; i < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--formation" || flag == "--name-entry") {
      (flag == "--formation" ? formation : name_entry) = true;
      --i;
      continue;
    }
    if (i + 1 >= argc) return usage();
    const std::string_view value = argv[i + 1];
    if (flag == "--revision") {
      if (value != "0" && value != "1") return usage();
      revision = value == "0" ? romkit::Revision::R0 : romkit::Revision::R1;
    } else if (flag == "--map" || flag == "--sprite") {
      const auto number = base::parse_decimal(value, 0xFFFF);
      if (!number) return usage();
      (flag == "--map" ? maps : sprites).push_back(static_cast<std::size_t>(*number));
    } else if (flag == "--background") {
      const auto number = base::parse_decimal(value, 0xFF);
      if (!number) return usage();
      backgrounds.push_back(static_cast<std::size_t>(*number));
    } else if (flag == "--battle-sprite") {
      const auto colon = value.find(':');
      if (colon == std::string_view::npos) return usage();
      const std::string_view table = value.substr(0, colon);
      const auto number = base::parse_decimal(value.substr(colon + 1), 0xFFFF);
      if (!number || !picture_dump::is_battle_sprite_table(table)) return usage();
      battle_sprites.emplace_back(std::string(table), static_cast<std::size_t>(*number));
    } else {
      return usage();
    }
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
  std::vector<picture_dump::Scene> scenes;
  if (maps.empty() && sprites.empty() && battle_sprites.empty() && backgrounds.empty() && !formation && !name_entry) {
    scenes = picture_dump::draw_scenes(rom, problems);
  }
  for (const std::size_t map : maps) {
    for (auto& scene : picture_dump::draw_map(rom, map, problems)) scenes.push_back(std::move(scene));
  }
  for (const std::size_t sprite : sprites) {
    for (auto& scene : picture_dump::draw_sprite_frames(rom, sprite, problems)) scenes.push_back(std::move(scene));
  }
  for (const auto& [table, n] : battle_sprites) {
    for (auto& scene : picture_dump::draw_battle_sprite_frames(rom, table, n, problems)) {
      scenes.push_back(std::move(scene));
    }
  }
  for (const std::size_t background : backgrounds) {
    for (auto& scene : picture_dump::draw_battle_background(rom, background, problems)) {
      scenes.push_back(std::move(scene));
    }
  }
  if (formation) {
    for (auto& scene : picture_dump::draw_formation_pictures(rom, problems)) scenes.push_back(std::move(scene));
  }
  if (name_entry) {
    for (auto& scene : picture_dump::draw_name_entry_frames(rom, problems)) scenes.push_back(std::move(scene));
  }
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
