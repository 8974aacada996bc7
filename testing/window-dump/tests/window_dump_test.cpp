/*
 * Checks that both fixture revisions yield the four named scenes at the expected widths with no
 * problems, and that a 200-byte image of zeros is reported with a message naming the window skin.
 */
#include "window_scenes.hpp"

#include <gtest/gtest.h>

#include "romkit/fixture.hpp"

namespace {

TEST(WindowDump, DrawsEverySceneFromTheFixtureWithoutProblems) {
  for (const auto revision : {romkit::Revision::R0, romkit::Revision::R1}) {
    const auto rom = romkit::make_fixture_rom(revision);
    std::vector<std::string> problems;
    const auto scenes = window_dump::draw_window_scenes(rom, problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    // Stops the test before scenes[3] is read if fewer than four scenes came back.
    ASSERT_EQ(scenes.size(), 4u);
    EXPECT_EQ(scenes[0].name, "windows");
    EXPECT_EQ(scenes[0].frame.width, 240u);
    EXPECT_EQ(scenes[1].name, "latin");
    EXPECT_EQ(scenes[1].frame.width, 480u);
    EXPECT_EQ(scenes[2].name, "save-slots");
    EXPECT_EQ(scenes[3].name, "save-slots-moved");
  }
}

TEST(WindowDump, ACartridgeWithoutFontOrSkinIsReported) {
  // A 200-byte image of zeros, for which the test expects the first problem to mention "window
  // skin".
  const std::vector<std::uint8_t> tiny(200, 0);
  std::vector<std::string> problems;
  window_dump::draw_window_scenes(tiny, problems);
  ASSERT_FALSE(problems.empty());
  EXPECT_NE(problems.front().find("window skin"), std::string::npos);
}

}  // namespace
