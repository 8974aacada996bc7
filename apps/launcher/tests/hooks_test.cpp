#include "launcher/hooks.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "launcher/settings.hpp"
#include "temp_dir.hpp"

namespace {

using game::GameEvent;
using launcher::ModeKeeper;
using launcher::StorageReport;
using launcher_test::read_file;
using launcher_test::TempDir;
using launcher_test::write_file;

TEST(LauncherHooks, SaveReportsGoToStandardErrorAndAchievementsToStandardOutput) {
  std::ostringstream out;
  std::ostringstream err;
  StorageReport hook(out, err);
  EXPECT_EQ(hook.name(), "launcher-storage-report");
  hook.on_event(GameEvent::SaveReport{"autosave written"});
  hook.on_event(GameEvent::Achievement{"First steps"});
  hook.on_event(GameEvent::ModeChanged{});
  hook.on_event(GameEvent::Frame{});
  EXPECT_EQ(out.str(), "Achievement: First steps\n");
  EXPECT_EQ(err.str(), "Save:       autosave written\n");
}

TEST(LauncherHooks, ASwitchChangeRewritesTheFileAsItIsAtThatMoment) {
  TempDir dir;
  const auto path = dir / "launcher.cfg";
  write_file(path, "mode=classic\nscale=5\nauto_text=false\n");
  std::ostringstream err;
  ModeKeeper hook([&] { return std::optional(path); }, err);
  EXPECT_EQ(hook.name(), "launcher-mode-keeper");

  game::Enhancements first;
  first.auto_text = true;
  hook.on_event(GameEvent::ModeChanged{first});
  launcher::Settings s = launcher::parse_settings(path);
  EXPECT_FALSE(s.enhanced);  // classic stays classic: only the switches change
  EXPECT_EQ(s.scale, 5u);
  EXPECT_EQ(s.enhancements, first);

  // Someone else changes the file between the two changes; the second write keeps that.
  s.volume = 40;
  ASSERT_TRUE(launcher::write_settings(s, path));
  game::Enhancements second = first;
  second.fast_forward = 4;
  hook.on_event(GameEvent::ModeChanged{second});
  s = launcher::parse_settings(path);
  EXPECT_EQ(s.volume, 40);
  EXPECT_EQ(s.enhancements, second);
  EXPECT_FALSE(s.enhanced);

  // Other events leave the file alone.
  const std::string before = read_file(path);
  hook.on_event(GameEvent::SaveReport{"x"});
  EXPECT_EQ(read_file(path), before);
  EXPECT_EQ(err.str(), "");
}

TEST(LauncherHooks, WithoutASettingsFolderNothingIsSavedOrSaid) {
  std::ostringstream err;
  ModeKeeper hook([] { return std::optional<std::filesystem::path>(); }, err);
  hook.on_event(GameEvent::ModeChanged{});
  EXPECT_EQ(err.str(), "");
}

TEST(LauncherHooks, AFileThatCannotBeWrittenOnlyWritesTheSettingsLine) {
  TempDir dir;
  std::ostringstream err;
  ModeKeeper hook([&] { return std::optional(dir / "missing-folder" / "launcher.cfg"); }, err);
  hook.on_event(GameEvent::ModeChanged{});
  EXPECT_TRUE(err.str().starts_with("Settings:   ")) << err.str();
  EXPECT_FALSE(std::filesystem::exists(dir / "missing-folder"));
}

// A ROM or a translation kept in the settings folder under the settings file's name (or its
// temporary file's) is never written over; the change is lost with a line that names both.
TEST(LauncherHooks, TheSettingsFileIsNeverWrittenOverAnotherFileOfTheRun) {
  TempDir dir;
  const auto path = dir / "launcher.cfg";
  for (const char* what : {"the ROM", "the translation"}) {
    for (const auto& input : {path, std::filesystem::path(path.string() + ".tmp")}) {
      write_file(input, "mode=classic\n");
      std::ostringstream err;
      ModeKeeper hook([&] { return std::optional(path); }, err,
                      {{"the save file of slot 1", dir / "game.sav"}, {what, input}});
      hook.on_event(GameEvent::ModeChanged{});
      EXPECT_EQ(read_file(input), "mode=classic\n");
      const std::string kept = input == path ? "it is" : "its temporary file " + input.string() + " is";
      EXPECT_EQ(err.str(), "Settings:   will not write the settings file " + path.string() + ": " + kept +
                               " the same file as " + what + " " + input.string() + "\n");
      std::filesystem::remove(input);
    }
  }
}

}  // namespace
