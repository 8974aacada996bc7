// The save pages through the loop over the fixture cartridge of both revisions, with the dialogs
// answered by the test.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "formats/header.hpp"
#include "front_fakes.hpp"
#include "launcher/front/front_draw.hpp"
#include "launcher/front/front_loop.hpp"
#include "romkit/fixture.hpp"
#include "romkit/saves.hpp"

namespace {

namespace fs = std::filesystem;
namespace keys = launcher_test::keys;
using Bytes = std::vector<std::uint8_t>;
using launcher::FrontPage;
using launcher_test::FrontTurn;
using K = FrontPage::Kind;

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes read_bytes(const fs::path& p) {
  const std::string s = launcher_test::read_file(p);
  return Bytes(s.begin(), s.end());
}

// Both copies' states spoiled: a save of this game without a good copy.
Bytes without_a_good_copy() {
  Bytes save = romkit::fixture_save();
  const romkit::SaveDescriptorSpec layout = romkit::party_fixture().save;
  std::size_t copy = 0;
  for (const std::uint32_t block : layout.blocks) copy += block + 4;
  copy = layout.copy_size.value_or(copy);
  save[layout.header.size()] ^= 0x5A;
  save[layout.header.size() + copy] ^= 0x5A;
  return save;
}

// Every name in the folder with what it holds: a file's digest, a link's target.
std::map<std::string, std::string> folder_contents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      contents[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      // A digest: the cartridge image is megabytes.
      const auto bytes = base::read_whole_file(entry.path(), std::uint64_t{1} << 26);
      contents[name] = bytes ? formats::sha1_hex(*bytes) : "unreadable";
    } else {
      contents[name] = "something else";
    }
  }
  return contents;
}

// Files may grow to `bytes` while it lives; a write past that fails (EFBIG) instead of ending the
// process, as a full disk stops a write part of the way.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lowered = old_;
    lowered.rlim_cur = bytes;
    set_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool set() const { return set_; }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
  bool set_ = false;
};

// The last line of a text that ends with a line feed.
std::string last_line(const std::string& text) {
  if (text.empty()) return {};
  const std::size_t start = text.rfind('\n', text.size() - 2);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     text.size() - 1 - (start == std::string::npos ? 0 : start + 1));
}

struct Saves : ::testing::TestWithParam<romkit::Revision>, launcher_test::FrontHarness {
  fs::path rom = dir / "game.gba";
  Bytes rom_bytes = romkit::make_fixture_rom(GetParam());

  Saves() {
    launcher_test::write_file(rom, text_of(rom_bytes));
    env.read_picked_file = [](const fs::path& path) -> base::Expected<Bytes, std::string> {
      if (!fs::exists(path)) return base::Unexpected(path.string());
      return read_bytes(path);
    };
    start();
  }
  void with_rom() { state().set_rom(rom); }
  void at_slot(std::uint64_t slot, std::uint64_t row) {
    state().page = FrontPage{.kind = K::Slot, .slot = slot, .row = row};
  }
  // A confirm, then the dialog's answer in the next frame.
  void choose(std::optional<fs::path> answer) {
    press(keys::kX);
    if (port.dialogs.empty()) return;
    turn(FrontTurn{{}, {}, {}, [this, answer] { port.dialogs.back().answer.send(answer); }});
  }
  std::string status() const { return screen->state().status_key.value_or(""); }
};

TEST_P(Saves, WithoutARomOrASlotFile) {
  state().page = FrontPage::at(K::Saves, 1);
  press(keys::kX);
  EXPECT_EQ(status(), "port/launcher/rom-first");
  EXPECT_EQ(state().page, FrontPage::at(K::Saves, 1));
  with_rom();
  press(keys::kX);
  EXPECT_EQ(state().page, (FrontPage{.kind = K::Slot, .slot = 1}));
  EXPECT_EQ(status(), "");
  press(keys::kX);  // export of a missing file
  EXPECT_EQ(status(), "port/launcher/slot-empty");
  EXPECT_TRUE(port.dialogs.empty());
  // The autosave has no import row: Down stops on Back.
  at_slot(4, 2);
  press(keys::kDown);
  press(keys::kDown);
  EXPECT_EQ(state().page, (FrontPage{.kind = K::Slot, .slot = 4, .row = 3}));
  press(keys::kX);
  EXPECT_EQ(state().page, FrontPage::at(K::Saves, 4));
}

TEST_P(Saves, EachExportKindWritesWhatPrepareGives) {
  with_rom();
  const Bytes slot = romkit::fixture_save();
  launcher_test::write_file(launcher::slot_path_for_rom(rom, 0), text_of(slot));
  const char* names[] = {"out.sav", "out.srm", "strict.sav"};
  for (std::uint8_t kind = 0; kind < 3; ++kind) {
    at_slot(0, kind);
    choose(dir / names[kind]);
    EXPECT_EQ(status(), "port/launcher/exported") << int{kind};
    const auto format = static_cast<launcher::ExportFormat>(kind);
    EXPECT_EQ(read_bytes(dir / names[kind]), launcher::prepare_save_export(format, rom_bytes, slot));
    ASSERT_EQ(port.dialogs.back().filters.size(), 1u);
    EXPECT_EQ(port.dialogs.back().filters[0].pattern, kind == 1 ? "srm" : "sav");
    EXPECT_EQ(port.dialogs.back().location, fs::path(launcher::default_export_name(rom, format)));
  }
  EXPECT_NE(read_bytes(dir / "strict.sav"), slot);

  // Onto the ROM: nothing written.
  at_slot(0, 0);
  choose(rom);
  EXPECT_EQ(status(), "port/launcher/game-file");
  EXPECT_EQ(read_bytes(rom), rom_bytes);

  // A cancel changes nothing.
  at_slot(0, 1);
  state().status_key.reset();
  choose(std::nullopt);
  EXPECT_EQ(status(), "");
  EXPECT_EQ(state().page, (FrontPage{.kind = K::Slot, .slot = 0, .row = 1}));

  // Without a readable ROM the port's records cannot be taken out: the strict export fails and
  // writes nothing, while the other two need no ROM and still copy the slot.
  fs::remove(rom);
  fs::create_directory(rom);
  at_slot(0, 2);
  choose(dir / "unstripped.sav");
  EXPECT_EQ(status(), "port/launcher/copy-failed");
  EXPECT_FALSE(fs::exists(dir / "unstripped.sav"));
  for (std::uint8_t kind = 0; kind < 2; ++kind) {
    const fs::path out = dir / fmt::format("no-rom.{}", kind);
    at_slot(0, kind);
    choose(out);
    EXPECT_EQ(status(), "port/launcher/exported") << int{kind};
    EXPECT_EQ(read_bytes(out), slot) << int{kind};
  }
  // A ROM without a save descriptor cannot have them taken out either.
  fs::remove(rom);
  launcher_test::write_file(rom, std::string(4096, 'x'));
  at_slot(0, 2);
  choose(dir / "undescribed.sav");
  EXPECT_EQ(status(), "port/launcher/copy-failed");
  EXPECT_FALSE(fs::exists(dir / "undescribed.sav"));
}

TEST_P(Saves, ImportShowsBothSavesAndReplaces) {
  with_rom();
  const fs::path slot_file = launcher::slot_path_for_rom(rom, 2);
  const Bytes old = romkit::fixture_save_with_damaged_first_copy();
  launcher_test::write_file(slot_file, text_of(old));
  launcher_test::write_file(dir / "outside.srm", text_of(romkit::fixture_save()));
  at_slot(2, 3);
  choose(dir / "outside.srm");
  ASSERT_EQ(state().page, (FrontPage{.kind = K::ImportConfirm, .slot = 2}));
  ASSERT_TRUE(state().pending_import);
  const auto* file = state().pending_import->file.summary.saved();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->level, 5);
  EXPECT_EQ(file->area, 3);
  EXPECT_EQ(file->money, 1234u);
  EXPECT_EQ(state().pending_import->file.play_time, (launcher::PlayTime{1, 0}));
  ASSERT_TRUE(state().pending_import->slot);
  EXPECT_EQ(port.dialogs.back().filters[0].pattern, "sav;srm");

  press(keys::kX);  // Replace
  EXPECT_EQ(status(), "port/launcher/imported");
  EXPECT_EQ(state().page, (FrontPage{.kind = K::Slot, .slot = 2, .row = 3}));
  EXPECT_FALSE(state().pending_import);
  EXPECT_EQ(read_bytes(slot_file), romkit::fixture_save());
  EXPECT_EQ(read_bytes(fs::path(slot_file).replace_extension("bak")), old);
}

TEST_P(Saves, ImportIntoAnEmptySlotAndRefusals) {
  with_rom();
  const fs::path slot_file = launcher::slot_path_for_rom(rom, 1);
  launcher_test::write_file(dir / "good.sav", text_of(romkit::fixture_save()));
  launcher_test::write_file(dir / "junk.sav", "not a save at all");
  launcher_test::write_file(dir / "broken.sav", text_of(without_a_good_copy()));
  for (const char* bad : {"junk.sav", "broken.sav"}) {
    at_slot(1, 3);
    choose(dir / bad);
    EXPECT_EQ(status(), "port/launcher/not-a-save") << bad;
    EXPECT_EQ(state().page, (FrontPage{.kind = K::Slot, .slot = 1, .row = 3})) << bad;
  }
  at_slot(1, 3);
  choose(dir / "missing.sav");
  EXPECT_EQ(status(), "port/launcher/copy-failed");

  // B on the confirmation drops the file.
  at_slot(1, 3);
  choose(dir / "good.sav");
  EXPECT_FALSE(state().pending_import->slot);
  press(keys::kZ);
  EXPECT_EQ(state().page, (FrontPage{.kind = K::Slot, .slot = 1, .row = 3}));
  EXPECT_FALSE(state().pending_import);
  EXPECT_FALSE(fs::exists(slot_file));

  choose(dir / "good.sav");
  press(keys::kX);
  EXPECT_EQ(status(), "port/launcher/imported");
  EXPECT_EQ(read_bytes(slot_file), romkit::fixture_save());
  EXPECT_FALSE(fs::exists(fs::path(slot_file).replace_extension("bak")));

  // A slot without a good copy is shown as empty.
  launcher_test::write_file(slot_file, text_of(without_a_good_copy()));
  at_slot(1, 3);
  choose(dir / "good.sav");
  ASSERT_TRUE(state().pending_import);
  ASSERT_TRUE(state().pending_import->slot);
  EXPECT_EQ(state().pending_import->slot->summary.saved(), nullptr);
}

TEST_P(Saves, AnExportWritesOverNeitherTheRomNorTheSlotNorAPipeOrDevice) {
  with_rom();
  const fs::path slot_file = launcher::slot_path_for_rom(rom, 0);
  const Bytes slot = romkit::fixture_save();
  launcher_test::write_file(slot_file, text_of(slot));
  fs::create_symlink(rom, dir / "rom-link.sav");
  fs::create_symlink(slot_file, dir / "slot-link.sav");
  const fs::path pipe = dir / "pipe.sav";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // With a reader on the pipe, a write into it would go through instead of waiting.
  const base::UniqueFd reader(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK));
  ASSERT_TRUE(reader.valid());
  // The run's own files are refused by name; what is no file cannot be written.
  constexpr std::string_view kGameFile = "port/launcher/game-file";
  constexpr std::string_view kFailed = "port/launcher/copy-failed";
  std::vector<std::tuple<fs::path, std::uint64_t, std::string_view>> refused = {{rom, 0, kGameFile},
                                                                                {dir / "rom-link.sav", 2, kGameFile},
                                                                                {slot_file, 2, kGameFile},
                                                                                {dir / "slot-link.sav", 0, kGameFile},
                                                                                {pipe, 0, kFailed}};
  // A device node of its own, only as root: a test never names the system's devices as a target.
  const fs::path device = dir / "null.sav";
  if (::geteuid() == 0 && ::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
    refused.emplace_back(device, 1, kFailed);
  }
  for (const auto& [target, kind, key] : refused) {
    at_slot(0, kind);
    state().status_key.reset();
    choose(target);
    EXPECT_EQ(status(), key) << target;
  }
  EXPECT_EQ(read_bytes(rom), rom_bytes);
  EXPECT_EQ(read_bytes(slot_file), slot);
  std::array<std::uint8_t, 16> drained{};
  EXPECT_LE(::read(reader.get(), drained.data(), drained.size()), 0);
  // An ordinary file beside them is written.
  at_slot(0, 0);
  choose(dir / "copy.sav");
  EXPECT_EQ(status(), "port/launcher/exported");
  EXPECT_EQ(read_bytes(dir / "copy.sav"), slot);
}

TEST_P(Saves, AnExportNeverTakesThePlaceOfAFileOfTheRun) {
  with_rom();
  const fs::path translation = dir / "tr.po";
  launcher_test::write_file(translation, "msgctxt \"dialogue/1/0x0\"\nmsgid \"x\"\nmsgstr \"y\"\n");
  state().load_translation(translation);
  const fs::path slot_file = launcher::slot_path_for_rom(rom, 0);
  launcher_test::write_file(slot_file, text_of(romkit::fixture_save()));
  const fs::path other_slot = launcher::slot_path_for_rom(rom, 1);
  const fs::path last_slot = launcher::slot_path_for_rom(rom, 8);  // a game may be given nine
  const fs::path autosave = launcher::autosave_path_for_rom(rom);
  const fs::path achievements = dir / "game.achievements";
  for (const fs::path& file : {other_slot, last_slot, autosave, achievements}) {
    launcher_test::write_file(file, "the bytes of " + file.filename().string());
  }
  fs::create_symlink(achievements, dir / "to-achievements.sav");
  fs::create_hard_link(translation, dir / "translation-too.sav");
  fs::create_symlink("launcher.cfg", dir / "to-settings.srm");
  launcher_test::write_file(dir / "launcher.cfg.bak", "an unreadable settings file kept");
  fs::create_symlink("launcher.cfg.bak", dir / "to-settings-backup.sav");
  std::vector<fs::path> streamed;
  env.write_picked_file = [&streamed](const fs::path& path,
                                      std::span<const std::uint8_t>) -> base::Expected<void, std::string> {
    streamed.push_back(path);
    return {};
  };
  turn({});  // the settings name the ROM and the translation
  ASSERT_TRUE(fs::exists(cfg));

  struct Case {
    const char* what;
    fs::path target;
    std::uint64_t kind;
  };
  const Case cases[] = {
      {"another slot's save", other_slot, 0},
      {"the save of a slot the page does not show", last_slot, 1},
      {"the exported save itself", slot_file, 2},
      {"the autosave", autosave, 0},
      {"the achievements", achievements, 1},
      {"the achievements through a link", dir / "to-achievements.sav", 2},
      {"the translation", translation, 0},
      {"the translation by another name (a hard link)", dir / "translation-too.sav", 1},
      {"the settings file", cfg, 0},
      {"the settings file through a link", dir / "to-settings.srm", 1},
      {"the ROM", rom, 0},
      {"the kept settings file", dir / "launcher.cfg.bak", 0},
      {"the kept settings file through a link", dir / "to-settings-backup.sav", 1},
      // A name in other letter case in the same folder is the same file on FAT.
      {"the ROM in capitals", dir / "GAME.GBA", 2},
      {"another slot in capitals", dir / "." / "GAME.2.SAV", 0},
      {"a slot's backup in capitals", dir / "GAME.BAK", 1},
  };
  for (const Case& c : cases) {
    at_slot(0, c.kind);
    state().status_key.reset();
    const auto before = folder_contents(dir.path());
    choose(c.target);
    EXPECT_EQ(status(), "port/launcher/game-file") << c.what;
    EXPECT_EQ(folder_contents(dir.path()), before) << c.what;
  }
  EXPECT_TRUE(streamed.empty());

  // A content address names no file of the run: only the platform's stream can write it.
  at_slot(0, 0);
  choose(fs::path("content://documents/slot.sav"));
  EXPECT_EQ(status(), "port/launcher/exported");
  EXPECT_EQ(streamed, std::vector<fs::path>{fs::path("content://documents/slot.sav")});
}

// A failed copy says on the status line what became of the user's file, and the system's reason on
// the line under it and on standard error.
TEST_P(Saves, AFailedCopySaysWhatBecameOfTheFileAndWhy) {
  with_rom();
  const Bytes slot = romkit::fixture_save();
  ASSERT_GT(slot.size(), 8192u);
  const fs::path slot_file = launcher::slot_path_for_rom(rom, 0);
  launcher_test::write_file(slot_file, text_of(slot));
  const fs::path old = dir / "old.sav";
  launcher_test::write_file(old, std::string(8192, 'o'));
  const fs::path read_only = dir / "kept.sav";
  launcher_test::write_file(read_only, "mine");
  fs::permissions(read_only, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  launcher_test::write_file(dir / "good.sav", text_of(romkit::fixture_save_with_damaged_first_copy()));
  turn({});  // the settings name the ROM
  const auto before = folder_contents(dir.path());

  const struct {
    const char* what;
    fs::path target;
    rlim_t limit;  // 0: none
    std::string_view key;
    std::string reason;  // on the page
    std::string told;    // on standard error
  } exports[] = {
      {"a file its owner made read-only", read_only, 0, "port/launcher/export-kept", "the file is read-only",
       "cannot write " + read_only.string() + ": the file is read-only"},
      {"a write stopped half-way", old, slot.size() / 2, "port/launcher/export-kept", "File too large",
       "cannot write " + old.string() + ": File too large; the old file was kept"},
      {"a new file stopped half-way", dir / "new.sav", slot.size() / 2, "port/launcher/copy-failed", "File too large",
       "cannot write " + (dir / "new.sav").string() + ": File too large"},
  };
  for (const auto& c : exports) {
    at_slot(0, 0);
    {
      std::optional<FileSizeLimit> limit;
      if (c.limit != 0) ASSERT_TRUE(limit.emplace(c.limit).set());
      choose(c.target);
    }
    EXPECT_EQ(status(), c.key) << c.what;
    EXPECT_EQ(state().status_reason, c.reason) << c.what;
    EXPECT_EQ(last_line(err.str()), "Export:     " + c.told) << c.what;
    EXPECT_EQ(folder_contents(dir.path()), before) << c.what;
  }
  // The English status lines fit the page's line uncut.
  for (const std::string_view key : {"port/launcher/export-kept", "port/launcher/import-failed",
                                     "port/launcher/copy-failed", "port/launcher/no-dialog"}) {
    EXPECT_EQ(launcher::fit_text(state(), state().text(key), 224), state().text(key)) << key;
  }

  // An import stopped while it keeps the old slot as the backup leaves the slot as it was.
  at_slot(0, 3);
  choose(dir / "good.sav");
  ASSERT_TRUE(state().pending_import);
  {
    const FileSizeLimit limit(slot.size() / 2);
    ASSERT_TRUE(limit.set());
    press(keys::kX);  // Replace
  }
  EXPECT_EQ(status(), "port/launcher/import-failed");
  const std::string backup_failed =
      "cannot write " + fs::path(slot_file).replace_extension("bak").string() + ": File too large";
  EXPECT_EQ(state().status_reason, "File too large");
  EXPECT_EQ(last_line(err.str()), "Import:     " + backup_failed);
  EXPECT_EQ(folder_contents(dir.path()), before);
  // A slot its owner made read-only is left as it was too.
  fs::permissions(slot_file, fs::perms::owner_read);
  at_slot(0, 3);
  choose(dir / "good.sav");
  press(keys::kX);
  EXPECT_EQ(status(), "port/launcher/import-failed");
  EXPECT_EQ(state().status_reason, "the file is read-only");
  fs::permissions(slot_file, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(folder_contents(dir.path()), before);

  // With room again the same export replaces the old file, and the reason goes with the failure.
  at_slot(0, 0);
  choose(old);
  EXPECT_EQ(status(), "port/launcher/exported");
  EXPECT_FALSE(state().status_reason);
  EXPECT_EQ(read_bytes(old), slot);
}

// The command line's translation and the files named from its --save are the game's files: the save
// pages show, export and import the --save slots, and nothing is copied over any of them or over a
// backup.
TEST_P(Saves, TheCommandLinesFilesAreTheGamesFiles) {
  with_rom();
  const fs::path translation = dir / "my.po";
  launcher_test::write_file(translation, "msgid \"\"\nmsgstr \"\"\n");
  const fs::path custom = dir / "custom.sav";
  state().command = launcher::CommandFiles{.save = custom, .translation = translation};
  const Bytes own = romkit::fixture_save_with_damaged_first_copy();
  const Bytes theirs = romkit::fixture_save();
  launcher_test::write_file(launcher::slot_path_for_rom(rom, 0), text_of(own));
  launcher_test::write_file(custom, text_of(theirs));
  for (const char* name : {"custom.auto.sav", "custom.achievements", "custom.bak", "game.bak", "custom.9.sav"}) {
    launcher_test::write_file(dir / name, std::string("the bytes of ") + name);
  }
  fs::create_symlink("custom.bak", dir / "to-backup.sav");
  turn({});

  // Exported: the --save slot, not the ROM's.
  at_slot(0, 0);
  choose(dir / "out.sav");
  EXPECT_EQ(status(), "port/launcher/exported");
  EXPECT_EQ(read_bytes(dir / "out.sav"), theirs);

  const struct {
    const char* what;
    fs::path target;
  } refused[] = {
      {"the command line's translation", translation},
      {"the --save slot itself", custom},
      {"a --save slot not made yet", dir / "custom.2.sav"},
      {"the last --save slot a game may have", dir / "custom.9.sav"},
      {"the --save autosave", dir / "custom.auto.sav"},
      {"the --save achievements", dir / "custom.achievements"},
      {"a --save slot's backup", dir / "custom.bak"},
      {"a backup through a link", dir / "to-backup.sav"},
      {"the ROM's own slot's backup", dir / "game.bak"},
      {"the ROM's own slot", launcher::slot_path_for_rom(rom, 0)},
  };
  for (const auto& c : refused) {
    at_slot(0, 1);
    const auto before = folder_contents(dir.path());
    choose(c.target);
    EXPECT_EQ(status(), "port/launcher/game-file") << c.what;
    EXPECT_TRUE(last_line(err.str()).starts_with("Export:     will not write the export " + c.target.string()))
        << c.what << ": " << err.str();
    EXPECT_EQ(folder_contents(dir.path()), before) << c.what;
  }

  // Imported into the --save slot the game will load, its old save kept as that slot's backup.
  launcher_test::write_file(dir / "custom.2.sav", text_of(own));
  launcher_test::write_file(dir / "outside.sav", text_of(theirs));
  at_slot(1, 3);
  choose(dir / "outside.sav");
  ASSERT_TRUE(state().pending_import);
  ASSERT_TRUE(state().pending_import->slot);  // the --save slot's summary
  press(keys::kX);
  EXPECT_EQ(status(), "port/launcher/imported");
  EXPECT_EQ(read_bytes(dir / "custom.2.sav"), theirs);
  EXPECT_EQ(read_bytes(dir / "custom.2.bak"), own);
  EXPECT_FALSE(fs::exists(launcher::slot_path_for_rom(rom, 1)));

  // Again, over the backup the first import kept.
  launcher_test::write_file(dir / "outside.sav", text_of(own));
  at_slot(1, 3);
  choose(dir / "outside.sav");
  press(keys::kX);
  EXPECT_EQ(status(), "port/launcher/imported") << last_line(err.str());
  EXPECT_EQ(read_bytes(dir / "custom.2.sav"), own);
  EXPECT_EQ(read_bytes(dir / "custom.2.bak"), theirs);
}

// Neither the slot an import replaces nor its backup may lead to another file of the run: the import
// is refused and nothing changes.
TEST_P(Saves, AnImportNeverWritesThroughALinkToAFileOfTheRun) {
  with_rom();
  const fs::path translation = dir / "tr.po";
  launcher_test::write_file(translation, "msgid \"\"\nmsgstr \"\"\n");
  state().load_translation(translation);
  const fs::path other_slot = launcher::slot_path_for_rom(rom, 1);
  launcher_test::write_file(other_slot, text_of(romkit::fixture_save_with_damaged_first_copy()));
  launcher_test::write_file(dir / "good.sav", text_of(romkit::fixture_save()));
  turn({});  // writes the settings file
  ASSERT_TRUE(fs::exists(cfg));
  launcher_test::write_file(dir / "launcher.cfg.bak", "an unreadable settings file kept");
  const fs::path slot_file = launcher::slot_path_for_rom(rom, 0);
  const fs::path backup = fs::path(slot_file).replace_extension("bak");
  const struct {
    const char* what;
    fs::path link;
    fs::path to;
  } cases[] = {
      {"the slot, a link to the translation", slot_file, translation},
      {"the slot, a link to another slot", slot_file, other_slot},
      {"the slot, a link to the settings", slot_file, cfg},
      {"the backup, a link to the translation", backup, translation},
      {"the backup, a link to another slot", backup, other_slot},
      {"the backup, a link to the settings", backup, cfg},
      {"the backup, a link to the slot itself", backup, slot_file},
      {"the backup, a link to the kept settings file", backup, dir / "launcher.cfg.bak"},
  };
  for (const auto& c : cases) {
    fs::remove(slot_file);
    fs::remove(backup);
    if (c.link != slot_file)
      launcher_test::write_file(slot_file, text_of(romkit::fixture_save_with_damaged_first_copy()));
    fs::create_symlink(c.to.filename(), c.link);
    at_slot(0, 3);
    choose(dir / "good.sav");
    ASSERT_TRUE(state().pending_import) << c.what;
    const auto before = folder_contents(dir.path());
    press(keys::kX);  // Replace
    EXPECT_EQ(status(), "port/launcher/game-file") << c.what;
    const std::string told = last_line(err.str());
    EXPECT_TRUE(told.starts_with("Import:     will not write the ")) << c.what << ": " << told;
    EXPECT_NE(told.find("it is the same file as"), std::string::npos) << c.what << ": " << told;
    EXPECT_EQ(folder_contents(dir.path()), before) << c.what;
  }
}

TEST_P(Saves, APickedFileFarBiggerThanASaveIsNotReadWhole) {
  with_rom();
  std::size_t reads = 0;
  env.read_picked_file = [&reads](const fs::path& path) -> base::Expected<Bytes, std::string> {
    ++reads;
    return read_bytes(path);
  };
  // A good save padded with spare bytes is still a save, up to one MiB.
  Bytes padded = romkit::fixture_save();
  padded.resize(std::size_t{1} << 20, 0xFF);
  launcher_test::write_file(dir / "padded.sav", text_of(padded));
  padded.push_back(0xFF);
  launcher_test::write_file(dir / "bigger.sav", text_of(padded));

  at_slot(0, 3);
  choose(dir / "bigger.sav");
  EXPECT_EQ(status(), "port/launcher/not-a-save");
  EXPECT_EQ(state().page, (FrontPage{.kind = K::Slot, .slot = 0, .row = 3}));
  EXPECT_EQ(reads, 0u);

  choose(dir / "padded.sav");
  EXPECT_EQ(reads, 1u);
  ASSERT_TRUE(state().pending_import);
  EXPECT_NE(state().pending_import->file.summary.saved(), nullptr);
  EXPECT_EQ(state().page, (FrontPage{.kind = K::ImportConfirm, .slot = 0}));
}

// The --save slot may be the ROM's own slot under another spelling of its path: an import writes that
// one file and its backup. A slot that only leads to another slot through a link is still refused.
TEST_P(Saves, AnImportIntoTheRomsOwnSlotNamedAnotherWayFromSave) {
  with_rom();
  fs::create_directory_symlink(".", dir / "here");
  const Bytes own = romkit::fixture_save_with_damaged_first_copy();
  const Bytes theirs = romkit::fixture_save();
  launcher_test::write_file(dir / "outside.sav", text_of(theirs));
  const struct {
    const char* what;
    fs::path save;
    std::uint64_t slot;
    fs::path written;  // none: refused
  } cases[] = {
      {"with a \".\" in the path", dir / "." / "game.sav", 0, dir / "game.sav"},
      {"through a linked folder", dir / "here" / "game.sav", 1, dir / "game.2.sav"},
      {"in other letter case", dir / "GAME.SAV", 0, dir / "GAME.SAV"},
      {"a slot linked to another slot", dir / "custom.sav", 1, {}},
  };
  for (const auto& c : cases) {
    for (const char* name : {"game.sav", "game.2.sav", "custom.sav"})
      launcher_test::write_file(dir / name, text_of(own));
    // Where letter case counts, the --save slot in capitals is a file of its own.
    if (!fs::exists(dir / "GAME.SAV")) launcher_test::write_file(dir / "GAME.SAV", text_of(own));
    for (const char* name : {"game.bak", "game.2.bak", "GAME.bak", "custom.2.sav"}) fs::remove(dir / name);
    fs::create_symlink("custom.sav", dir / "custom.2.sav");
    state().command = launcher::CommandFiles{.save = c.save, .translation = std::nullopt};
    at_slot(c.slot, 3);
    choose(dir / "outside.sav");
    ASSERT_TRUE(state().pending_import) << c.what;
    const auto before = folder_contents(dir.path());
    press(keys::kX);  // Replace
    if (c.written.empty()) {
      EXPECT_EQ(status(), "port/launcher/game-file") << c.what;
      EXPECT_EQ(folder_contents(dir.path()), before) << c.what;
      continue;
    }
    EXPECT_EQ(status(), "port/launcher/imported") << c.what << ": " << last_line(err.str());
    EXPECT_EQ(read_bytes(c.written), theirs) << c.what;
    EXPECT_EQ(read_bytes(fs::path(c.written).replace_extension("bak")), own) << c.what;
  }
}

// A --save name without an extension: each slot keeps its own backup, so an import into slot 2 does
// not take slot 1's.
TEST_P(Saves, ImportsIntoTwoSlotsOfASaveWithoutAnExtensionKeepTwoBackups) {
  with_rom();
  const Bytes theirs = romkit::fixture_save();
  const Bytes first = romkit::fixture_save_with_damaged_first_copy();
  Bytes second = first;
  second.back() ^= 0x01;
  launcher_test::write_file(dir / "outside.sav", text_of(theirs));
  launcher_test::write_file(dir / "custom", text_of(first));
  launcher_test::write_file(dir / "custom.2", text_of(second));
  state().command = launcher::CommandFiles{.save = dir / "custom", .translation = std::nullopt};
  for (const std::uint64_t slot : {std::uint64_t{0}, std::uint64_t{1}}) {
    at_slot(slot, 3);
    choose(dir / "outside.sav");
    press(keys::kX);  // Replace
    EXPECT_EQ(status(), "port/launcher/imported") << slot << ": " << last_line(err.str());
  }
  EXPECT_EQ(read_bytes(dir / "custom.bak"), first);
  EXPECT_EQ(read_bytes(dir / "custom.2.bak"), second);
  EXPECT_EQ(read_bytes(dir / "custom.2"), theirs);
  // An export over either backup is refused.
  for (const char* backup : {"custom.bak", "custom.2.bak"}) {
    at_slot(0, 0);
    choose(dir / backup);
    EXPECT_EQ(status(), "port/launcher/game-file") << backup;
  }
  EXPECT_EQ(read_bytes(dir / "custom.bak"), first);
}

INSTANTIATE_TEST_SUITE_P(BothRevisions, Saves, ::testing::Values(romkit::Revision::R1, romkit::Revision::R0),
                         [](const auto& p) { return p.param == romkit::Revision::R1 ? "R1" : "R0"; });

TEST(FrontSaves, HelpOrStatus) {
  launcher::FrontState state(launcher::Settings{}, {});
  EXPECT_EQ(launcher::help_or_status(state, "port/launcher/saves-help"),
            std::pair(state.text("port/launcher/saves-help"), launcher::front_colours::kText));
  state.status_key = "port/launcher/imported";
  EXPECT_EQ(launcher::help_or_status(state, "port/launcher/saves-help").second, launcher::front_colours::kGood);
  state.status_key = "port/launcher/not-a-save";
  EXPECT_EQ(launcher::help_or_status(state, "port/launcher/saves-help"),
            std::pair(state.text("port/launcher/not-a-save"), launcher::front_colours::kBad));
}

}  // namespace
