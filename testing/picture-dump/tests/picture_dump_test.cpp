#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "battle.hpp"
#include "dump-support/ppm.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "name_entry.hpp"
#include "romkit/battle_graphics.hpp"
#include "romkit/fixture.hpp"
#include "romkit/pictures.hpp"
#include "romkit/world.hpp"
#include "scenes.hpp"
#include "title.hpp"
#include "world.hpp"

namespace {

using platform::Frame;
using platform::Rgb;

TEST(Ppm, WritesHeaderThenRgbBytes) {
  Frame frame(2, 1, Rgb{1, 2, 3});
  frame.at(1, 0) = Rgb{250, 251, 252};
  const std::string expected = std::string("P6\n2 1\n255\n") + "\x01\x02\x03\xFA\xFB\xFC";
  const auto bytes = platform::encode_ppm(frame);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);

  const auto path = std::filesystem::path(testing::TempDir()) / "picture_dump_test.ppm";
  ASSERT_TRUE(dump_support::write_ppm(path, Frame(240, 160, Rgb{9, 9, 9})));
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string head = "P6\n240 160\n255\n";
  ASSERT_EQ(file.size(), head.size() + 240 * 160 * 3);
  EXPECT_EQ(file.substr(0, head.size()), head);
  std::filesystem::remove(path);
}

TEST(Scenes, DrawEveryFixturePictureInBothRevisions) {
  const auto f = romkit::pictures_fixture();
  for (const auto revision : {romkit::Revision::R0, romkit::Revision::R1}) {
    const auto rom = romkit::make_fixture_rom(revision);
    std::vector<std::string> problems;
    const auto scenes = picture_dump::draw_scenes(rom, problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    ASSERT_EQ(scenes.size(), 5u);
    for (const auto& scene : scenes) {
      EXPECT_EQ(scene.frame.width, 240u) << scene.name;
      EXPECT_EQ(scene.frame.height, 160u) << scene.name;
    }
    // The logo's top-left corner is tile 3 (a triangle: colour 4 on and below its diagonal).
    EXPECT_EQ(scenes[0].frame.at(0, 0), gba::bgr555_to_rgb(f.logo_colours[4]));
    EXPECT_EQ(scenes[0].frame.at(1, 0), gba::bgr555_to_rgb(f.logo_colours[5]));
    // The skin's tile 0 at (8, 48) and tile 63 at (218, 90), each with its top-left pixel.
    EXPECT_EQ(scenes[2].frame.at(8, 48), gba::bgr555_to_rgb(f.window_skin_colours[f.window_skin_tiles[0][0]]));
    EXPECT_EQ(scenes[2].frame.at(218, 90), gba::bgr555_to_rgb(f.window_skin_colours[f.window_skin_tiles[63][0]]));
  }
}

TEST(Scenes, NameEntryAtThreeMoments) {
  const auto rom = romkit::make_fixture_rom();
  std::vector<std::string> problems;
  const auto scenes = picture_dump::draw_name_entry_frames(rom, problems);
  EXPECT_TRUE(problems.empty()) << problems.front();
  ASSERT_EQ(scenes.size(), 3u);
  EXPECT_EQ(scenes[0].name, "name_entry_opened");
  // Typing changes the name, the label and the cursor; the question adds its windows.
  EXPECT_NE(scenes[0].frame.pixels, scenes[1].frame.pixels);
  EXPECT_NE(scenes[1].frame.pixels, scenes[2].frame.pixels);
}

TEST(Scenes, NameWhatTheImageDoesNotHold) {
  std::vector<std::uint8_t> rom(4096, 0);
  std::vector<std::string> problems;
  const auto scenes = picture_dump::draw_scenes(rom, problems);
  EXPECT_EQ(scenes.size(), 5u);
  EXPECT_EQ(problems.size(), 5u);
  EXPECT_EQ(problems.front(), "logo: ROM of 4096 bytes is too short for the logo map");
}

using Size = std::pair<std::size_t, std::size_t>;
Size size_of(const Frame& frame) { return {frame.width, frame.height}; }

TEST(World, DrawsTheFixtureMapsAndSpriteFramesInBothRevisions) {
  const auto world = romkit::world_fixture();
  for (const auto revision : {romkit::Revision::R0, romkit::Revision::R1}) {
    const auto rom = romkit::make_fixture_rom(revision);
    std::vector<std::string> problems;
    const auto town = picture_dump::draw_map(rom, 0, problems);
    const auto field = picture_dump::draw_map(rom, 1, problems);
    const auto hero = picture_dump::draw_sprite_frames(rom, 0, problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    ASSERT_EQ(town.size(), 2u);
    EXPECT_EQ(town[0].name, "map-0");
    EXPECT_EQ(town[1].name, "map-0-cells");
    EXPECT_EQ(size_of(town[0].frame), Size(240, 160));
    EXPECT_EQ(size_of(field[0].frame), Size(272, 176));

    // The first chest (cell 9, 1) is drawn on the cell of its feet (9, 2), like the people: its
    // outline colour at its closed lid's top edge, 3 rows down.
    const auto& chest = world.sprites[1];
    EXPECT_EQ(town[0].frame.at(9 * 16 + 2, 2 * 16 + 3), gba::bgr555_to_rgb(chest.colours[1]));
    // The top-left cell is a wall: blocked, so tinted red in the cells picture only.
    EXPECT_NE(town[1].frame.at(4, 4), town[0].frame.at(4, 4));
    EXPECT_EQ(town[1].frame.at(20, 52), town[0].frame.at(20, 52));  // plain grass at cell (1, 3)

    // Two animations of two steps each.
    ASSERT_EQ(hero.size(), 4u);
    EXPECT_EQ(hero[3].name, "sprite-0-1-1");
    EXPECT_EQ(size_of(hero[0].frame), Size(32, 32));
  }
}

TEST(World, NamesWhatItCannotDraw) {
  const auto rom = romkit::make_fixture_rom();
  std::vector<std::string> problems;
  EXPECT_TRUE(picture_dump::draw_map(rom, 343, problems).empty());
  EXPECT_TRUE(picture_dump::draw_sprite_frames(rom, 291, problems).empty());
  EXPECT_EQ(problems, (std::vector<std::string>{"map 343: no map 343; the table has 343",
                                                "no sprite 291; ids run from 0 to 290"}));
}

TEST(Battle, DrawsBattleSpritesBackgroundsAndFormationPictures) {
  const auto graphics = romkit::battle_graphics_fixture();
  for (const auto revision : {romkit::Revision::R0, romkit::Revision::R1}) {
    const auto rom = romkit::make_fixture_rom(revision);
    std::vector<std::string> problems;
    const auto growing = picture_dump::draw_battle_sprite_frames(rom, "animation", 0, problems);
    const auto background = picture_dump::draw_battle_background(rom, 1, problems);
    const auto formation = picture_dump::draw_formation_pictures(rom, problems);
    EXPECT_TRUE(problems.empty()) << problems.front();

    // Six frames around the origin: frame 2's pieces span x -8 to 24, frame 4 is empty.
    ASSERT_EQ(growing.size(), 6u);
    EXPECT_EQ(growing[2].name, "battle-animation-0-2");
    EXPECT_EQ(size_of(growing[0].frame), Size(32, 32));
    EXPECT_EQ(size_of(growing[2].frame), Size(48, 32));
    EXPECT_EQ(size_of(growing[4].frame), Size(16, 16));
    // Frame 0's burst centre (colour 3) sits at the origin, 8 pixels into the margin plus 8.
    EXPECT_EQ(growing[0].frame.at(16, 16), gba::bgr555_to_rgb(graphics.sprites[0].colours[3]));

    ASSERT_EQ(background.size(), 1u);
    EXPECT_EQ(background[0].name, "background-1");
    EXPECT_EQ(size_of(background[0].frame), Size(240, 160));
    // Row 0 stays grey; the far layer's sky starts at cell (0, 2), the near layer's at (15, 2).
    EXPECT_EQ(background[0].frame.at(0, 0), (platform::Rgb{96, 96, 96}));
    const auto& far = graphics.backgrounds[1].layers[1];
    EXPECT_EQ(background[0].frame.at(0, 16), gba::bgr555_to_rgb(far.colours[1]));
    ASSERT_EQ(formation.size(), 2u);
    EXPECT_EQ(formation[1].name, "formation-1");
  }
}

TEST(Battle, NamesWhatItCannotDraw) {
  const auto rom = romkit::make_fixture_rom();
  std::vector<std::string> problems;
  EXPECT_TRUE(picture_dump::draw_battle_sprite_frames(rom, "effect", 128, problems).empty());
  EXPECT_TRUE(picture_dump::draw_battle_background(rom, 9, problems).empty());
  EXPECT_EQ(problems,
            (std::vector<std::string>{"battle sprite effect 128: cannot be read", "background 9: cannot be read"}));
  EXPECT_TRUE(picture_dump::is_battle_sprite_table("unit-b"));
  EXPECT_FALSE(picture_dump::is_battle_sprite_table("units"));
}

// The title's frames as its intro plays: named by frame, each its own picture, black before the
// fade-in has lit anything and not black once the title stands.
TEST(TitleFrames, DrawTheIntroAtTheNamedFrames) {
  const auto rom = romkit::make_fixture_rom(romkit::Revision::R1);
  std::vector<std::string> problems;
  const std::uint32_t frames[] = {330, 26, 160};
  const auto scenes = picture_dump::draw_title_frames(rom, frames, problems);
  EXPECT_TRUE(problems.empty());
  ASSERT_EQ(scenes.size(), 3u);
  EXPECT_EQ(scenes[0].name, "title-frame-026");
  EXPECT_EQ(scenes[2].name, "title-frame-330");
  EXPECT_NE(scenes[1].frame, scenes[2].frame);
  const auto lit = [](const Frame& f) {
    return std::count_if(f.pixels.begin(), f.pixels.end(), [](Rgb p) { return p != Rgb{}; });
  };
  EXPECT_GT(lit(scenes[2].frame), 240 * 160 / 2);

  std::vector<std::string> none;
  EXPECT_TRUE(picture_dump::draw_title_frames(std::vector<std::uint8_t>(64), frames, none).empty());
  EXPECT_EQ(none.size(), 1u);
}

}  // namespace
