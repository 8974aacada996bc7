#include "launcher/settings.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/file_io.hpp"
#include "temp_dir.hpp"

namespace {

using launcher::parse_settings_text;
using launcher::Settings;
using platform::Binding;
using platform::DisplayFilter;
using screen_filters::ColorMode;
using screen_filters::Trail;
using screen_filters::Upscale;
namespace b = platform::buttons;

TEST(Settings, BuiltInDefaults) {
  const Settings s = parse_settings_text("");
  EXPECT_EQ(s, Settings{});
  EXPECT_TRUE(s.key_bindings.empty());
  EXPECT_TRUE(s.pad_bindings.empty());
  EXPECT_EQ(s.rom, std::nullopt);
  EXPECT_EQ(s.translation, std::nullopt);
  EXPECT_EQ(s.scale, 3u);
  EXPECT_FALSE(s.fullscreen);
  EXPECT_FALSE(s.enhanced);
  EXPECT_EQ(s.enhancements, (game::Enhancements{.battle_animations = true,
                                                .damage_numbers = false,
                                                .auto_text = false,
                                                .autosave = true,
                                                .weapon_reach = true,
                                                .fast_forward = 2}));
  EXPECT_EQ(s.trail, Trail::Off);
  EXPECT_EQ(s.upscale, Upscale::None);
  EXPECT_EQ(s.color, ColorMode::Original);
  EXPECT_EQ(s.filter, DisplayFilter::Sharp);
  EXPECT_EQ(s.volume, 100);
  EXPECT_EQ(s.touch_size, 100);
  EXPECT_EQ(s.touch_opacity, 100);
}

TEST(Settings, ReadsEveryKeyByItsRules) {
  struct Case {
    const char* text;
    std::function<void(Settings&)> change;  // what the text changes in the defaults
  };
  const auto same = [](Settings&) {};
  const Case cases[] = {
      // Lines, keys and values.
      {"scale =4", [](Settings& s) { s.scale = 4; }},
      {"scale= 4", same},
      {"  scale\t=6\r", [](Settings& s) { s.scale = 6; }},
      {"\xE3\x80\x80scale\xC2\xA0=5\n", [](Settings& s) { s.scale = 5; }},  // Unicode white space
      {"scale=6\r\r", same},
      {"Scale=4", same},
      {"scale\nvolume 50\n=5\n", same},
      {"volume=10\r\nscale=2\n\nfullscreen=1", [](Settings& s) { s.volume = 10, s.scale = 2, s.fullscreen = true; }},
      // Numbers: digits with one leading plus, in range, no overflow; else the previous value.
      {"scale=+5", [](Settings& s) { s.scale = 5; }},
      {"scale=5\nscale=0", [](Settings& s) { s.scale = 5; }},
      {"scale=7", same},
      {"scale=-1", same},
      {"scale=+", same},
      {"scale=", same},
      {"scale=4294967297", same},
      {"volume=50", [](Settings& s) { s.volume = 50; }},
      {"volume=0", [](Settings& s) { s.volume = 0; }},
      {"volume=255", [](Settings& s) { s.volume = 100; }},
      {"volume=40\nvolume=300", [](Settings& s) { s.volume = 40; }},
      {"volume=40\nvolume=99999999999999999999999", [](Settings& s) { s.volume = 40; }},
      {"touch-size=60", [](Settings& s) { s.touch_size = 60; }},
      {"touch-size=140", [](Settings& s) { s.touch_size = 140; }},
      {"touch-size=59", same},
      {"touch-size=1000", same},
      {"touch-opacity=20", [](Settings& s) { s.touch_opacity = 20; }},
      {"touch-opacity=19", same},
      {"touch-opacity=101", same},
      {"fast-forward=4", [](Settings& s) { s.enhancements.fast_forward = 4; }},
      {"fast-forward=+3", [](Settings& s) { s.enhancements.fast_forward = 3; }},
      {"fast-forward=5", same},
      {"fast-forward=1", same},
      // Names: anything else is the first value.
      {"filter=lcd", [](Settings& s) { s.filter = DisplayFilter::Lcd; }},
      {"filter=pixel-art\nfilter=LCD", same},
      {"color=gba-sp", [](Settings& s) { s.color = ColorMode::GbaSp; }},
      {"color=ds\ncolor=x", same},
      {"trail=fade", [](Settings& s) { s.trail = Trail::Fade; }},
      {"trail=1", [](Settings& s) { s.trail = Trail::Mix; }},
      {"trail=fade\ntrail=2", same},
      {"upscale=scale3x", [](Settings& s) { s.upscale = Upscale::Scale3x; }},
      {"upscale=scale2x\nupscale=4x", same},
      // Flags.
      {"fullscreen=1", [](Settings& s) { s.fullscreen = true; }},
      {"fullscreen=1\nfullscreen=true", same},
      {"mode=enhanced", [](Settings& s) { s.enhanced = true; }},
      {"mode=Enhanced", same},
      {"mode=enhanced\nmode=classic", same},
      {"battle-animations=0", [](Settings& s) { s.enhancements.battle_animations = false; }},
      {"battle-animations=0\nbattle-animations=no", same},
      {"damage-numbers=1", [](Settings& s) { s.enhancements.damage_numbers = true; }},
      {"damage-numbers=yes", same},
      {"auto-text=1", [](Settings& s) { s.enhancements.auto_text = true; }},
      {"autosave=0", [](Settings& s) { s.enhancements.autosave = false; }},
      {"autosave=0\nautosave=no", same},
      {"weapon-reach=0", [](Settings& s) { s.enhancements.weapon_reach = false; }},
      {"weapon-reach=0\nweapon-reach=", same},
      // Paths: untrimmed, empty for none.
      {"rom=/games/x.gba", [](Settings& s) { s.rom = "/games/x.gba"; }},
      {"rom=/games/x.gba\nrom=", same},
      {"rom= a=b ", [](Settings& s) { s.rom = " a=b "; }},
      {"translation=de.po", [](Settings& s) { s.translation = "de.po"; }},
      // Bindings.
      {"key.up=Up\nkey.up=W\nkey.up=",
       [](Settings& s) {
         s.key_bindings = {{b::up, "W"}};
       }},
      {"key.a=X\nkey.b=Z\nkey.a=K",
       [](Settings& s) {
         s.key_bindings = {{b::b, "Z"}, {b::a, "K"}};
       }},
      {" key.mute =M\npad.fast-forward= rightstick",
       [](Settings& s) {
         s.key_bindings = {{b::mute, "M"}};
         s.pad_bindings = {{b::fast_forward, " rightstick"}};
       }},
      {"key.jump=X\nkey.=X\nkey. up=W\nkeys.up=W\npad.Up=dpup\nkey.up", same},
  };
  for (const Case& c : cases) {
    Settings expected;
    c.change(expected);
    EXPECT_EQ(parse_settings_text(c.text), expected) << '"' << c.text << '"';
  }
}

Settings everything_changed() {
  Settings s;
  s.key_bindings = {{b::up, "W"}, {b::fast_forward, "Left Shift"}};
  s.pad_bindings = {{b::a, "a"}, {b::mute, "misc1"}};
  s.rom = "/games/my rom.gba";
  s.translation = "tr=1.po";
  s.scale = 6;
  s.fullscreen = true;
  s.enhanced = true;
  s.enhancements = {false, true, true, false, false, 4};
  s.trail = Trail::Fade;
  s.upscale = Upscale::Scale2x;
  s.color = ColorMode::GbaSpFrontlit;
  s.filter = DisplayFilter::Scanlines;
  s.volume = 0;
  s.touch_size = 60;
  s.touch_opacity = 20;
  return s;
}

TEST(Settings, WritesEveryLineInOrderAndReadsItBack) {
  const auto defaults = launcher::settings_text(Settings{});
  ASSERT_TRUE(defaults);
  EXPECT_EQ(*defaults,
            "rom=\ntranslation=\nscale=3\nfullscreen=0\nfilter=sharp\ncolor=original\ntrail=0\nvolume=100\n"
            "upscale=none\ntouch-size=100\ntouch-opacity=100\nmode=classic\nbattle-animations=1\ndamage-numbers=0\n"
            "auto-text=0\nautosave=1\nweapon-reach=1\nfast-forward=2\n");

  const Settings s = everything_changed();
  const auto text = launcher::settings_text(s);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "rom=/games/my rom.gba\ntranslation=tr=1.po\nscale=6\nfullscreen=1\nfilter=scanlines\n"
            "color=gba-sp-frontlit\ntrail=fade\nvolume=0\nupscale=scale2x\ntouch-size=60\ntouch-opacity=20\n"
            "mode=enhanced\nbattle-animations=0\ndamage-numbers=1\nauto-text=1\nautosave=0\nweapon-reach=0\n"
            "fast-forward=4\nkey.up=W\nkey.fast-forward=Left Shift\npad.a=a\npad.mute=misc1\n");
  EXPECT_EQ(parse_settings_text(*text), s);
  EXPECT_EQ(parse_settings_text(*defaults), Settings{});
}

TEST(Settings, BindingsCompareInOrderByButtonAndName) {
  const std::vector<Binding> a = {{b::up, "W"}, {b::down, "S"}};
  EXPECT_TRUE(launcher::bindings_equal(a, std::vector<Binding>{{b::up, "W"}, {b::down, "S"}}));
  EXPECT_FALSE(launcher::bindings_equal(a, std::vector<Binding>{{b::down, "S"}, {b::up, "W"}}));
  EXPECT_FALSE(launcher::bindings_equal(a, std::vector<Binding>{{b::up, "W"}, {b::down, "s"}}));
  EXPECT_FALSE(launcher::bindings_equal(a, std::vector<Binding>{{b::up, "W"}}));
  Settings x;
  Settings y;
  x.key_bindings = a;
  y.key_bindings = {{b::down, "S"}, {b::up, "W"}};
  EXPECT_NE(x, y);
}

TEST(Settings, ALineBreakInAValueIsRefusedAndNothingIsWritten) {
  launcher_test::TempDir dir;
  const auto path = dir / "launcher.cfg";
  struct Case {
    std::function<void(Settings&)> change;
    const char* message;
  };
  const Case cases[] = {
      {[](Settings& s) { s.rom = "a\nscale=6"; }, "the setting \"rom\" holds a line break"},
      {[](Settings& s) { s.translation = "t.po\r"; }, "the setting \"translation\" holds a line break"},
      {[](Settings& s) {
         s.pad_bindings = {{b::start, "x\n"}};
       },
       "the setting \"pad.start\" holds a line break"},
  };
  for (const Case& c : cases) {
    Settings s;
    c.change(s);
    const auto written = launcher::write_settings(s, path);
    ASSERT_FALSE(written);
    EXPECT_EQ(fmt::format("{}", written.error()), c.message);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a file was left";
  }
}

TEST(Settings, WritesThroughATemporaryFileAndReadsBack) {
  launcher_test::TempDir dir;
  const auto path = dir / "launcher.cfg";
  launcher_test::write_file(path, "scale=2\nold-key=1\n");
  const Settings s = everything_changed();
  ASSERT_TRUE(launcher::write_settings(s, path));
  EXPECT_EQ(launcher::parse_settings(path), s);
  EXPECT_EQ(launcher_test::read_file(path), *launcher::settings_text(s));  // the old key is gone
  EXPECT_EQ(launcher_test::names_in(dir.path()), std::vector<std::string>{"launcher.cfg"});

  // A folder is refused with the system's text, and no temporary file stays.
  std::filesystem::create_directory(dir / "folder.cfg");
  const auto refused = launcher::write_settings(s, dir / "folder.cfg");
  ASSERT_FALSE(refused);
  EXPECT_EQ(to_string(refused.error()), "Is a directory");
  EXPECT_EQ(launcher_test::names_in(dir.path()), (std::vector<std::string>{"folder.cfg", "launcher.cfg"}));
  // A settings file its owner made read-only is kept as it is.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  const auto read_only = launcher::write_settings(Settings{}, path);
  ASSERT_FALSE(read_only);
  EXPECT_EQ(to_string(read_only.error()), "the file is read-only");
  EXPECT_EQ(launcher::parse_settings(path), s);
  // So is one this reader cannot use: it is neither moved aside nor replaced.
  const auto latin1 = dir / "latin1.cfg";
  launcher_test::write_file(latin1, "rom=caf\xE9.gba\n");
  std::filesystem::permissions(latin1, std::filesystem::perms::owner_read);
  const auto unusable = launcher::write_settings(s, latin1);
  ASSERT_FALSE(unusable);
  EXPECT_EQ(to_string(unusable.error()), "the file is read-only");
  EXPECT_EQ(launcher_test::read_file(latin1), "rom=caf\xE9.gba\n");
  EXPECT_EQ(launcher_test::names_in(dir.path()),
            (std::vector<std::string>{"folder.cfg", "latin1.cfg", "launcher.cfg"}));
  const auto nowhere = launcher::write_settings(s, dir / "missing" / "launcher.cfg");
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(to_string(nowhere.error()), "No such file or directory");
}

// The writer's own file written over by a shorter one: nothing of the longer first text stays.
TEST(Settings, ASecondWriteReplacesTheFirstWhole) {
  launcher_test::TempDir dir;
  const auto path = dir / "launcher.cfg";
  for (const Settings& s : {everything_changed(), Settings{}}) {
    ASSERT_TRUE(launcher::write_settings(s, path));
    EXPECT_EQ(launcher_test::read_file(path), *launcher::settings_text(s));
    EXPECT_EQ(launcher::parse_settings(path), s);
    EXPECT_EQ(launcher_test::names_in(dir.path()), std::vector<std::string>{"launcher.cfg"});
  }
}

TEST(Settings, AMissingUnreadableOrNonUtf8FileGivesTheDefaults) {
  launcher_test::TempDir dir;
  EXPECT_EQ(launcher::parse_settings(dir / "missing.cfg"), Settings{});
  EXPECT_EQ(launcher::parse_settings(dir.path()), Settings{});
  launcher_test::write_file(dir / "latin1.cfg", "scale=4\nrom=caf\xE9.gba\n");
  EXPECT_EQ(launcher::parse_settings(dir / "latin1.cfg"), Settings{});
  launcher_test::write_file(dir / "utf8.cfg", "scale=4\nrom=caf\xC3\xA9.gba\n");
  EXPECT_EQ(launcher::parse_settings(dir / "utf8.cfg").rom, std::filesystem::path("caf\xC3\xA9.gba"));
}

// A settings file that is a pipe or a device (made here; the device only as root), also through a
// link, is never replaced by a plain file nor written into: the write is refused with the reason.
TEST(Settings, NeverWritesOverAPipeOrADevice) {
  launcher_test::TempDir dir;
  const std::filesystem::path pipe = dir / "launcher.cfg";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const base::UniqueFd reader(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK));  // a write would go through
  std::filesystem::create_symlink("launcher.cfg", dir / "link.cfg");
  std::vector<std::filesystem::path> paths{pipe, dir / "link.cfg"};
  const std::filesystem::path device = dir / "null.cfg";
  if (::geteuid() == 0 && ::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) paths.push_back(device);
  for (const auto& path : paths) {
    const auto written = launcher::write_settings(Settings{}, path);
    ASSERT_FALSE(written) << path;
    EXPECT_EQ(to_string(written.error()), "not a regular file") << path;
  }
  EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(pipe)));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.cfg"));
  if (paths.size() == 3) {
    EXPECT_TRUE(std::filesystem::is_character_file(std::filesystem::symlink_status(device)));
  }
  char drained[8];
  EXPECT_LE(::read(reader.get(), drained, sizeof drained), 0);
  EXPECT_EQ(launcher_test::names_in(dir.path()).size(), paths.size()) << "a file was left";
}

// A file that is there but gives nothing is named once when read and left alone; the first write
// keeps it as "launcher.cfg.bak", and an older backup is never replaced (the write is refused).
TEST(Settings, AnUnreadableFileIsNamedWhenReadAndKeptAsBakByTheFirstWrite) {
  std::string too_long = "scale=4\n";
  too_long.resize(launcher::kMaxSettingsBytes + 1, '#');
  const std::pair<std::string, std::string> cases[] = {
      {"scale=4\nrom=caf\xE9.gba\n", "the file is not UTF-8 text"},
      {too_long, "the file holds more than 1048576 bytes"},
  };
  for (const auto& [damaged, reason] : cases) {
    SCOPED_TRACE(reason);
    launcher_test::TempDir dir;
    const auto path = dir / "launcher.cfg";
    const auto backup = dir / "launcher.cfg.bak";
    launcher_test::write_file(path, damaged);
    std::ostringstream warnings;
    EXPECT_EQ(launcher::parse_settings(path, warnings), Settings{});
    EXPECT_EQ(warnings.str(), "Settings:   cannot read " + path.string() + ": " + reason +
                                  "; the built-in settings apply, and the file is kept as launcher.cfg.bak when the "
                                  "settings are next written\n");
    EXPECT_EQ(launcher_test::read_file(path), damaged);
    EXPECT_FALSE(std::filesystem::exists(backup));

    Settings s;
    s.scale = 5;
    ASSERT_TRUE(launcher::write_settings(s, path));
    EXPECT_EQ(launcher_test::read_file(backup), damaged);
    EXPECT_EQ(launcher::parse_settings(path), s);
    // The next write replaces a good file as usual and leaves the backup.
    s.scale = 6;
    ASSERT_TRUE(launcher::write_settings(s, path));
    EXPECT_EQ(launcher::parse_settings(path), s);
    EXPECT_EQ(launcher_test::read_file(backup), damaged);

    // Damaged again, otherwise, while a backup is there: nothing is written or moved. (A new file: the
    // FUSE FAT driver the test also runs on neither shortens nor safely grows a file written over in
    // place.)
    const std::string other = damaged + "#";
    std::filesystem::remove(path);
    launcher_test::write_file(path, other);
    const auto refused = launcher::write_settings(s, path);
    ASSERT_FALSE(refused);
    EXPECT_EQ(to_string(refused.error()), "the file cannot be read (" + reason + ") and " + backup.string() +
                                              " already holds an older one, so it is left as it is");
    EXPECT_EQ(launcher_test::read_file(path), other);
    EXPECT_EQ(launcher_test::read_file(backup), damaged);
    EXPECT_EQ(launcher_test::names_in(dir.path()), (std::vector<std::string>{"launcher.cfg", "launcher.cfg.bak"}));

    // The very bytes the backup holds (a kept copy whose write then failed): kept already, so written.
    std::filesystem::remove(path);
    launcher_test::write_file(path, damaged);
    ASSERT_TRUE(launcher::write_settings(s, path));
    EXPECT_EQ(launcher::parse_settings(path), s);
    EXPECT_EQ(launcher_test::read_file(backup), damaged);
    EXPECT_EQ(launcher_test::names_in(dir.path()), (std::vector<std::string>{"launcher.cfg", "launcher.cfg.bak"}));
  }
  // A missing file is no problem: nothing is said.
  launcher_test::TempDir dir;
  std::ostringstream warnings;
  EXPECT_EQ(launcher::parse_settings(dir / "launcher.cfg", warnings), Settings{});
  EXPECT_EQ(warnings.str(), "");
}

// The warning promises a backup only where the next write makes one: never for a folder or a pipe
// (the write refuses them), nor while an older backup holds the name (the write is refused).
TEST(Settings, TheUnreadableFileWarningPromisesOnlyWhatTheWriteDoes) {
  launcher_test::TempDir dir;
  const auto path = dir / "launcher.cfg";
  const auto warning = [&path] {
    std::ostringstream warnings;
    EXPECT_EQ(launcher::parse_settings(path, warnings), Settings{});
    return warnings.str();
  };
  const std::string head = "Settings:   cannot read " + path.string() + ": ";
  std::filesystem::create_directory(path);
  EXPECT_EQ(warning(), head + "Is a directory; the built-in settings apply\n");
  std::filesystem::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(warning(), head + "not a regular file; the built-in settings apply\n");
  std::filesystem::remove(path);
  launcher_test::write_file(path, "rom=caf\xE9.gba\n");
  launcher_test::write_file(dir / "launcher.cfg.bak", "older");
  EXPECT_EQ(warning(), head +
                           "the file is not UTF-8 text; the built-in settings apply and are not saved while "
                           "launcher.cfg.bak holds an older backup\n");
  EXPECT_FALSE(launcher::write_settings(Settings{}, path));
  EXPECT_EQ(launcher_test::read_file(dir / "launcher.cfg.bak"), "older");
}

// A pipe would block the launcher at its start and /dev/zero would fill its memory: both give the
// defaults at once, as does a file of more than 1 MiB; one of exactly 1 MiB is read.
TEST(Settings, APipeADeviceOrAFileOfMoreThanOneMebibyteGivesTheDefaults) {
  launcher_test::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.cfg").c_str(), 0600), 0);
  EXPECT_EQ(launcher::parse_settings(dir / "pipe.cfg"), Settings{});
  // The device by its own name: a link to it named like a settings file could be written through.
  EXPECT_EQ(launcher::parse_settings("/dev/zero"), Settings{});
  std::string text = "scale=4\n";
  text.resize(launcher::kMaxSettingsBytes, '#');
  launcher_test::write_file(dir / "long.cfg", text);
  EXPECT_EQ(launcher::parse_settings(dir / "long.cfg").scale, 4u);
  launcher_test::write_file(dir / "long.cfg", text + "#");
  EXPECT_EQ(launcher::parse_settings(dir / "long.cfg"), Settings{});
}

TEST(Settings, APipeOrADeviceInPlaceOfTheFileGivesTheDefaults) {
  launcher_test::TempDir dir;
  const std::filesystem::path pipe = dir / "launcher.cfg";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A writer that would hand the reader a setting, were the pipe ever read.
  const auto old_handler = std::signal(SIGPIPE, SIG_IGN);
  std::thread writer([&pipe] {
    const base::UniqueFd fd(::open(pipe.c_str(), O_WRONLY));
    if (fd.valid()) (void)!::write(fd.get(), "volume=5\n", 9);
  });
  const Settings read = launcher::parse_settings(pipe);
  // Lets a writer still waiting for a reader go.
  const base::UniqueFd release(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK));
  writer.join();
  std::signal(SIGPIPE, old_handler);
  ASSERT_EQ(read, Settings{});

  EXPECT_EQ(launcher::parse_settings("/dev/zero"), Settings{});
}

// The backend reads the environment once, so the per-user folder is set before anything runs and
// stays: a folder of this process's own, never the user's.
struct DataHome {
  launcher_test::TempDir dir;
  DataHome() { ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1); }
};
const DataHome kDataHome;

TEST(Settings, TheFileLivesInThePerUserFolder) {
  const auto folder = kDataHome.dir / "re-voraks-tellan";
  std::filesystem::remove_all(folder);
  std::ostringstream warnings;
  const auto path = launcher::settings_path(warnings);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, folder / "launcher" / "launcher.cfg");
  EXPECT_TRUE(std::filesystem::is_directory(path->parent_path()));
  EXPECT_EQ(launcher::load_settings(warnings), Settings{});
  launcher_test::write_file(*path, "scale=5\n");
  EXPECT_EQ(launcher::load_settings(warnings).scale, 5u);
  EXPECT_EQ(warnings.str(), "");

  // A settings folder that cannot be made: a warning, and the defaults.
  std::filesystem::remove_all(folder);
  launcher_test::write_file(folder, "");
  std::ostringstream refused;
  EXPECT_EQ(launcher::settings_path(refused), std::nullopt);
  EXPECT_TRUE(refused.str().starts_with("Settings:   sdl3: ")) << refused.str();
  EXPECT_TRUE(refused.str().ends_with("\n"));
  std::ostringstream again;
  EXPECT_EQ(launcher::load_settings(again), Settings{});
  EXPECT_EQ(again.str(), refused.str());
  std::filesystem::remove(folder);
}

}  // namespace
