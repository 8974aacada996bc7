/*
 * Exercises FrontState, the launcher's front-end state, against real files in a TempDir and a dump
 * table that holds only the fixture ROM's SHA-1. It checks how the state is built from Settings,
 * what to_settings writes back, and how a picked ROM is sorted into a RomStatus. It checks that
 * translations load only when they are regular files in UTF-8 within the size limit, and which of
 * the chosen and command line catalogues is shown and played. It also covers copying picked
 * content addresses into the settings folder, page equality, and how save_settings reports a
 * failure once per reason through a shared set of reasons already told.
 */
#include "launcher/front/front_state.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "../temp_dir.hpp"
#include "base/format.hpp"
#include "front_fakes.hpp"
#include "launcher/front/front_loop.hpp"
#include "platform-sdl3/bindings.hpp"
#include "romkit/builder.hpp"
#include "romkit/fixture.hpp"

namespace {

namespace fs = std::filesystem;
using launcher::FrontPage;
using launcher::FrontState;
using launcher::RomStatus;
using launcher::Settings;
using launcher_test::TempDir;
using launcher_test::write_file;
namespace b = platform::buttons;

// Copies the bytes one for one into a string, so binary ROM images can go through write_file and
// the Case tables, which take text.
std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Builds the one known-dump entry whose hash is the SHA-1 of exactly these bytes, so only an
// identical image can be Verified; any changed byte gives UnknownDump.
formats::KnownDump dump_of(const std::vector<std::uint8_t>& rom) {
  return formats::KnownDump{"KQVJ", "Japan", formats::sha1_hex(rom), 1, formats::GameTitle::VorakTellan};
}

TEST(FrontState, NewAndToSettings) {
  TempDir dir;
  const auto rom = romkit::make_fixture_rom();
  write_file(dir / "game.gba", as_text(rom));
  write_file(dir / "fr.po", "msgctxt \"port/launcher/rom\"\nmsgid \"ROM\"\nmsgstr \"Jeu\"\n");
  // With the fixture as the only dump, game.gba written above is verified, which the last case
  // relies on for its cursor.
  const formats::KnownDump dumps[] = {dump_of(rom)};

  // Each row gives the settings passed in, the key bindings, ROM and translation expected back
  // from to_settings, and the main page cursor right after construction.
  struct Case {
    const char* name;
    Settings settings;
    std::vector<platform::Binding> keys_out;  // what reaches the file
    std::optional<fs::path> rom_out;
    std::optional<fs::path> translation_out;
    std::uint64_t cursor;
  };
  Settings defaults;
  Settings changed;
  // Only a→K should survive: b→Z is the binding equal to the default, a→J is a second binding of
  // a, and Button{40} is the one of no button.
  changed.key_bindings = {{b::a, "K"}, {b::b, "Z"}, {b::a, "J"}, {platform::Button{40}, "Q"}};
  changed.scale = 5;
  changed.enhanced = true;
  changed.enhancements.fast_forward = 4;
  changed.volume = 40;
  // Neither file is written, so both paths fail the query and are dropped rather than remembered.
  Settings gone = defaults;
  gone.rom = dir / "missing.gba";
  gone.translation = dir / "missing.po";
  Settings verified = defaults;
  verified.rom = dir / "game.gba";
  verified.translation = dir / "fr.po";
  const Case cases[] = {
      {"defaults", defaults, {}, std::nullopt, std::nullopt, 0},
      // The first binding of a button counts; one equal to the default and one of no button are dropped.
      {"changed bindings only", changed, {{b::a, "K"}}, std::nullopt, std::nullopt, 0},
      {"paths that cannot be queried are forgotten", gone, {}, std::nullopt, std::nullopt, 0},
      {"a verified ROM puts the cursor on Play", verified, {}, dir / "game.gba", dir / "fr.po", 5},
  };
  for (const Case& c : cases) {
    const FrontState state(c.settings, dumps);
    // Whatever the settings hold, the state keeps full tables of 12 keys and 11 pad buttons;
    // to_settings writes back only the bindings that differ from those defaults, so pad_bindings
    // comes back empty.
    EXPECT_EQ(state.key_bindings.size(), 12u) << c.name;
    EXPECT_EQ(state.pad_bindings.size(), 11u) << c.name;
    EXPECT_EQ(state.main_cursor, c.cursor) << c.name;
    EXPECT_EQ(state.page, FrontPage::main()) << c.name;
    EXPECT_EQ(state.quit_state, launcher::kQuitHidden) << c.name;
    const Settings out = state.to_settings();
    EXPECT_EQ(out.key_bindings, c.keys_out) << c.name;
    EXPECT_TRUE(out.pad_bindings.empty()) << c.name;
    EXPECT_EQ(out.rom, c.rom_out) << c.name;
    EXPECT_EQ(out.translation, c.translation_out) << c.name;
    // Every field other than bindings, ROM and translation must pass through unchanged, so scale,
    // volume and enhancements of the changed case come back as given.
    Settings expected = c.settings;
    expected.key_bindings = c.keys_out;
    expected.rom = c.rom_out;
    expected.translation = c.translation_out;
    EXPECT_EQ(out, expected) << c.name;
  }
  // The loaded translation answers the launcher's texts; unknown keys are empty.
  const FrontState translated(verified, dumps);
  EXPECT_EQ(translated.rom_status, RomStatus::Verified);
  EXPECT_EQ(translated.text("port/launcher/rom"), "Jeu");
  // fr.po has no entry for the quit key, so the built-in text is used; only keys the launcher does
  // not know at all give an empty string.
  EXPECT_EQ(translated.text("port/launcher/quit"), "Quit");
  EXPECT_EQ(translated.text("port/launcher/no-such-key"), "");
}

TEST(FrontState, RomStatusOfThePickedFile) {
  TempDir dir;
  const auto fixture = romkit::make_fixture_rom();
  const formats::KnownDump dumps[] = {dump_of(fixture)};
  // The image holds a header and nothing of the fixture's contents, so it never matches the dump
  // hash and only the header decides the status.
  const auto header_only = [](romkit::HeaderFields fields) {
    romkit::RomBuilder builder(romkit::Revision::R1, 0x200);
    builder.write_header(fields);
    return std::move(builder).take();
  };
  auto bad_complement = header_only({});
  // Inverting the byte at 0xBD breaks the complement check, and a failed header counts as
  // Unreadable just as a file too short to hold one does.
  bad_complement[0xBD] ^= 0xFF;
  auto changed = fixture;
  // The last byte lies outside the header, so the header still reads but the SHA-1 differs:
  // UnknownDump rather than OtherGame.
  changed[changed.size() - 1] ^= 1;
  struct Case {
    const char* name;
    std::string bytes;
    RomStatus status;
  };
  const Case cases[] = {
      {"ten bytes", std::string(10, 'x'), RomStatus::Unreadable},
      {"a bad header complement", as_text(bad_complement), RomStatus::Unreadable},
      {"an unknown game code", as_text(header_only({.game_code = "ABCD"})), RomStatus::OtherGame},
      {"the sibling cartridge", as_text(header_only({.game_code = "KQWJ"})), RomStatus::OtherGame},
      {"one byte changed", as_text(changed), RomStatus::UnknownDump},
      {"the fixture among the dumps", as_text(fixture), RomStatus::Verified},
  };
  for (const Case& c : cases) {
    // A fresh state for each case, so no status from an earlier file can remain.
    FrontState state(Settings{}, dumps);
    write_file(dir / "rom.gba", c.bytes);
    state.set_rom(dir / "rom.gba");
    EXPECT_EQ(state.rom_status, c.status) << c.name;
    // The path is kept whatever the status, even for an unreadable file.
    EXPECT_EQ(state.rom_path, dir / "rom.gba") << c.name;
  }
  FrontState state(Settings{}, dumps);
  state.set_rom(dir / "missing.gba");
  EXPECT_EQ(state.rom_status, RomStatus::Unreadable);
  EXPECT_EQ(state.rom_path, dir / "missing.gba");

  // Up to the 32 MiB a cartridge addresses the file is read; a byte more and it is not.
  auto largest = fixture;
  // 32 << 20 is 33,554,432 bytes; zero padding changes the hash, so UnknownDump shows the file was
  // read in full and not refused.
  largest.resize(std::size_t{32} << 20);
  write_file(dir / "big.gba", as_text(largest));
  state.set_rom(dir / "big.gba");
  EXPECT_EQ(state.rom_status, RomStatus::UnknownDump);
  // One byte past the limit is refused from the size alone, before the contents are hashed.
  fs::resize_file(dir / "big.gba", (std::uintmax_t{32} << 20) + 1);
  state.set_rom(dir / "big.gba");
  EXPECT_EQ(state.rom_status, RomStatus::Unreadable);
  EXPECT_EQ(state.rom_path, dir / "big.gba");

  // What is not a file is unreadable at once: a pipe is never waited on, a device never read.
  ASSERT_EQ(::mkfifo((dir / "pipe.gba").c_str(), 0600), 0);
  // A directory, a character device that never ends and the named pipe are each refused by set_rom
  // and load_translation alike.
  for (const fs::path& odd : {dir.path(), fs::path("/dev/zero"), dir / "pipe.gba"}) {
    state.set_rom(odd);
    EXPECT_EQ(state.rom_status, RomStatus::Unreadable) << odd;
    state.load_translation(odd);
    EXPECT_FALSE(state.translation) << odd;
  }
  // Also when the settings remember one.
  Settings remembered;
  remembered.rom = dir / "pipe.gba";
  remembered.translation = dir / "pipe.gba";
  // The constructor applies the same checks to remembered paths, keeping the path but not a status
  // or catalogue.
  const FrontState started(remembered, dumps);
  EXPECT_EQ(started.rom_path, dir / "pipe.gba");
  EXPECT_EQ(started.rom_status, RomStatus::Unreadable);
  EXPECT_FALSE(started.translation);
}

TEST(FrontState, TranslationsMustBeUtf8) {
  TempDir dir;
  // The message holds é and è as two-byte UTF-8 sequences.
  const std::string entry = "msgctxt \"dialogue/1/0x0\"\nmsgid \"x\"\nmsgstr \"caf\xC3\xA9 cr\xC3\xA8me\"\n";
  std::string latin1 = entry;
  // Each two-byte sequence becomes its single Latin-1 byte, leaving the file invalid as UTF-8 and
  // nothing else changed.
  latin1.replace(latin1.find("\xC3\xA9"), 2, "\xE9");
  latin1.replace(latin1.find("\xC3\xA8"), 2, "\xE8");
  write_file(dir / "latin1.po", latin1);
  write_file(dir / "utf8.po", entry);
  FrontState state(Settings{}, {});
  state.load_translation(dir / "latin1.po");
  // A catalogue that does not load still records its path, and to_settings remembers it, so the
  // user's choice survives a failed read.
  EXPECT_EQ(state.translation_path, dir / "latin1.po");
  EXPECT_FALSE(state.translation);
  EXPECT_EQ(state.to_settings().translation, dir / "latin1.po");
  state.load_translation(dir / "utf8.po");
  ASSERT_TRUE(state.translation);
  // The one entry gives a message count of one.
  EXPECT_EQ(state.translation->message_count(), 1u);
}

// The Translation row shows, and a game started now plays, the chosen translation when it reads,
// else the command line's; that one is read as a chosen one is and never reaches the settings.
TEST(FrontState, TheTranslationThatWillPlay) {
  TempDir dir;
  // Each catalogue translates only the ROM label, so text("port/launcher/rom") tells which
  // catalogue, if any, is in effect.
  const auto po_naming_rom = [](const char* text) {
    return fmt::format("msgctxt \"port/launcher/rom\"\nmsgid \"ROM\"\nmsgstr \"{}\"\n", text);
  };
  write_file(dir / "fr.po", po_naming_rom("Jeu"));
  write_file(dir / "de.po", po_naming_rom("Spiel"));
  write_file(dir / "latin1.po", po_naming_rom("Jeu \xE9"));
  write_file(dir / "big.po", po_naming_rom("Gross"));
  // resize_file pads with zero bytes to one past game::kMaxPoFileBytes, so only the size can make
  // this file fail to load.
  fs::resize_file(dir / "big.po", game::kMaxPoFileBytes + 1);
  const auto rom = romkit::make_fixture_rom();
  write_file(dir / "game.gba", as_text(rom));
  const formats::KnownDump dumps[] = {dump_of(rom)};

  struct Case {
    const char* name;
    std::optional<fs::path> chosen;
    std::optional<fs::path> command;
    bool clear;  // B on the Translation entry forgets the chosen one
    std::optional<fs::path> shown;
    bool from_command_line;
    bool reads;
    const char* rom_label;  // the screen speaks the shown translation's language
    bool can_play;
  };
  const std::optional<fs::path> none;
  const Case cases[] = {
      {"none", none, none, false, none, false, false, "ROM", true},
      {"chosen alone", dir / "fr.po", none, false, dir / "fr.po", false, true, "Jeu", true},
      {"command line alone", none, dir / "de.po", false, dir / "de.po", true, true, "Spiel", true},
      {"chosen and command line: the chosen plays", dir / "fr.po", dir / "de.po", false, dir / "fr.po", false, true,
       "Jeu", true},
      {"chosen, then cleared: the command line's shows", dir / "fr.po", dir / "de.po", true, dir / "de.po", true, true,
       "Spiel", true},
      {"a missing command line file", none, dir / "missing.po", false, dir / "missing.po", true, false, "ROM", false},
      {"a Latin-1 command line file", none, dir / "latin1.po", false, dir / "latin1.po", true, false, "ROM", false},
      {"a command line file past the size limit", none, dir / "big.po", false, dir / "big.po", true, false, "ROM",
       false},
      {"a chosen one that reads hides a missing command line file", dir / "fr.po", dir / "missing.po", false,
       dir / "fr.po", false, true, "Jeu", true},
      {"a chosen one that does not read gives way to the command line's", dir / "latin1.po", dir / "de.po", false,
       dir / "de.po", true, true, "Spiel", true},
      // Without a command line file the game plays untranslated, as it always did.
      {"a chosen one that does not read, alone", dir / "latin1.po", none, false, dir / "latin1.po", false, false, "ROM",
       true},
  };
  for (const Case& c : cases) {
    Settings settings;
    settings.rom = dir / "game.gba";
    settings.translation = c.chosen;
    FrontState state(settings, dumps);
    // No save file, only a command line translation, which may be none.
    state.set_command_files(launcher::CommandFiles{.save = std::nullopt, .translation = c.command});
    if (c.clear) {
      // Row 1 of the main page with an Edges value holding only the bit of button B: a single
      // fresh press of B, driven through fake jobs, port and environment.
      state.main_cursor = 1;
      launcher_test::FakeJobs jobs;
      launcher_test::FakeFrontPort port;
      std::ostringstream err;
      const launcher::FrontEnv env = launcher_test::fake_front_env(dumps, err, std::nullopt, jobs);
      ASSERT_TRUE(launcher::main_menu_page(state, port, env, launcher::Edges{1} << b::b.value)) << c.name;
    }
    const FrontState::ShownTranslation shown = state.shown_translation();
    // shown.path is turned into an optional so a missing path compares equal to none.
    EXPECT_EQ(shown.path ? std::optional<fs::path>(*shown.path) : none, c.shown) << c.name;
    EXPECT_EQ(shown.from_command_line, c.from_command_line) << c.name;
    EXPECT_EQ(shown.catalogue != nullptr, c.reads) << c.name;
    EXPECT_EQ(state.text("port/launcher/rom"), c.rom_label) << c.name;
    // Play is refused only when the command line's file is the one shown and does not read; a
    // chosen one that fails alone still lets the game start.
    EXPECT_EQ(state.can_play(), c.can_play) << c.name;
    // Only a chosen translation is remembered.
    EXPECT_EQ(state.to_settings().translation, c.clear ? none : c.chosen) << c.name;
  }
}

TEST(FrontState, PoLanguageCode) {
  // The code follows "Language:" after any spaces or tabs and ends at the escaped \n or at a
  // character such as @; the first header wins, and a missing or blank header gives an empty
  // string.
  const std::pair<const char*, const char*> cases[] = {
      {"\"Language: pt_BR\\n\"\n", "pt_BR"},
      {"msgid \"\"\nmsgstr \"\"\n\"Language:\t de\\n\"", "de"},
      {"\"Language: sr-Latn@x\\n\"", "sr-Latn"},
      {"no header", ""},
      {"\"Language: \\n\"", ""},
      {"Language:fr Language: de", "fr"},
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(launcher::po_language_code(text), code) << text;
}

TEST(FrontState, PickedContentAddressesAreCopiedIntoTheSettingsFolder) {
  TempDir dir;
  const std::string german =
      "msgid \"\"\nmsgstr \"\"\n\"Language: de\\n\"\n\nmsgctxt \"dialogue/1/0x0\"\nmsgid \"x\"\nmsgstr \"y\"\n";
  const std::string plain = "msgctxt \"dialogue/1/0x0\"\nmsgid \"x\"\nmsgstr \"z\"\n";
  // The map plays the part of a content provider: the reader answers known addresses with their
  // bytes and any other with an error.
  std::map<std::string, std::string> content = {{"content://docs/1", german}, {"content://docs/2", plain}};
  const launcher::PickedFileReader reader =
      [&](const fs::path& p) -> base::Expected<std::vector<std::uint8_t>, std::string> {
    const auto it = content.find(p.string());
    if (it == content.end()) return base::Unexpected(std::string("cannot open"));
    return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
  };
  FrontState state(Settings{}, {});
  state.settings_folder = dir.path();
  std::ostringstream err;
  // The picked text has a Language: de header, so its copy in the settings folder is named de.po
  // and the state points at the copy.
  launcher::take_picked_translation(state, "content://docs/1", reader, {}, err);
  EXPECT_EQ(state.translation_path, dir / "de.po");
  ASSERT_TRUE(state.translation);
  EXPECT_EQ(launcher_test::read_file(dir / "de.po"), german);

  // Without a language header the copy is named translation.po.
  launcher::take_picked_translation(state, "content://docs/2", reader, {}, err);
  EXPECT_EQ(state.translation_path, dir / "translation.po");
  EXPECT_TRUE(state.translation);

  // A read that fails keeps the given path, which then does not load.
  launcher::take_picked_translation(state, "content://docs/3", reader, {}, err);
  EXPECT_EQ(state.translation_path, fs::path("content://docs/3"));
  EXPECT_FALSE(state.translation);

  // Files on disk are used in place; names that could leave the folder are refused.
  write_file(dir / "on-disk.po", plain);
  // A path that exists on disk is returned unchanged and nothing is copied.
  EXPECT_EQ(launcher::import_picked_file(dir / "on-disk.po", "x.po", dir.path(), reader, {}, err), dir / "on-disk.po");
  // A name that climbs out of the folder is refused, and so is an import with no settings folder;
  // both return the address they were given.
  EXPECT_EQ(launcher::import_picked_file("content://docs/2", "../x.po", dir.path(), reader, {}, err),
            fs::path("content://docs/2"));
  EXPECT_EQ(launcher::import_picked_file("content://docs/2", "rom.gba", std::nullopt, reader, {}, err),
            fs::path("content://docs/2"));
  // The bare address is not in the map, so the read fails and the address comes back unchanged.
  EXPECT_EQ(launcher::import_picked_file("content://", "rom.gba", dir.path(), reader, {}, err), fs::path("content://"));
  // A valid name and a readable address give a copy under that name in the folder.
  EXPECT_EQ(launcher::import_picked_file("content://docs/2", "rom.gba", dir.path(), reader, {}, err), dir / "rom.gba");
  // None of these refusals is written to the error stream.
  EXPECT_EQ(err.str(), "");
}

// Equality looks at the kind and only the fields that kind uses: Main ignores the cursor, Mode
// compares it, Slot compares slot and row but not cursor, and Controls compares cursor, device and
// waiting but not slot.
TEST(FrontState, PagesCompareByTheirKindsPayload) {
  using PageKind = FrontPage::Kind;
  EXPECT_EQ((FrontPage{.kind = PageKind::Main, .cursor = 3}), FrontPage::main());
  EXPECT_NE(FrontPage::at(PageKind::Mode, 1), FrontPage::at(PageKind::Mode, 2));
  EXPECT_NE(FrontPage::at(PageKind::Mode, 1), FrontPage::at(PageKind::About, 1));
  EXPECT_EQ((FrontPage{.kind = PageKind::Slot, .cursor = 9, .slot = 1, .row = 2}),
            (FrontPage{.kind = PageKind::Slot, .slot = 1, .row = 2}));
  EXPECT_NE((FrontPage{.kind = PageKind::Slot, .slot = 1, .row = 2}),
            (FrontPage{.kind = PageKind::Slot, .slot = 1, .row = 3}));
  EXPECT_EQ((FrontPage{.kind = PageKind::Controls, .cursor = 2, .slot = 7, .device = 1, .waiting = 1}),
            (FrontPage{.kind = PageKind::Controls, .cursor = 2, .device = 1, .waiting = 1}));
  EXPECT_NE((FrontPage{.kind = PageKind::Controls, .cursor = 2, .device = 1}),
            (FrontPage{.kind = PageKind::Controls, .cursor = 2}));
}

}  // namespace

namespace {

// Each report is one line ending in a newline, so counting newlines counts reports.
std::size_t lines_in(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Every change of a setting writes the file again; a reason already given this visit is not given
// again, a new one is.
TEST(FrontState, EachSettingsFailureIsToldOncePerReason) {
  TempDir dir;
  const fs::path cfg = dir / "launcher.cfg";
  // Mode 0444 makes the file read-only, so every save in the loop fails for the same reason.
  write_file(cfg, "scale=2\n");
  ::chmod(cfg.c_str(), 0444);
  FrontState state(Settings{}, {});
  std::ostringstream err;
  // Shared across all the save_settings calls below; a reason already in it is not written again.
  std::set<std::string> told;
  for (const int volume : {10, 20, 30}) {
    state.volume = static_cast<std::uint8_t>(volume);
    launcher::save_settings(state, cfg, err, told);
  }
  EXPECT_EQ(err.str(), "Settings:   cannot write " + cfg.string() + ": the file is read-only\n");
  // The failed saves leave the file's contents as they were.
  EXPECT_EQ(launcher_test::read_file(cfg), "scale=2\n");

  // Another reason is a line of its own, once.
  const fs::path translation = dir / "tr.po";
  write_file(translation, "");
  // The settings path becomes a symlink to the command line's translation, so a write there would
  // overwrite that catalogue.
  state.command.translation = translation;
  ::chmod(cfg.c_str(), 0644);
  fs::remove(cfg);
  fs::create_symlink("tr.po", cfg);
  for (const int volume : {40, 50}) {
    state.volume = static_cast<std::uint8_t>(volume);
    launcher::save_settings(state, cfg, err, told);
  }
  // One line for the read-only file and one for the shared file, though five saves failed in all.
  EXPECT_EQ(lines_in(err.str()), 2u) << err.str();
  EXPECT_NE(err.str().find("Settings:   will not write the settings file " + cfg.string() +
                           ": it is the same file as the command line's translation " + translation.string() + "\n"),
            std::string::npos)
      << err.str();
  // The translation the symlink points at is left untouched.
  EXPECT_EQ(launcher_test::read_file(translation), "");
}

}  // namespace
