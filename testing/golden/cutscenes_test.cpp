// The cut-scenes 0, 1 (text sequences) and 2 (an effects scene) loaded from the fixture, stepped
// and drawn at chosen frames in both revisions, checked against cutscenes.txt (refresh as
// golden_test.cpp says).

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "extraction/rom_font.hpp"
#include "extraction/screen_graphics.hpp"
#include "formats/font.hpp"
#include "formats/header.hpp"
#include "game-core/battle/cutscene.hpp"
#include "game-core/text/latin_font.hpp"
#include "game-core/text/text_renderer.hpp"
#include "game-core/text/windows.hpp"
#include "golden_table.hpp"
#include "romkit/fixture.hpp"

namespace {

// Plays cut-scenes 0 and 1 (text sequences) and 2 (an effects scene) from the fixture in both
// revisions and hashes their frames at chosen step counts. For each revision, one text renderer is
// built from the cartridge's font and window skin and shared by every scene. Each scene gets fresh
// windows and is stepped from zero up to each listed count in turn, then drawn. The rows are
// checked so that each revision-0 frame equals its revision-1 twin before the revision-1 rows are
// compared with the golden file.
TEST(CutsceneFrames, TextAndEffectsScenes) {
  struct Shot {
    std::size_t scene;
    // Counts must rise. The step counter carries over between draws, so a count lower than the one
    // before draws the frame of the earlier count under the lower name.
    std::vector<std::uint32_t> steps;  // the frames drawn, after this many steps
  };
  const Shot shots[] = {
      {0, {1, 25, 60, 180, 183, 194, 230, 240, 305}},
      {1, {30, 187, 190, 200, 260, 292}},
      {2, {20, 60, 120, 200}},
  };
  golden::Table rows;
  for (const auto revision : {romkit::Revision::R0, romkit::Revision::R1}) {
    const std::vector<std::uint8_t> rom = romkit::make_fixture_rom(revision);
    const std::string prefix = revision == romkit::Revision::R0 ? "r0" : "r1";
    const auto font = extraction::read_rom_font(rom);
    const auto skin_asset = extraction::read_window_skin(rom);
    ASSERT_TRUE(font && skin_asset);
    // The skin's tiles, concatenated in tile order into one pixel buffer for the window skin.
    std::vector<std::uint8_t> skin_tiles;
    for (const auto& tile : skin_asset->tiles)
      skin_tiles.insert(skin_tiles.end(), tile.pixels.begin(), tile.pixels.end());
    const gba::WindowSkin skin(std::move(skin_tiles), skin_asset->palette.colors);
    const game::TextRenderer renderer(rom, font->ranges, formats::extra_tiles_glyph(*font), game::LatinFont());
    for (const Shot& shot : shots) {
      auto loaded = game::load_cutscene(rom, shot.scene);
      ASSERT_TRUE(loaded) << shot.scene;
      // New windows for each scene, so nothing opened by an earlier scene carries over.
      game::Windows windows(rom, "HERO");
      std::uint32_t steps = 0;
      for (const std::uint32_t at : shot.steps) {
        while (steps < at) {
          ASSERT_TRUE(game::step_cutscene(*loaded, rom, {}, windows));
          // Only the effects scene has sounds and a draw snapshot. Its sounds are taken and
          // dropped on every step, and the snapshot is refreshed every step, so the draw shows the
          // latest step.
          if (auto* effects = std::get_if<game::EffectsCutscene>(&loaded->kind)) {
            static_cast<void>(effects->effects.take_sounds());
            effects->effects.snapshot_for_draw();
          }
          windows.freeze_all();
          ++steps;
        }
        platform::Frame frame(240, 160, platform::Rgb{});
        game::draw_cutscene(*loaded, frame, windows, skin, renderer);
        // For example, "r0/cutscene-2/step-120".
        rows[fmt::format("{}/cutscene-{}/step-{}", prefix, shot.scene, at)] = golden::frame_digest(frame);
      }
    }
  }
  golden::check_revisions_agree(rows, CUTSCENES_FILE);
}

}  // namespace
