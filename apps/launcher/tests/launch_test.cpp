/*
 * Exercises the launcher's path from a ROM file to a running game, driven through fakes so no
 * window or real game is needed. It covers checking the cartridge header and dumps, deriving the
 * save, autosave and achievements paths, refusing any output that is another file of the run, size
 * and file-type limits on inputs, and translation reading and template export. It also covers
 * string-id parsing, still previews, and the call order `play_game` keeps with the game it builds.
 * `Launcher` supplies a `LaunchEnv` whose `make_game` builds a `FakeLaunchedGame` that writes into
 * a `GameRecord` owned by the `Launcher`, so the record can still be read after `play_game` has
 * released the game. `StillPort` plays back scripted event batches for the still-frame window
 * loop.
 */
#include "launcher/launch.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "fakes.hpp"
#include "game-core/game/field.hpp"
#include "game-core/text/po.hpp"
#include "romkit/builder.hpp"
#include "romkit/fixture.hpp"
#include "romkit/text.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using launcher::SavePaths;
using launcher_test::TempDir;

// Builds a 0x200-byte image of revision R1 with only the given header fields written. The
// identification tests need nothing more, and test 252 hashes exactly these bytes to make a
// matching digest.
std::vector<std::uint8_t> header_only(const romkit::HeaderFields& fields) {
  romkit::RomBuilder builder(romkit::Revision::R1, 0x200);
  builder.write_header(fields);
  return std::move(builder).take();
}

// Goes through the launcher's `to_string`, found by argument-dependent lookup, so expectations
// compare the exact text a user would see.
std::string error_text(const launcher::Error& e) { return to_string(e); }

TEST(Launch, ControlCharactersOfTheHeaderArePrintedAsReplacementCharacters) {
  const auto rom = header_only({.title = "VORAK\x07TELL\nN", .game_code = "KQVJ", .maker_code = "A\x1b"});
  std::ostringstream out;
  // An empty dump list makes the refusal carry a second line pointing to the README, yet the
  // identity lines are still printed before it.
  const auto identity = launcher::identify_and_report(rom, "x.gba", {}, out);
  ASSERT_FALSE(identity);
  EXPECT_EQ(error_text(identity.error()),
            "Unknown dump, not a verified one.\nThis build knows no cartridge digests: see the README.");
  // `identify_rom` succeeds on the same bytes, so the refusal above comes from dump verification
  // and not from the header. Its report lines are the ones `out` is compared against below.
  const std::vector<std::string> lines = launcher::identity_report(*formats::identify_rom(rom, {}));
  EXPECT_EQ(lines[0], "Title:      Voraks Tellan");
  EXPECT_EQ(lines[1], "Header:     VORAK\uFFFDTELL\uFFFDN (KQVJ, A\uFFFD v1)");
  // The three identity lines come first and the Dump line last. `lines[2]` is compared only as it
  // stands, so its text is not pinned here.
  EXPECT_EQ(out.str(), lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\nDump:       not the supported dump\n");

  // An unknown game code names the header's title in its error, replaced the same way.
  std::ostringstream none;
  // Game code ABCD is not one the launcher knows, so it refuses before printing anything; `none`
  // stays empty.
  const auto other = header_only({.title = "BAD\x01", .game_code = "ABCD"});
  const auto refused = launcher::identify_and_report(other, "y.gba", {}, none);
  ASSERT_FALSE(refused);
  EXPECT_EQ(error_text(refused.error()), "cannot identify ROM y.gba: unsupported game code ABCD (title BAD\uFFFD)");
  EXPECT_EQ(none.str(), "");
}

// With digests configured, an unknown dump is just that: the refusal has no second line.
TEST(Launch, AnUnknownDumpOfABuildWithDigestsIsRefusedWithoutTheReadmeLine) {
  const auto rom = header_only({.game_code = "KQVJ"});
  // Both entries carry the ROM's game code, but neither digest is the ROM's: one is 40 letters and
  // one is empty. So the list is not empty, yet nothing matches.
  const formats::KnownDump other{"KQVJ", "Japan", std::string(40, 'a'), 1, formats::GameTitle::VorakTellan};
  const formats::KnownDump empty{"KQVJ", "Japan", "", 0, formats::GameTitle::VorakTellan};
  const formats::KnownDump dumps[] = {empty, other};
  std::ostringstream out;
  const auto identity = launcher::identify_and_report(rom, "x.gba", dumps, out);
  ASSERT_FALSE(identity);
  EXPECT_EQ(error_text(identity.error()), "Unknown dump, not a verified one.");
  // `error_report` prefixes the error text with "Error: " and adds nothing else here.
  EXPECT_EQ(launcher::error_report(identity.error()), "Error: Unknown dump, not a verified one.");
}

TEST(Launch, AVerifiedDumpReportsItsRegionAndRevision) {
  const auto rom = header_only({.game_code = "KQVJ"});
  // The digest is computed from the same bytes, so this entry matches and the Dump line prints its
  // region and revision.
  const formats::KnownDump dump{"KQVJ", "Japan", formats::sha1_hex(rom), 1, formats::GameTitle::VorakTellan};
  std::ostringstream out;
  // A one-element span over the single entry, standing in for a table of known dumps.
  const auto identity = launcher::identify_and_report(rom, "x.gba", std::span(&dump, 1), out);
  ASSERT_TRUE(identity) << error_text(identity.error());
  EXPECT_EQ(out.str(), "Title:      Voraks Tellan\nHeader:     VORAK TELLAN (KQVJ, A4 v1)\nSHA-1:      " +
                           formats::sha1_hex(rom) + "\nDump:       verified (Japan rev 1)\n");
}

// Without `--save`, the stem of the ROM gets ".sav", and slot n > 1 puts ".n" before it:
// "dir/game.gba" with 4 slots gives game.sav, game.2.sav, game.3.sav and game.4.sav. With `--save`
// the given path is used as-is and suffixes are appended to it: "saves/mine" gives "saves/mine.2"
// and "saves/mine.auto".
TEST(Launch, SavePathsBesideTheRomOrTheGivenSaveFile) {
  struct Case {
    fs::path rom;
    std::optional<fs::path> save;
    std::uint32_t slots;
    SavePaths expected;
  };
  const Case cases[] = {
      {"dir/game.gba",
       std::nullopt,
       4,
       {"dir/game.sav",
        {"dir/game.sav", "dir/game.2.sav", "dir/game.3.sav", "dir/game.4.sav"},
        "dir/game.auto.sav",
        "dir/game.achievements"}},
      {"game", std::nullopt, 1, {"game.sav", {"game.sav"}, "game.auto.sav", "game.achievements"}},
      {"game.gba",
       "saves/mine",
       3,
       {"saves/mine", {"saves/mine", "saves/mine.2", "saves/mine.3"}, "saves/mine.auto", "saves/mine.achievements"}},
  };
  // The ROM path is streamed into the failure message so the failing case can be told apart.
  for (const Case& c : cases) {
    EXPECT_EQ(launcher::save_paths(c.rom, c.save, c.slots), c.expected) << c.rom;
  }
}

// Nothing the launcher writes may be another file the run reads (by name, through a symbolic link, to
// a file not made yet, or a hard link): the cartridge image, the translation, the settings, the save
// files. A file named like a write's temporary file ("<name>.tmp") is no other write's file: each
// write makes a new temporary name of its own.
TEST(Launch, AnOutputThatIsAnotherFileOfTheRunIsRefused) {
  // Each case below reuses one folder, so the files and links made here are shared by every row.
  TempDir dir;
  // Plain files that rows name as the ROM or as saves. "y.sav.tmp" checks that a temporary-like
  // name is not treated as the save it resembles.
  for (const char* name : {"game.gba", "x.sav", "x.achievements", "y.sav.tmp", "old.sav"}) {
    launcher_test::write_file(dir / name, "rom");
  }
  const fs::path rom = dir / "game.gba";
  fs::create_directory(dir / "sub");
  // A symbolic link and a hard link to the ROM, so refusals must compare the file reached, not
  // just the name.
  fs::create_symlink(rom, dir / "link.sav");
  fs::create_hard_link(rom, dir / "hard.sav");
  // "game.auto" is what `--save dir/game` derives as its autosave, and it leads to the ROM.
  fs::create_symlink(rom, dir / "game.auto");
  fs::create_symlink(dir / "old.sav", dir / "new.sav");  // a save through a link writes old.sav
  launcher_test::write_file(dir / "old.sav.tmp", "rom");
  // Builds the expected refusal, naming the output and its path and then the other file and the
  // path it was found at. That second path is where the clash was found, for example the ROM path
  // behind a link.
  const auto same = [](std::string_view what, const fs::path& path, std::string_view other, const fs::path& kept) {
    return fmt::format("will not write {} {}: it is the same file as {} {}", what, path.string(), other, kept.string());
  };
  // `error` empty means the outputs are accepted. `translation` and `slots` default to none and 4,
  // so most rows can leave them out.
  struct Case {
    fs::path rom;
    std::optional<fs::path> save;
    std::optional<fs::path> dump;
    std::optional<fs::path> pot;
    std::string error;  // empty: accepted
    std::optional<fs::path> translation = std::nullopt;
    std::uint32_t slots = 4;
  };
  // The settings backup is never created, so the link made next points to a missing file and the
  // check has to follow the link's name.
  const fs::path settings = dir / "launcher.cfg";
  const fs::path settings_backup = dir / "launcher.cfg.bak";
  fs::create_symlink(settings_backup, dir / "to-settings-backup.pot");
  launcher_test::write_file(settings, "scale=2\n");
  launcher_test::write_file(dir / "t.po", "");
  // later.ppm leads to never.ppm, which does not exist, while never.ppm.tmp does. The two
  // later.ppm rows tell a link's target apart from a temporary-like name.
  launcher_test::write_file(dir / "never.ppm.tmp", "");
  fs::create_symlink(dir / "never.ppm", dir / "later.ppm");  // to a file not made yet
  // clang-format off: one row a case
  const Case cases[] = {
      {rom, std::nullopt, dir / "first.ppm", dir / "game.pot", ""},
      {dir / "x.sav", std::nullopt, {}, {}, same("the save file of slot 1", dir / "x.sav", "the ROM", dir / "x.sav")},
      {rom,
       dir / "sub" / ".." / "game.gba",
       {},
       {},
       same("the save file of slot 1 of --save", dir / "sub" / ".." / "game.gba", "the ROM", rom)},
      {rom, dir / "link.sav", {}, {}, same("the save file of slot 1 of --save", dir / "link.sav", "the ROM", rom)},
      {rom, dir / "hard.sav", {}, {}, same("the save file of slot 1 of --save", dir / "hard.sav", "the ROM", rom)},
      {rom, dir / "game", {}, {}, same("the autosave file of --save", dir / "game.auto", "the ROM", rom)},
      {dir / "x.achievements",
       dir / "x.sav",
       {},
       {},
       same("the achievements file of --save", dir / "x.achievements", "the ROM", dir / "x.achievements")},
      {dir / "y.sav.tmp", dir / "y.sav", {}, {}, ""},
      {dir / "old.sav.tmp", dir / "new.sav", {}, {}, ""},
      {dir / "old.sav",
       dir / "new.sav",
       {},
       {},
       same("the save file of slot 1 of --save", dir / "new.sav", "the ROM", dir / "old.sav")},
      // A dump or a template over the ROM, through a link, or over a save file.
      {rom, std::nullopt, rom, {}, same("the frame dump", rom, "the ROM", rom)},
      {rom, std::nullopt, dir / "link.sav", {}, same("the frame dump", dir / "link.sav", "the ROM", rom)},
      {rom, std::nullopt, {}, dir / "hard.sav", same("the template", dir / "hard.sav", "the ROM", rom)},
      {rom,
       std::nullopt,
       dir / "game.sav",
       {},
       same("the frame dump", dir / "game.sav", "the save file of slot 1", dir / "game.sav")},
      {rom,
       dir / "x.sav",
       {},
       dir / "x.3.sav",
       same("the template", dir / "x.3.sav", "the save file of slot 3 of --save", dir / "x.3.sav")},
      {rom,
       std::nullopt,
       {},
       dir / "game.achievements",
       same("the template", dir / "game.achievements", "the achievements file", dir / "game.achievements")},
      // Nor over a backup an import keeps, a slot the game is not given, or the last slot of --save.
      {rom,
       std::nullopt,
       dir / "game.bak",
       {},
       same("the frame dump", dir / "game.bak", "the backup of the save file of slot 1", dir / "game.bak")},
      {rom,
       std::nullopt,
       {},
       dir / "game.2.bak",
       same("the template", dir / "game.2.bak", "the backup of the save file of slot 2", dir / "game.2.bak")},
      {rom,
       std::nullopt,
       dir / "game.5.sav",
       {},
       same("the frame dump", dir / "game.5.sav", "the save file of slot 5", dir / "game.5.sav"),
       std::nullopt,
       2},
      {rom,
       dir / "custom.sav",
       dir / "custom.9.sav",
       {},
       same("the frame dump", dir / "custom.9.sav", "the save file of slot 9 of --save", dir / "custom.9.sav")},
      // Nor over the backup of an unreadable settings file, by its name or through a link.
      {rom,
       std::nullopt,
       settings_backup,
       {},
       same("the frame dump", settings_backup, "the backup of the settings file", settings_backup)},
      {rom,
       std::nullopt,
       {},
       dir / "to-settings-backup.pot",
       same("the template", dir / "to-settings-backup.pot", "the backup of the settings file", settings_backup)},
      // A name in other letter case in the same folder is the same file (FAT gives it an inode of its own).
      {rom, std::nullopt, {}, dir / "GAME.GBA", same("the template", dir / "GAME.GBA", "the ROM", rom)},
      {rom,
       std::nullopt,
       dir / "." / "GAME.SAV",
       {},
       same("the frame dump", dir / "." / "GAME.SAV", "the save file of slot 1", dir / "game.sav")},
      // So is a folder's name in other letter case; another folder is not.
      {dir / "sub" / "game.gba",
       std::nullopt,
       {},
       dir / "SUB" / "game.gba",
       same("the template", dir / "SUB" / "game.gba", "the ROM", dir / "sub" / "game.gba")},
      {dir / "sub" / "game.gba",
       std::nullopt,
       dir / "Sub" / "GAME.SAV",
       {},
       same("the frame dump", dir / "Sub" / "GAME.SAV", "the save file of slot 1", dir / "sub" / "game.sav")},
      {dir / "sub" / "game.gba", std::nullopt, dir / "sub2" / "game.gba", dir / "su" / "game.gba", ""},
      // Nor over the translation, the settings file or another save file of the run.
      {rom,
       dir / "t.po",
       {},
       {},
       same("the save file of slot 1 of --save", dir / "t.po", "the translation", dir / "t.po"),
       dir / "t.po"},
      {rom,
       std::nullopt,
       dir / "t.po",
       {},
       same("the frame dump", dir / "t.po", "the translation", dir / "t.po"),
       dir / "t.po"},
      {rom, std::nullopt, {}, settings, same("the template", settings, "the settings file", settings)},
      {rom, std::nullopt, settings, {}, same("the frame dump", settings, "the settings file", settings)},
      {rom, settings, {}, {}, same("the save file of slot 1 of --save", settings, "the settings file", settings)},
      {rom,
       dir / "s.achievements",
       {},
       {},
       same("the save file of slot 1 of --save", dir / "s.achievements", "the achievements file of --save",
            dir / "s.achievements")},
      {rom, std::nullopt, dir / "later.ppm", {}, "", dir / "never.ppm.tmp"},
      {rom,
       std::nullopt,
       dir / "later.ppm",
       {},
       same("the frame dump", dir / "later.ppm", "the translation", dir / "never.ppm"),
       dir / "never.ppm"},
      {rom, std::nullopt, dir / "other.ppm", dir / "other.pot", "", dir / "t.po"},
      // A game may save where the ROM's own files are: --save naming the ROM's slot (also in other
      // letter case), a save path whose achievements are the ROM's own, or one whose slot 1 is the
      // name of the ROM's slot 1's backup.
      {rom, dir / "game.sav", {}, {}, ""},
      {rom, dir / "GAME.SAV", {}, {}, ""},
      {dir / "sub" / "game.gba", dir / "SUB" / "game.sav", {}, {}, ""},
      {rom, dir / "game.srm", {}, {}, ""},
      {rom, dir / "game.bak", {}, {}, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Each row becomes a fresh `LaunchOptions`. A template takes only its path here; its spec list
    // is left empty.
    launcher::LaunchOptions options;
    options.rom_path = c.rom;
    options.save_path = c.save;
    options.dump_path = c.dump;
    if (c.pot) options.export_template = launcher::ExportTemplate{*c.pot, {}};
    options.translation_path = c.translation;
    options.slots = c.slots;
    // The save paths come from `save_paths` with the row's ROM, save and slot count. So the check
    // compares each output against every save, backup and achievements file of that layout, and
    // against the settings file.
    const auto checked = launcher::check_output_paths(options, launcher::save_paths(c.rom, c.save, c.slots), settings);
    if (c.error.empty()) {
      // Google Test evaluates the streamed message only when the expectation fails, so `error()`
      // is called only on a failed `checked`.
      EXPECT_TRUE(checked) << error_text(checked.error());
    } else {
      ASSERT_FALSE(checked) << c.error;
      EXPECT_EQ(error_text(checked.error()), c.error);
    }
  }
}

// "dir" and "dir/" would put the slots inside the folder under hidden names.
TEST(Launch, ASavePathThatNamesAFolderIsRefused) {
  TempDir dir;
  fs::create_directory(dir / "saves");
  // An existing folder, the same folder with a trailing slash, and a slash-ended path that does
  // not exist are all refused, so the check does not need the folder to exist.
  for (const fs::path& save :
       {dir / "saves", fs::path((dir / "saves").string() + "/"), fs::path((dir / "new").string() + "/")}) {
    const auto checked = launcher::check_save_path(save);
    ASSERT_FALSE(checked) << save;
    EXPECT_EQ(error_text(checked.error()), "--save " + save.string() + " names a folder, not a save file");
  }
  EXPECT_TRUE(launcher::check_save_path(dir / "saves" / "game.sav"));
  // No `--save` at all is accepted.
  EXPECT_TRUE(launcher::check_save_path(std::nullopt));
}

// What the launch gave the game, kept after the game is released.
struct GameRecord {
  std::optional<bool> first_room;
  std::vector<std::string> calls;
  std::vector<std::string> hooks_at_draw;
  std::size_t slots = 0;
  std::size_t steps = 0;
  std::vector<std::string> translation_warnings;  // what an installed translation gives back
};

// Forwards stepping, drawing, audio and fast-forward to a `FakeGame`. Every setup call is appended
// to `record_.calls` in order, so tests can check the sequence `play_game` follows.
class FakeLaunchedGame final : public launcher::LaunchedGame {
 public:
  explicit FakeLaunchedGame(GameRecord& record) : record_(record) {}

  // Counts the step before forwarding it. A launch that only draws its first picture must leave
  // this at zero.
  base::Expected<void, launcher::Error> step(platform::ButtonSet b) override {
    ++record_.steps;
    return loop_.step(b);
  }
  // Records the names of the hooks installed when the first picture is drawn, proving hooks are in
  // place before anything is shown.
  void draw(platform::Frame& frame) override {
    record_.calls.push_back("draw");
    for (std::string_view name : hooks_.names()) record_.hooks_at_draw.emplace_back(name);
    loop_.draw(frame);
  }
  std::span<const std::int16_t> audio_samples() const override { return loop_.audio_samples(); }
  bool exited() const override { return loop_.exited(); }
  std::uint32_t fast_forward_factor() const override { return loop_.fast_forward_factor(); }
  void set_fast_forward(std::uint32_t n) override { loop_.set_fast_forward(n); }
  // Only the number of storages is kept; the storages themselves are dropped when this call
  // returns.
  void set_slot_storages(std::vector<std::unique_ptr<platform::SaveStorage>> slots) override {
    record_.slots = slots.size();
    record_.calls.push_back("slots");
  }
  void start_save_writer(std::unique_ptr<platform::SaveStorage>) override { record_.calls.push_back("writer"); }
  game::HookList& hooks() override { return hooks_; }
  void attach_achievements(std::unique_ptr<platform::SaveStorage>, const fs::path&) override {
    record_.calls.push_back("achievements");
  }
  // Records the mode's debug text, for example "Classic" or "Enhanced(...)", so the call list
  // shows which mode was set and when.
  void set_play_mode(const game::PlayMode& mode) override { record_.calls.push_back(game::debug_string(mode)); }
  // Logs the catalogue's message count and hands back whatever warnings the test placed in the
  // record, so the launcher's warning output can be checked.
  base::Expected<std::vector<std::string>, launcher::Error> install_translation(game::Catalogue catalogue) override {
    record_.calls.push_back(fmt::format("translation of {}", catalogue.message_count()));
    return record_.translation_warnings;
  }

 private:
  GameRecord& record_;
  launcher_test::FakeGame loop_;
  game::HookList hooks_;
};

// Gathers the two output streams, the record and the environment handed to `play_game`. The
// `make_game` lambda captures `this`, so the game it builds always writes into this `Launcher`'s
// own record.
struct Launcher {
  std::ostringstream out;
  std::ostringstream err;
  GameRecord game;
  launcher::LaunchEnv env{
      .dumps = {},
      .out = out,
      .err = err,
      .make_game = [this](launcher::SharedRom,
                          bool first_room) -> base::Expected<std::unique_ptr<launcher::LaunchedGame>, launcher::Error> {
        // The flag `play_game` passes tells whether the game should start in the first room rather
        // than at the logo. A dump or the room flag asks for it.
        game.first_room = first_room;
        // Converts the fake to the base interface pointer that `LaunchEnv` expects.
        return std::unique_ptr<launcher::LaunchedGame>(std::make_unique<FakeLaunchedGame>(game));
      }};
};

// With a dump path, `play_game` builds the game in the first room, sets up storage, hooks and
// mode, draws once, writes the picture and returns without stepping. Its success value is an empty
// optional.
TEST(Launch, ADumpedGameGetsItsFilesHooksAndModeAndIsDrawnWithoutAStep) {
  TempDir dir;
  launcher::LaunchOptions options;
  options.rom_path = dir / "game.gba";
  options.dump_path = dir / "first.ppm";
  options.slots = 2;
  launcher::Settings settings;
  settings.enhanced = true;
  Launcher l;
  // The first argument is null; a dumped launch completes without it.
  const auto result = launcher::play_game(nullptr, options, std::nullopt, settings, l.env);
  ASSERT_TRUE(result) << error_text(result.error());
  EXPECT_FALSE(result->has_value());
  EXPECT_EQ(l.game.first_room, true);
  const std::string base = (dir / "game").string();
  // `set_play_mode` records the debug text, while the report line spells each enhancement out in
  // words. The two are compared separately.
  const std::string mode = "Enhanced(" + game::debug_string(settings.enhancements) + ")";
  // The report says the mode in words, not as the record's debug text.
  EXPECT_EQ(l.out.str(), "Save:       slot 1 in " + base + ".sav\nSave:       slot 2 in " + base +
                             ".2.sav\nSave:       autosave in " + base + ".auto.sav\nSave:       achievements in " +
                             base +
                             ".achievements\nMode:       Enhanced (battle animations on, damage numbers off, auto "
                             "text off, autosave on, weapon reach on, fast forward 2x)\n");
  // Slot storages, the save writer and the achievements come before the mode, and the single draw
  // comes last.
  EXPECT_EQ(l.game.calls, (std::vector<std::string>{"slots", "writer", "achievements", mode, "draw"}));
  EXPECT_EQ(l.game.slots, 2u);
  EXPECT_EQ(l.game.steps, 0u);
  // Both launcher hooks, `StorageReport` and `ModeKeeper`, are already in the list when the game
  // first draws, in that order.
  EXPECT_EQ(l.game.hooks_at_draw, (std::vector<std::string>{"launcher-storage-report", "launcher-mode-keeper"}));
  // The dump's size is 15 bytes more than 240 × 160 × 3, the same size the still-preview dump test
  // checks.
  EXPECT_EQ(launcher_test::read_file(dir / "first.ppm").size(), 115'215u);
  EXPECT_EQ(l.err.str(), "");
}

TEST(Launch, AFolderGivenAsTheRomIsAReadError) {
  TempDir dir;
  // Reading a folder fails with the system's own error text after the path.
  const auto rom = launcher::read_rom(dir.path());
  ASSERT_FALSE(rom);
  EXPECT_EQ(error_text(rom.error()), "cannot read ROM " + dir.path().string() + ": Is a directory");
}

// A pipe would block the launch for ever and a device may never end: both are refused at once. A
// ROM is at most 32 MiB and a translation at most 64 MiB; one byte more is refused.
TEST(Launch, TheRomAndATranslationAreRegularFilesOfBoundedSize) {
  TempDir dir;
  // A named pipe in the temporary folder; opening it for reading would block, so the check must
  // reject it before opening it.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  // A link to the test's own pipe, and as root a zero device of its own: never a link to the system's.
  fs::create_symlink("pipe", dir / "to-pipe");
  std::vector<fs::path> inputs = {dir / "pipe", dir / "to-pipe", fs::path("/dev/zero")};
  // Only root can make a device node, and a failed `mknod` just leaves the case out.
  if (::geteuid() == 0 && ::mknod((dir / "zero").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0) {
    inputs.push_back(dir / "zero");
  }
  for (const fs::path& path : inputs) {
    const auto rom = launcher::read_rom(path);
    ASSERT_FALSE(rom) << path;
    // Each input fails on file type before any byte is read, with the same reason for the ROM and
    // the translation.
    EXPECT_EQ(error_text(rom.error()), "cannot read ROM " + path.string() + ": not a regular file");
    const auto translation = launcher::read_translation(path);
    ASSERT_FALSE(translation) << path;
    EXPECT_EQ(error_text(translation.error()), "cannot read translation " + path.string() + ": not a regular file");
  }

  const fs::path file = dir / "large";
  launcher_test::write_file(file, "");
  // `resize_file` fills with zero bytes, so the size limits can be tested without writing real
  // data. Exactly 33,554,432 bytes is accepted and read whole.
  fs::resize_file(file, 33'554'432);
  EXPECT_EQ(launcher::read_rom(file).value().size(), 33'554'432u);
  fs::resize_file(file, 33'554'433);
  const auto rom = launcher::read_rom(file);
  ASSERT_FALSE(rom);
  // One byte over the limit is refused, and the message states the limit in bytes.
  EXPECT_EQ(error_text(rom.error()), "cannot read ROM " + file.string() + ": the file holds more than 33554432 bytes");

  fs::resize_file(file, 67'108'864);  // NUL bytes are UTF-8 text
  // 67,108,864 bytes of zeros is accepted as translation text; one more byte is refused the same
  // way.
  EXPECT_EQ(launcher::read_translation(file).value().size(), 67'108'864u);
  fs::resize_file(file, 67'108'865);
  const auto translation = launcher::read_translation(file);
  ASSERT_FALSE(translation);
  EXPECT_EQ(error_text(translation.error()),
            "cannot read translation " + file.string() + ": the file holds more than 67108864 bytes");
}

// Storage is set up before the translation is read, so a bad translation leaves the three setup
// calls recorded but no mode, no draw and no picture file.
TEST(Launch, AnUnreadableTranslationStopsTheLaunchBeforeAnyPicture) {
  struct Case {
    const char* name;
    const char* file;      // the translation path inside the folder ("" for the folder itself)
    const char* contents;  // written first when not null
    const char* reason;
  };
  const Case cases[] = {
      {"missing", "missing.po", nullptr, "No such file or directory"},
      {"folder", "", nullptr, "Is a directory"},
      // A catalogue that is not UTF-8 (here Latin-1) is not read as text.
      {"latin-1", "latin1.po", "msgctxt \"dialogue/30/0x0\"\nmsgid \"a\"\nmsgstr \"caf\xE9\"\n",
       "the file is not UTF-8 text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // An empty `file` means the translation path is the folder itself.
    const fs::path translation = std::string_view(c.file).empty() ? dir.path() : dir / c.file;
    // Rows with no contents leave the path missing, or as the folder.
    if (c.contents) launcher_test::write_file(translation, c.contents);
    launcher::LaunchOptions options;
    options.rom_path = dir / "game.gba";
    options.dump_path = dir / "first.ppm";
    options.translation_path = translation;
    Launcher l;
    const auto result = launcher::play_game(nullptr, options, std::nullopt, launcher::Settings{}, l.env);
    ASSERT_FALSE(result);
    EXPECT_EQ(error_text(result.error()), "cannot read translation " + translation.string() + ": " + c.reason);
    // The launch stops right after the achievements are attached, before the translation would be
    // installed.
    EXPECT_EQ(l.game.calls, (std::vector<std::string>{"slots", "writer", "achievements"}));
    EXPECT_FALSE(fs::exists(dir / "first.ppm"));
  }
}

// The file has a header entry and three entries with a context, one of which has an empty msgstr.
// The installed catalogue counts 2.
TEST(Launch, ATranslationIsParsedInstalledAndCountedWithItsWarningsOnStandardError) {
  TempDir dir;
  launcher::LaunchOptions options;
  options.rom_path = dir / "game.gba";
  options.dump_path = dir / "first.ppm";
  options.translation_path = dir / "de.po";
  launcher_test::write_file(dir / "de.po",
                            "msgid \"\"\nmsgstr \"\"\n\n"
                            "msgctxt \"dialogue/30/0x0\"\nmsgid \"a\"\nmsgstr \"Hallo\"\n\n"
                            "msgctxt \"dialogue/31/0x0\"\nmsgid \"b\"\nmsgstr \"\"\n\n"
                            "msgctxt \"port/autosave/notice\"\nmsgid \"c\"\nmsgstr \"Speichern\"\n");
  Launcher l;
  // The fake hands these back from `install_translation`, and each is printed to standard error
  // with the "Translation: " prefix, in order.
  l.game.translation_warnings = {"too wide", "too long"};
  const auto result = launcher::play_game(nullptr, options, std::nullopt, launcher::Settings{}, l.env);
  ASSERT_TRUE(result) << error_text(result.error());
  // The translation is installed after storage and before the mode, and drawing still comes last.
  EXPECT_EQ(l.game.calls,
            (std::vector<std::string>{"slots", "writer", "achievements", "translation of 2", "Classic", "draw"}));
  // The translation count line comes just before the mode line in the report.
  EXPECT_NE(l.out.str().find("\nTranslation: 2 messages from " + (dir / "de.po").string() + "\nMode:       Classic\n"),
            std::string::npos)
      << l.out.str();
  EXPECT_EQ(l.err.str(), "Translation: too wide\nTranslation: too long\n");

  // A file that does not parse stops the launch with the reader's error under the path.
  const std::string broken = "msgid \"a\"\nbroken here\n";
  launcher_test::write_file(dir / "de.po", broken);
  // The expected error is taken from `parse_po` on the same text, so the test follows the reader's
  // own wording.
  const auto parse_error = game::parse_po(broken);
  ASSERT_FALSE(parse_error);
  Launcher again;
  const auto refused = launcher::play_game(nullptr, options, std::nullopt, launcher::Settings{}, again.env);
  ASSERT_FALSE(refused);
  EXPECT_EQ(error_text(refused.error()),
            "cannot parse translation " + (dir / "de.po").string() + ": " + game::to_string(parse_error.error()));
  // A parse failure stops at the same point as an unreadable file.
  EXPECT_EQ(again.game.calls, (std::vector<std::string>{"slots", "writer", "achievements"}));
}

TEST(Launch, WithoutADumpOrTheRoomFlagTheGameStartsAtTheLogo) {
  TempDir dir;
  launcher::LaunchOptions options;
  // The ROM's name is its own slot 1 save path ("game.sav"), so the output check refuses the
  // launch.
  options.rom_path = dir / "game.sav";
  launcher_test::write_file(dir / "game.sav", "");
  Launcher l;
  // The ROM named like its own save is refused before a game is built.
  ASSERT_FALSE(launcher::play_game(nullptr, options, std::nullopt, launcher::Settings{}, l.env));
  // `make_game` was never called, so `first_room` is still empty.
  EXPECT_FALSE(l.game.first_room);
  options.rom_path = dir / "game.gba";
  options.save_path = dir / "missing-folder" / "game.sav";
  // A save in a missing folder does not stop the launch before the game is built, but the missing
  // translation stops it right after.
  options.translation_path = dir / "missing.po";  // stops the launch before a window would open
  ASSERT_FALSE(launcher::play_game(nullptr, options, std::nullopt, launcher::Settings{}, l.env));
  // Without a dump path the game is built at the logo: the flag is set, and it is false.
  EXPECT_EQ(l.game.first_room, false);
}

TEST(Launch, TemplateMessagesAreCountedByTheirContextLines) {
  // Counts message contexts, but a context followed by an empty msgid is not counted. A "#msgctxt"
  // comment line is not counted either, and a context with no msgid after it still is, giving 2 in
  // the last case.
  EXPECT_EQ(launcher::count_template_messages(""), 0u);
  EXPECT_EQ(launcher::count_template_messages("msgctxt \"a\"\nmsgid \"\"\n"), 0u);
  EXPECT_EQ(launcher::count_template_messages("#\n\nmsgctxt \"a\"\nmsgid \"x\"\n\nmsgctxt \"b\"\n#msgctxt \"c\"\n"),
            2u);
}

// A template is written only when every spec named reads and selects a message of its own; otherwise
// the file is left as it was. A range partly past the table's end, or one whose messages an earlier
// spec already wrote, selects something; the name entry and the port texts always do.
TEST(Launch, ATemplateWhoseSpecsSelectNoMessageIsNotWritten) {
  // The fixture ROM provides real script tables for the specs to select from.
  const std::vector<std::uint8_t> rom = romkit::make_fixture_rom();
  struct Case {
    std::vector<std::string> specs;
    std::string error;  // empty: written; "{}" stands for the template's path
  };
  // Specs that select something are written, including reversed ranges of the name-entry and port
  // tables. Ranges of dialogue that are reversed, empty or past the end are refused together in
  // one message. An unknown table name or an unreadable spec fails with its own message.
  const Case cases[] = {
      {{}, ""},
      {{"dialogue:30-41"}, ""},
      {{"dialogue:1010-2000"}, ""},
      {{"dialogue:30-41", "dialogue:31-32"}, ""},
      {{"name-entry:5-2"}, ""},
      {{"port:5-2"}, ""},
      {{"dialogue:5-2"}, "the table spec dialogue:5-2 selects no message: {} is not written"},
      {{"dialogue:99999-100000"}, "the table spec dialogue:99999-100000 selects no message: {} is not written"},
      {{"dialogue:6-6"}, "the table spec dialogue:6-6 selects no message: {} is not written"},
      {{"dialogue:5-2", "dialogue:30-41", "dialogue:99999-100000", "port"},
       "the table specs dialogue:5-2, dialogue:99999-100000 select no message: {} is not written"},
      {{"dialogue:5-2", "xyz"}, "no script table named `xyz`"},
      {{"dialogue:5-2", "dialogue:1-x"}, "line 0: cannot read `dialogue:1-x`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.specs, " ")));
    TempDir dir;
    const fs::path pot = dir / "t.pot";
    // The template starts as "old", so a refusal can be checked to leave it unchanged.
    launcher_test::write_file(pot, "old");
    std::ostringstream out;
    // The output stream receives only the success line, which gives the number of messages written
    // and the path.
    const auto done = launcher::export_template_mode(rom, launcher::ExportTemplate{pot, c.specs}, out);
    if (c.error.empty()) {
      ASSERT_TRUE(done) << error_text(done.error());
      const std::string text = launcher_test::read_file(pot);
      EXPECT_NE(text, "old");
      // A written template must hold at least one message by the same counter the report uses.
      EXPECT_GT(launcher::count_template_messages(text), 0u);
      EXPECT_EQ(out.str(), fmt::format("Template:   {} messages written to {}\n",
                                       launcher::count_template_messages(text), pot.string()));
    } else {
      ASSERT_FALSE(done);
      // `fmt::runtime` lets the row's text act as a format string, filling "{}" with the
      // template's path.
      EXPECT_EQ(error_text(done.error()), fmt::format(fmt::runtime(c.error), pot.string()));
      EXPECT_EQ(launcher_test::read_file(pot), "old");
      EXPECT_EQ(out.str(), "");
    }
  }
}

TEST(Launch, AStringIdIsATableKeyAndAnIndexSplitAtTheLastUnderscore) {
  // The id splits at the last underscore. Everything after it must be an unsigned number,
  // optionally with one leading "+". Spaces, a minus, a second plus or letters make it malformed.
  const std::pair<const char*, const char*> cases[] = {
      {"dialogue", "string id dialogue is not <table>_<index>"},
      {"dialogue_", "string id dialogue_ is not <table>_<index>"},
      {"dialogue_+", "string id dialogue_+ is not <table>_<index>"},
      {"dialogue_-3", "string id dialogue_-3 is not <table>_<index>"},
      {"dialogue_3a", "string id dialogue_3a is not <table>_<index>"},
      {"dialogue_++3", "string id dialogue_++3 is not <table>_<index>"},
      {"dialogue_ 3", "string id dialogue_ 3 is not <table>_<index>"},
      {"no_table_3", "unknown string table no_table"},
      // A number of any length is an index: the table is looked up first.
      {"no_table_99999999999999999999", "unknown string table no_table"},
  };
  for (const auto& [id, error] : cases) {
    // An empty ROM is enough: every row fails while the id is being parsed or the table looked up,
    // before the ROM is read.
    const auto shown = launcher::preview_string({}, id, "Voraks Tellan", std::nullopt);
    ASSERT_FALSE(shown) << id;
    EXPECT_EQ(error_text(shown.error()), error) << id;
  }
}

TEST(Preview, AMessageOverTheFirstRoom) {
  const auto rom = romkit::make_fixture_rom();
  // The padded index 00030 is the reference picture the other spellings of 30 must equal.
  const auto padded = launcher::preview_frame(rom, "dialogue_00030");
  ASSERT_TRUE(padded) << error_text(padded.error());
  for (const char* same : {"dialogue_30", "dialogue_+30"}) {
    const auto frame = launcher::preview_frame(rom, same);
    ASSERT_TRUE(frame) << same;
    EXPECT_EQ(*frame, *padded) << same;
  }
  // Under the window lies the first room.
  auto field = game::Field::load(rom, 4, 5, 2);
  ASSERT_TRUE(field);
  platform::Frame room(240, 160, platform::Rgb{16, 24, 48});
  field->draw(room);
  EXPECT_NE(*padded, room);
  // The top-left pixel matches the bare room, so the window does not cover that corner.
  EXPECT_EQ(padded->at(0, 0), room.at(0, 0));

  // A message of several pages stops at its first page wait; an absent entry fails.
  const auto pages = launcher::preview_frame(rom, fmt::format("dialogue_{}", romkit::fixture_scripts::kPages));
  ASSERT_TRUE(pages) << error_text(pages.error());
  EXPECT_NE(*pages, room);
  // A missing entry fails with the index in the error.
  const auto absent = launcher::preview_frame(rom, fmt::format("dialogue_{}", romkit::kFixtureDialogueAbsent));
  ASSERT_FALSE(absent);
  EXPECT_EQ(error_text(absent.error()), fmt::format("no script string {}", romkit::kFixtureDialogueAbsent));
  // Leading zeros of any number, and indexes past any table, on both sides of 64 bits.
  const auto zeros = launcher::preview_frame(rom, "dialogue_+000000000000000000000000030");
  ASSERT_TRUE(zeros);
  EXPECT_EQ(*zeros, *padded);
  // 2^64 − 1, 2^64 and a longer zero-padded number all fail with "no script string", echoing the
  // digits without the sign or leading zeros. Overflow is not reported as a malformed id.
  const std::pair<const char*, const char*> past[] = {
      {"dialogue_18446744073709551615", "no script string 18446744073709551615"},
      {"dialogue_18446744073709551616", "no script string 18446744073709551616"},
      {"dialogue_+00099999999999999999999", "no script string 99999999999999999999"},
  };
  for (const auto& [id, error] : past) {
    const auto shown = launcher::preview_frame(rom, id);
    ASSERT_FALSE(shown) << id;
    EXPECT_EQ(error_text(shown.error()), error) << id;
  }
}

TEST(Preview, ADumpWritesThePictureWithoutAWindow) {
  const auto rom = romkit::make_fixture_rom();
  const TempDir dir;
  const auto path = dir.path() / "p.ppm";
  // With a dump path the picture goes to the file, with the same 115,215 bytes as a launch dump,
  // and no window is used.
  ASSERT_TRUE(launcher::preview_string(rom, "dialogue_00030", "Voraks Tellan", path));
  EXPECT_EQ(fs::file_size(path), 115215u);
  // A failure writes nothing.
  const auto other = dir.path() / "q.ppm";
  // A failing id leaves no file behind.
  EXPECT_FALSE(launcher::preview_string(rom, "dialogue_6", "Voraks Tellan", other));
  EXPECT_FALSE(fs::exists(other));
}

// Events come from a list, one batch per poll.
class StillPort final : public launcher::LoopPort {
 public:
  explicit StillPort(std::vector<std::vector<platform::PlatformEvent>> polls) : polls_(std::move(polls)) {}
  // A fixed time: the loop's pacing is checked by counting sleeps, not by clock values.
  launcher::TimePoint now() override { return {}; }
  void sleep_for(launcher::Duration) override { ++sleeps; }
  std::vector<platform::PlatformEvent> poll_events() override {
    if (next_ >= polls_.size()) return {platform::PlatformEvent::Quit{}};
    return polls_[next_++];
  }
  platform::ButtonSet held_buttons() override { return {}; }
  bool has_audio() const override { return false; }
  std::uint32_t queued_audio_frames() override { return 0; }
  base::Expected<void, launcher::Error> push_audio(std::span<const std::int16_t>) override { return {}; }
  base::Expected<void, launcher::Error> present(const platform::Frame&) override {
    ++presents;
    return {};
  }
  int presents = 0;
  int sleeps = 0;

 private:
  std::vector<std::vector<platform::PlatformEvent>> polls_;
  std::size_t next_ = 0;
};

TEST(Preview, TheStillWindowIgnoresKeysAndEndsOnEscapeOrClosing) {
  const platform::Frame frame(240, 160, platform::Rgb{});
  using E = platform::PlatformEvent;
  // Each end event is wrapped in `E(...)` so the braced list holds one type.
  for (const E end : {E(E::Back{}), E(E::Quit{})}) {
    // Key, pad, function key and click events in the first two batches do not end the window; the
    // end event arrives in the third poll.
    StillPort port({{E::KeyDown{4}, E::PadButton{0}}, {E::FunctionKey{3}, E::Click{5, 5}}, {end}});
    ASSERT_TRUE(launcher::show_still_frame(port, frame));
    // Three polls give two presents and two sleeps, so the poll that brings the end adds neither.
    EXPECT_EQ(port.presents, 2);
    EXPECT_EQ(port.sleeps, 2);
  }
}

}  // namespace
