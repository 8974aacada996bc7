#include "launcher/slot_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "temp_dir.hpp"

namespace {

using launcher::ExportFormat;
using launcher::PlayTime;
using launcher_test::names_in;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// A ROM and its saves built byte by byte from the save memory's description: the descriptor at
// 0x666E54 names an 8-byte header and one block of 16,144 bytes, so a copy is 16,148 bytes and the
// spare area starts at 8 + 2 x 16,148 = 32,304 of the 32,768.
constexpr std::size_t kDescriptor = 0x666E54;
constexpr std::size_t kHeaderAt = 0x200;
constexpr std::string_view kHeader = "SLOTTEST";
constexpr std::size_t kState = 16144;
constexpr std::size_t kCopy = kState + 4;
constexpr std::size_t kSpare = 8 + 2 * kCopy;

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

Bytes hand_rom(bool with_descriptor = true) {
  Bytes rom(kDescriptor + 64, 0);
  if (!with_descriptor) return rom;
  std::copy(kHeader.begin(), kHeader.end(), rom.begin() + kHeaderAt);
  put32(rom, kDescriptor, kCopy);
  put32(rom, kDescriptor + 4, 0x08000000 + kHeaderAt);
  put32(rom, kDescriptor + 8, static_cast<std::uint32_t>(kHeader.size()));
  put32(rom, kDescriptor + 12, 0x02000000);
  put32(rom, kDescriptor + 16, kState);
  return rom;
}

// A state of zeros but the area 3 at byte 2, the party level 5 at 3282 and the money 500 at 3368:
// its sum is 3 + 5 + 500 mod 256 + 500 / 256 = 3 + 5 + 244 + 1 = 253.
constexpr std::uint32_t kStateSum = 253;

struct SaveSpec {
  bool first_good = true;
  bool second_good = true;
  std::optional<std::uint32_t> play_frames;
  std::string_view header = kHeader;
};

Bytes hand_save(const SaveSpec& spec) {
  Bytes save(0x8000, 0xFF);
  std::copy(spec.header.begin(), spec.header.end(), save.begin());
  for (std::size_t copy = 0; copy < 2; ++copy) {
    const std::size_t at = 8 + copy * kCopy;
    std::fill_n(save.begin() + static_cast<std::ptrdiff_t>(at), kState, std::uint8_t{0});
    save[at + 2] = 3;
    save[at + 3282] = 5;
    put32(save, at + 3368, 500);
    const bool good = copy == 0 ? spec.first_good : spec.second_good;
    put32(save, at + kState, good ? kStateSum : kStateSum + 1);
  }
  if (spec.play_frames) {
    // The statistics record at 64 of the spare area: "VTLT", the state's sum, length 44, then the
    // frames played as the body's sixth word.
    const std::size_t at = kSpare + 64;
    std::copy_n("VTLT", 4, save.begin() + static_cast<std::ptrdiff_t>(at));
    put32(save, at + 4, kStateSum);
    save[at + 8] = 44;
    std::fill_n(save.begin() + static_cast<std::ptrdiff_t>(at + 9), 44, std::uint8_t{0});
    put32(save, at + 9 + 20, *spec.play_frames);
  }
  return save;
}

TEST(SlotFiles, PathsBesideTheRom) {
  const struct {
    fs::path rom;
    std::size_t index;
    fs::path slot;
    fs::path autosave;
  } cases[] = {
      {"dir/game.gba", 0, "dir/game.sav", "dir/game.auto.sav"},
      {"dir/game.gba", 1, "dir/game.2.sav", "dir/game.auto.sav"},
      {"dir/game.gba", 2, "dir/game.3.sav", "dir/game.auto.sav"},
      {"dir/game", 1, "dir/game.2.sav", "dir/game.auto.sav"},
      {"a.b.gba", 0, "a.b.sav", "a.b.auto.sav"},
      {"a.b.gba", 1, "a.b.2.sav", "a.b.auto.sav"},
      // A folder's dots are not the file's.
      {"my.dir/game", 0, "my.dir/game.sav", "my.dir/game.auto.sav"},
      {"my.dir/game", 3, "my.dir/game.4.sav", "my.dir/game.auto.sav"},
      {"my.dir/.gba", 1, "my.dir/.gba.2.sav", "my.dir/.gba.auto.sav"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(launcher::slot_path_for_rom(c.rom, c.index), c.slot) << c.rom << " " << c.index;
    EXPECT_EQ(launcher::autosave_path_for_rom(c.rom), c.autosave) << c.rom;
  }
}

// Every slot of a save path keeps its own backup, also where the save path has no extension and a
// slot's number would otherwise be the part replaced.
TEST(SlotFiles, EachSlotHasABackupOfItsOwn) {
  const struct {
    fs::path save;
    fs::path slot;
    fs::path backup;
  } cases[] = {
      {"dir/game.sav", "dir/game.sav", "dir/game.bak"},
      {"dir/game.sav", "dir/game.2.sav", "dir/game.2.bak"},
      {"dir/game.sav", "dir/game.auto.sav", "dir/game.auto.bak"},
      {"a.b.sav", "a.b.9.sav", "a.b.9.bak"},
      {"dir/custom", "dir/custom", "dir/custom.bak"},
      {"dir/custom", "dir/custom.2", "dir/custom.2.bak"},
      {"dir/custom", "dir/custom.auto", "dir/custom.auto.bak"},
      {"my.dir/.sav", "my.dir/.sav", "my.dir/.sav.bak"},
      {"my.dir/.sav", "my.dir/.sav.3", "my.dir/.sav.3.bak"},
  };
  for (const auto& c : cases) EXPECT_EQ(launcher::backup_path(c.save, c.slot), c.backup) << c.save << " " << c.slot;
}

TEST(SlotFiles, DefaultExportNames) {
  const struct {
    fs::path rom;
    ExportFormat format;
    std::string name;
  } cases[] = {
      {"dir/game.gba", ExportFormat::EmulatorSrm, "game.srm"},  {"dir/game.gba", ExportFormat::Plain, "game.sav"},
      {"dir/game.gba", ExportFormat::Strict, "game.sav"},       {"", ExportFormat::Plain, "Voraks Tellan.sav"},
      {"dir/", ExportFormat::EmulatorSrm, "Voraks Tellan.srm"}, {"g\xFF.gba", ExportFormat::Plain, "g\uFFFD.sav"},
      {"my.dir/game", ExportFormat::EmulatorSrm, "game.srm"},   {"a.b.gba", ExportFormat::Strict, "a.b.sav"},
  };
  for (const auto& c : cases) EXPECT_EQ(launcher::default_export_name(c.rom, c.format), c.name) << c.rom;
}

TEST(SlotFiles, PlayTimeTruncatesToHoursAndMinutes) {
  const struct {
    std::uint32_t frames;
    PlayTime time;
  } cases[] = {{215'999, {0, 59}}, {216'000, {1, 0}}, {3'599, {0, 0}}, {3'600, {0, 1}}, {0xFFFFFFFF, {19'884, 6}}};
  for (const auto& c : cases) EXPECT_EQ(launcher::play_time_of(c.frames), c.time) << c.frames;
}

TEST(SlotFiles, SummaryOfEachKindOfSlot) {
  const Bytes rom = hand_rom();
  const game::SlotSummary saved = game::SlotSummary::Saved{.name = "", .money = 500, .level = 5, .area = 3};

  const auto timed = launcher::read_slot_summary(rom, hand_save({.play_frames = 215'999}));
  ASSERT_TRUE(timed);
  EXPECT_EQ(timed->summary, saved);
  EXPECT_EQ(timed->play_time, (PlayTime{0, 59}));

  // A good later copy still shows; no statistics record, or a zero count, shows no time.
  const auto later = launcher::read_slot_summary(rom, hand_save({.first_good = false}));
  ASSERT_TRUE(later);
  EXPECT_EQ(later->summary, saved);
  EXPECT_EQ(later->play_time, std::nullopt);
  EXPECT_EQ(launcher::read_slot_summary(rom, hand_save({.play_frames = 0}))->play_time, std::nullopt);

  const auto broken = launcher::read_slot_summary(rom, hand_save({.first_good = false, .second_good = false}));
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->summary, game::SlotSummary(game::SlotSummary::Broken{}));
  EXPECT_EQ(broken->play_time, std::nullopt);

  EXPECT_EQ(launcher::read_slot_summary(rom, hand_save({.header = "ELSEWHAT"})), std::nullopt);
  EXPECT_EQ(launcher::read_slot_summary(rom, Bytes{}), std::nullopt);
  EXPECT_EQ(launcher::read_slot_summary(hand_rom(false), hand_save({})), std::nullopt);
}

TEST(SlotFiles, OnlyTheStrictExportWithADescriptorChangesTheBytes) {
  const Bytes save = hand_save({.play_frames = 100});
  Bytes stripped = save;
  std::fill(stripped.begin() + kSpare, stripped.end(), std::uint8_t{0xFF});
  ASSERT_NE(stripped, save);

  EXPECT_EQ(launcher::prepare_save_export(ExportFormat::Strict, hand_rom(), save), stripped);
  EXPECT_EQ(launcher::prepare_save_export(ExportFormat::Plain, hand_rom(), save), save);
  EXPECT_EQ(launcher::prepare_save_export(ExportFormat::EmulatorSrm, hand_rom(), save), save);
  EXPECT_EQ(launcher::prepare_save_export(ExportFormat::Strict, hand_rom(false), save), save);
  // A file shorter than the save memory is no save memory to strip: it goes out as it is.
  const Bytes short_file(save.begin(), save.begin() + kSpare - 1);
  EXPECT_EQ(launcher::prepare_save_export(ExportFormat::Strict, hand_rom(), short_file), short_file);
}

class SlotImport : public ::testing::Test {
 protected:
  void SetUp() override {
    const Bytes rom = hand_rom();
    launcher_test::write_file(rom_path, std::string(rom.begin(), rom.end()));
  }
  Bytes slot_bytes(const fs::path& path) const {
    const std::string text = launcher_test::read_file(path);
    return Bytes(text.begin(), text.end());
  }
  std::vector<std::string> files() const { return names_in(dir.path()); }

  launcher_test::TempDir dir;
  fs::path rom_path = dir / "game.gba";
};

TEST_F(SlotImport, RefusedFilesCreateNothing) {
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"another game's save", hand_save({.header = "ELSEWHAT"})},
      {"no good copy", hand_save({.first_good = false, .second_good = false})},
      {"an empty file", Bytes{}},
  };
  for (const auto& c : cases) {
    const auto result = launcher::import_save(rom_path, 1, c.bytes);
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error(), "not a save of this game") << c.what;
    EXPECT_EQ(files(), std::vector<std::string>{"game.gba"}) << c.what;
  }
  // A save may hold bytes past its layout, up to 1 MiB in all.
  Bytes longest = hand_save({});
  longest.resize(1 << 20, 0xFF);
  ASSERT_TRUE(launcher::import_save(rom_path, 1, longest));
  fs::remove(dir / "game.2.sav");
  longest.push_back(0xFF);
  const auto longer = launcher::import_save(rom_path, 1, longest);
  ASSERT_FALSE(longer);
  EXPECT_EQ(longer.error(), "the file holds more than 1048576 bytes");
  EXPECT_EQ(files(), std::vector<std::string>{"game.gba"});
}

TEST_F(SlotImport, AnImportIntoAnEmptySlotWritesNoBackup) {
  const Bytes save = hand_save({.first_good = false});  // a good later copy is enough
  ASSERT_TRUE(launcher::import_save(rom_path, 1, save));
  EXPECT_EQ(files(), (std::vector<std::string>{"game.2.sav", "game.gba"}));
  EXPECT_EQ(slot_bytes(dir / "game.2.sav"), save);
}

TEST_F(SlotImport, ASecondImportKeepsTheFirstAsTheBackup) {
  const Bytes first = hand_save({.play_frames = 1});
  const Bytes second = hand_save({.play_frames = 2});
  ASSERT_TRUE(launcher::import_save(rom_path, 0, first));
  ASSERT_TRUE(launcher::import_save(rom_path, 0, second));
  EXPECT_EQ(files(), (std::vector<std::string>{"game.bak", "game.gba", "game.sav"}));
  EXPECT_EQ(slot_bytes(dir / "game.sav"), second);
  EXPECT_EQ(slot_bytes(dir / "game.bak"), first);
}

// A ROM whose own name is one the import writes (the slot or its backup) is never touched: the import
// is refused before any file changes. A name an import once wrote through ("game.import") is the
// ROM's own like any other.
TEST_F(SlotImport, NeverWritesOverTheRomItself) {
  const Bytes rom = hand_rom();
  const std::string rom_text(rom.begin(), rom.end());
  const Bytes old = hand_save({.play_frames = 9});
  const struct {
    const char* rom_name;
    std::size_t index;
    std::string_view what;  // empty: accepted
  } cases[] = {
      {"game.sav", 0, "save file of slot 1"},
      {"game.2.sav", 0, "save file of slot 1"},
      {"game.sav", 1, ""},  // slot 2 (game.2.sav, game.2.bak) is not the ROM
      {"game.import", 0, ""},
      {"game.3.bak", 0, "backup of the save file of slot 1"},  // slot 1 is game.3.sav
  };
  for (const auto& c : cases) {
    const launcher_test::TempDir own;
    const fs::path path = own / c.rom_name;
    launcher_test::write_file(path, rom_text);
    // The slot exists (when it is not the ROM), so a backup would be made.
    const fs::path slot = launcher::slot_path_for_rom(path, c.index);
    if (slot != path) launcher_test::write_file(slot, std::string(old.begin(), old.end()));
    const std::vector<std::string> before = names_in(own.path());

    const auto result = launcher::import_save(path, c.index, hand_save({}));
    EXPECT_EQ(fs::file_size(path), rom.size()) << c.rom_name;
    if (c.what.empty()) {
      EXPECT_TRUE(result) << c.rom_name;
      continue;
    }
    ASSERT_FALSE(result) << c.rom_name;
    EXPECT_EQ(result.error(), fmt::format("will not write the {} {}: it is the same file as the ROM {}", c.what,
                                          path.string(), path.string()))
        << c.rom_name;
    EXPECT_EQ(fs::file_size(path), rom.size()) << c.rom_name;
    EXPECT_EQ(names_in(own.path()), before) << c.rom_name;
  }
}

// The import writes through a temporary file of its own: whatever holds a name beside the slot that
// an import or a save once wrote through ("game.import", "game.sav.tmp": the user's own file, a hard
// link or a link to another file, a pipe, a folder) is neither written into nor removed.
TEST_F(SlotImport, FilesNamedLikeOldTemporaryFilesAreLeftAlone) {
  const fs::path other = dir / "other.sav";
  struct Neighbour {
    const char* name;
    void (*make)(const fs::path& at, const fs::path& target);  // `target`: another file it may lead to
    bool (*unchanged)(const fs::path& at, const fs::path& target);
  };
  const Neighbour neighbours[] = {
      {"the user's own file", [](const fs::path& at, const fs::path&) { launcher_test::write_file(at, "mine"); },
       [](const fs::path& at, const fs::path&) { return launcher_test::read_file(at) == "mine"; }},
      {"a hard link", [](const fs::path& at, const fs::path& target) { fs::create_hard_link(target, at); },
       [](const fs::path& at, const fs::path& target) { return fs::equivalent(at, target); }},
      {"a link", [](const fs::path& at, const fs::path&) { fs::create_symlink("other.sav", at); },
       [](const fs::path& at, const fs::path&) { return fs::read_symlink(at) == "other.sav"; }},
      {"a pipe", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
       [](const fs::path& at, const fs::path&) { return fs::is_fifo(fs::symlink_status(at)); }},
      {"a folder", [](const fs::path& at, const fs::path&) { fs::create_directories(at / "inside"); },
       [](const fs::path& at, const fs::path&) { return fs::is_directory(at / "inside"); }},
  };
  std::uint32_t frames = 0;
  ASSERT_TRUE(launcher::import_save(rom_path, 0, hand_save({.play_frames = ++frames})));  // a slot to back up
  for (const Neighbour& n : neighbours) {
    SCOPED_TRACE(n.name);
    launcher_test::write_file(other, "keep");
    const std::vector<fs::path> beside{dir / "game.import", dir / "game.sav.tmp"};
    for (const fs::path& at : beside) n.make(at, other);
    const Bytes save = hand_save({.play_frames = ++frames});
    const auto imported = launcher::import_save(rom_path, 0, save);
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_TRUE(slot_bytes(dir / "game.sav") == save);
    EXPECT_TRUE(launcher_test::read_file(other) == "keep") << "the file a leftover led to was written";
    for (const fs::path& at : beside) {
      EXPECT_TRUE(n.unchanged(at, other)) << at;
      fs::remove_all(at);
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"game.bak", "game.gba", "game.sav", "other.sav"}));
  }
}

TEST_F(SlotImport, FailuresReportTheSystemsText) {
  const auto missing = launcher::import_save(dir / "absent.gba", 0, hand_save({}));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), std::error_code(ENOENT, std::system_category()).message());

  // A backup that cannot be written leaves the old slot untouched and writes nothing new.
  const Bytes old = hand_save({.play_frames = 7});
  launcher_test::write_file(dir / "game.sav", std::string(old.begin(), old.end()));
  fs::create_directory(dir / "game.bak");
  fs::create_directory(dir / "game.bak" / "inside");
  EXPECT_FALSE(launcher::import_save(rom_path, 0, hand_save({})));
  EXPECT_EQ(slot_bytes(dir / "game.sav"), old);
  EXPECT_EQ(files(), (std::vector<std::string>{"game.bak", "game.gba", "game.sav"}));

  // A slot its owner made read-only is kept as it is, and so is its older backup.
  fs::remove_all(dir / "game.bak");
  const Bytes older = hand_save({.play_frames = 6});
  launcher_test::write_file(dir / "game.bak", std::string(older.begin(), older.end()));
  fs::permissions(dir / "game.sav", fs::perms::owner_read | fs::perms::group_read);
  const auto read_only = launcher::import_save(rom_path, 0, hand_save({}));
  ASSERT_FALSE(read_only);
  EXPECT_EQ(read_only.error(), "the file is read-only");
  EXPECT_EQ(slot_bytes(dir / "game.sav"), old);
  EXPECT_EQ(slot_bytes(dir / "game.bak"), older);
  EXPECT_EQ(files(), (std::vector<std::string>{"game.bak", "game.gba", "game.sav"}));
}

}  // namespace
