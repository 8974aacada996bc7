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

// A ROM or a translation kept in the settings folder under the settings file's name, or that the
// settings file leads to by a link or a hard link, is never written over; the change is lost with a
// line that names both. A file named like a temporary file ("launcher.cfg.tmp") is no longer in the
// way: the settings are written and that file stays as it was.
TEST(LauncherHooks, TheSettingsFileIsNeverWrittenOverAnotherFileOfTheRun) {
  namespace fs = std::filesystem;
  TempDir dir;
  const auto path = dir / "launcher.cfg";
  struct Case {
    const char* name;
    fs::path input;
    void (*link)(const fs::path& settings, const fs::path& input);  // how the settings reach the input
    bool refused;
  };
  const Case cases[] = {
      {"the same name", path, [](const fs::path&, const fs::path&) {}, true},
      {"a link", dir / "tr.po",
       [](const fs::path& settings, const fs::path& input) { fs::create_symlink(input, settings); }, true},
      {"a hard link", dir / "game.gba",
       [](const fs::path& settings, const fs::path& input) { fs::create_hard_link(input, settings); }, true},
      {"a name like a temporary file", dir / "launcher.cfg.tmp", [](const fs::path&, const fs::path&) {}, false},
  };
  for (const Case& c : cases) {
    for (const char* what : {"the ROM", "the translation"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + what);
      write_file(c.input, "mode=classic\n");
      c.link(path, c.input);
      std::ostringstream err;
      ModeKeeper hook([&] { return std::optional(path); }, err,
                      {{"the save file of slot 1", dir / "game.sav"}, {what, c.input}});
      hook.on_event(GameEvent::ModeChanged{});
      EXPECT_EQ(read_file(c.input), "mode=classic\n");
      if (c.refused) {
        EXPECT_EQ(err.str(), "Settings:   will not write the settings file " + path.string() +
                                 ": it is the same file as " + what + " " + c.input.string() + "\n");
      } else {
        EXPECT_EQ(err.str(), "");
        EXPECT_TRUE(fs::is_regular_file(path)) << "the settings were not written";
      }
      fs::remove(c.input);
      fs::remove(path);
    }
  }
}

}  // namespace
