#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "gba-runtime/ppu/palette.hpp"
#include "ppm.hpp"
#include "romkit/fixture.hpp"
#include "romkit/pictures.hpp"
#include "scenes.hpp"

namespace {

using platform::Frame;
using platform::Rgb;

TEST(Ppm, WritesHeaderThenRgbBytes) {
  Frame frame(2, 1, Rgb{1, 2, 3});
  frame.at(1, 0) = Rgb{250, 251, 252};
  const std::string expected = std::string("P6\n2 1\n255\n") + "\x01\x02\x03\xFA\xFB\xFC";
  const auto bytes = picture_dump::encode_ppm(frame);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);

  const auto path = std::filesystem::path(testing::TempDir()) / "picture_dump_test.ppm";
  ASSERT_TRUE(picture_dump::write_ppm(path, Frame(240, 160, Rgb{9, 9, 9})));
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

TEST(Scenes, NameWhatTheImageDoesNotHold) {
  std::vector<std::uint8_t> rom(4096, 0);
  std::vector<std::string> problems;
  const auto scenes = picture_dump::draw_scenes(rom, problems);
  EXPECT_EQ(scenes.size(), 5u);
  EXPECT_EQ(problems.size(), 5u);
  EXPECT_EQ(problems.front(), "logo: ROM of 4096 bytes is too short for the logo map");
}

}  // namespace
