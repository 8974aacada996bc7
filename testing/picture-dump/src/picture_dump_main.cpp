// picture-dump <out-dir> [--revision 0|1] [--map N]... [--sprite N]... [--battle-sprite TABLE:N]...
//              [--background N]... [--formation] [--name-entry] [--battle-run] [--crawl] [--title-frame N]...
// Builds the fixture cartridge and writes one PPM file per picture: without other options its
// screen pictures; with them, the named maps (their scenes with objects, and their cells), every
// animation frame of the named sprites, every frame of the named battle sprites (TABLE one of
// animation, effect, common, unit-a, unit-b, vorak, formation), the named battle backgrounds and the
// formation screen's pictures, the name-entry screen at three moments, the story battle's golden
// frames (lost, and retreated from), the scrolling text at its golden steps, and the title as its
// intro plays, at the named frames (26 the first).

#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/number.hpp"
#include "battle.hpp"
#include "crawl.hpp"
#include "dump-support/tool.hpp"
#include "name_entry.hpp"
#include "romkit/fixture.hpp"
#include "scenes.hpp"
#include "title.hpp"
#include "world.hpp"

int main(int argc, char** argv) {
  const auto usage = [] {
    return dump_support::usage(
        "usage: picture-dump <out-dir> [--revision 0|1] [--map N]... [--sprite N]... [--battle-sprite TABLE:N]...\n"
        "                    [--background N]... [--formation] [--name-entry] [--battle-run] [--crawl]\n"
        "                    [--title-frame N]...\n");
  };
  if (argc < 2) return usage();
  romkit::Revision revision = romkit::Revision::R1;
  std::vector<std::size_t> maps;
  std::vector<std::size_t> sprites;
  std::vector<std::pair<std::string, std::size_t>> battle_sprites;
  std::vector<std::size_t> backgrounds;
  bool formation = false;
  bool name_entry = false;
  bool battle_run = false;
  bool crawl = false;
  std::vector<std::uint32_t> title_frames;
  for (int i = 2; i < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--formation" || flag == "--name-entry" || flag == "--battle-run" || flag == "--crawl") {
      (flag == "--formation"    ? formation
       : flag == "--name-entry" ? name_entry
       : flag == "--battle-run" ? battle_run
                                : crawl) = true;
      --i;
      continue;
    }
    if (i + 1 >= argc) return usage();
    const std::string_view value = argv[i + 1];
    if (flag == "--revision") {
      const auto named = dump_support::parse_revision(value);
      if (!named) return usage();
      revision = *named;
    } else if (flag == "--map" || flag == "--sprite") {
      const auto number = base::parse_decimal(value, 0xFFFF);
      if (!number) return usage();
      (flag == "--map" ? maps : sprites).push_back(static_cast<std::size_t>(*number));
    } else if (flag == "--title-frame") {
      const auto number = base::parse_decimal(value, 100'000);
      if (!number) return usage();
      title_frames.push_back(static_cast<std::uint32_t>(*number));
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
  if (!dump_support::make_out_dir(out_dir)) return 1;

  const auto rom = romkit::make_fixture_rom(revision);
  std::vector<std::string> problems;
  std::vector<picture_dump::Scene> scenes;
  if (maps.empty() && sprites.empty() && battle_sprites.empty() && backgrounds.empty() && !formation && !name_entry &&
      !battle_run && !crawl && title_frames.empty()) {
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
  if (battle_run) {
    for (auto& scene : picture_dump::draw_battle_run(rom, problems)) scenes.push_back(std::move(scene));
  }
  if (crawl) {
    for (auto& scene : picture_dump::draw_crawl_frames(rom)) scenes.push_back(std::move(scene));
  }
  for (auto& scene : picture_dump::draw_title_frames(rom, title_frames, problems)) scenes.push_back(std::move(scene));
  for (const std::string& problem : problems) fmt::print(stderr, "{}\n", problem);
  for (const auto& scene : scenes) {
    if (!dump_support::write_frame(out_dir / (scene.name + ".ppm"), scene.frame)) return 1;
  }
  return problems.empty() ? 0 : 1;
}
