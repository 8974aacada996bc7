/*
 * Tests that write_ppm stores a frame as a binary PPM picture, replacing any older file whole, and
 * that a failed write reports the path and the system's reason.
 */
#include "launcher/frame_dump.hpp"

#include <gtest/gtest.h>

#include "temp_dir.hpp"

namespace {

using launcher_test::read_file;
using launcher_test::TempDir;

TEST(FrameDump, AGameFrameIsA15ByteHeaderAndItsPixelsRowByRow) {
  TempDir dir;
  platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{1, 2, 3});
  frame.at(1, 0) = {10, 20, 30};
  frame.at(0, 1) = {40, 50, 60};
  const auto path = dir / "frame.ppm";
  // The old file is longer than the new one, so the size check below fails if the write does not
  // cut it short.
  launcher_test::write_file(path, "an older, longer file that is replaced whole" + std::string(200'000, 'x'));
  ASSERT_TRUE(launcher::write_ppm(path, frame));
  const std::string bytes = read_file(path);
  // The 15-byte header plus 240 × 160 pixels × 3 bytes each gives 15 + 115,200 = 115,215.
  ASSERT_EQ(bytes.size(), 115'215u);
  EXPECT_EQ(bytes.substr(0, 15), "P6\n240 160\n255\n");
  EXPECT_EQ(bytes.substr(15, 6), std::string("\x01\x02\x03\x0a\x14\x1e", 6));
  // Row 1 starts at byte 15 + 240 × 3, with pixel (0, 1) first and then (1, 1), which keeps the
  // fill colour.
  EXPECT_EQ(bytes.substr(15 + 240 * 3, 6), std::string("\x28\x32\x3c\x01\x02\x03", 6));
}

TEST(FrameDump, AnUnwritablePathNamesThePathAndTheReason) {
  TempDir dir;
  const auto path = dir / "no-such-folder" / "frame.ppm";
  const auto written = launcher::write_ppm(path, platform::Frame(2, 1, {}));
  ASSERT_FALSE(written);
  EXPECT_EQ(to_string(written.error()), "cannot write " + path.string() + ": No such file or directory");
}

}  // namespace
