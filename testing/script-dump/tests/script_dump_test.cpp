/*
 * Checks run_script on the fixture cartridge. The page script must give one frame per wait, in
 * order, with waits of the right kind. A truncated script must report an error after one frame,
 * and an unknown table must name a problem and never start.
 */
#include "script_frames.hpp"

#include <gtest/gtest.h>

#include "romkit/fixture.hpp"
#include "romkit/text.hpp"

namespace {

namespace fs = romkit::fixture_scripts;

TEST(ScriptDump, RunsAFixtureScriptAndKeepsAFrameAtEachWait) {
  const auto rom = romkit::make_fixture_rom();
  std::vector<std::string> problems;
  // The page script: three page waits (the last after a wrapped line), then its key wait.
  const auto run = script_dump::run_script(rom, "dialogue", fs::kPages, problems);
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_TRUE(run.finished);
  EXPECT_FALSE(run.error);
  ASSERT_EQ(run.frames.size(), 4u);
  EXPECT_EQ(run.frames[0].wait, game::ScriptWait::PageWait);
  EXPECT_EQ(run.frames[3].wait, game::ScriptWait::KeyWait);
  // Two page waits that follow each other must show different pages.
  EXPECT_NE(run.frames[0].frame, run.frames[1].frame);
  EXPECT_EQ(run.frames[0].frame.width, 240u);
  // Frames are kept in step order.
  EXPECT_LT(run.frames[0].step, run.frames[1].step);
}

TEST(ScriptDump, ReportsAScriptErrorAndAMissingTable) {
  const auto rom = romkit::make_fixture_rom();
  std::vector<std::string> problems;
  const auto truncated = script_dump::run_script(rom, romkit::kFixtureTruncatedScript.table,
                                                 romkit::kFixtureTruncatedScript.index, problems);
  ASSERT_TRUE(truncated.error);
  // The truncated script still reaches one wait before it fails.
  EXPECT_EQ(truncated.frames.size(), 1u);
  EXPECT_FALSE(truncated.finished);

  const auto none = script_dump::run_script(rom, "no-such-table", 0, problems);
  // The problems list is shared with the truncated run, which added nothing, so the single entry
  // comes from the missing table.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems.front(), "no text table no-such-table");
  EXPECT_TRUE(none.frames.empty());
  EXPECT_FALSE(none.started);
  EXPECT_TRUE(truncated.started);
}

}  // namespace
