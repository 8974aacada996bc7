#include "launcher/hooks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "launcher/run_files.hpp"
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
  const auto path = dir / "missing-folder" / "launcher.cfg";
  ModeKeeper hook([&] { return std::optional(path); }, err);
  // The line names the file, and a second change that fails for the same reason says nothing more.
  hook.on_event(GameEvent::ModeChanged{});
  hook.on_event(GameEvent::ModeChanged{});
  const std::string told = err.str();
  EXPECT_TRUE(told.starts_with("Settings:   cannot write " + path.string() + ": ")) << told;
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
  EXPECT_FALSE(std::filesystem::exists(dir / "missing-folder"));
}

// With the run's whole list: the settings file is written while the backup of an unreadable one is
// there, but never when it leads to that backup or to a save's backup.
TEST(LauncherHooks, TheSettingsFileIsWrittenBesideTheRunsBackupsButNeverOverOne) {
  namespace fs = std::filesystem;
  TempDir dir;
  const auto path = dir / "launcher.cfg";
  const auto files = launcher::run_files(launcher::RunChoice{path, dir / "game.gba", std::nullopt, {}});
  const struct {
    const char* what;
    fs::path to;  // the settings file is a link to it; empty: a file of its own
    std::string error;
  } cases[] = {
      {"a file of its own", {}, ""},
      {"a link to its backup", dir / "launcher.cfg.bak",
       "will not write the settings file " + path.string() +
           ": it is the same file as the backup of the settings file " + (dir / "launcher.cfg.bak").string()},
      {"a link to a save's backup", dir / "game.bak",
       "will not write the settings file " + path.string() +
           ": it is the same file as the backup of the save file of slot 1 " + (dir / "game.bak").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir / "launcher.cfg.bak", "kept");
    write_file(dir / "game.bak", "kept");
    fs::remove(path);
    if (c.to.empty()) {
      write_file(path, "mode=classic\n");
    } else {
      fs::create_symlink(c.to.filename(), path);
    }
    std::ostringstream err;
    ModeKeeper hook([&] { return std::optional(path); }, err, files);
    hook.on_event(GameEvent::ModeChanged{});
    hook.on_event(GameEvent::ModeChanged{});
    EXPECT_EQ(read_file(dir / "launcher.cfg.bak"), "kept");
    EXPECT_EQ(read_file(dir / "game.bak"), "kept");
    if (c.error.empty()) {
      EXPECT_EQ(err.str(), "");
      EXPECT_NE(read_file(path).find("mode=classic\n"), std::string::npos);
      EXPECT_NE(read_file(path).find("fast-forward="), std::string::npos) << "the settings were not written";
    } else {
      EXPECT_EQ(err.str(), "Settings:   " + c.error + "\n");
    }
  }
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
