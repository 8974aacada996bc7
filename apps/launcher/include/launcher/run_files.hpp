#pragma once

// The one list of a run's files, which every writer checks what it writes against: the ROM, the
// translation chosen to play and the command line's, the settings file and the backup it may keep,
// and the save files a game may use (beside the ROM and named from --save) with their backups.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/expected.hpp"
#include "launcher/command_line.hpp"
#include "launcher/file_guard.hpp"

namespace launcher {

// The files the command line names for a game started from the front screen: it saves into the
// slots named from --save, and reads --translation when the front screen hands over none.
struct CommandFiles {
  std::optional<std::filesystem::path> save;
  std::optional<std::filesystem::path> translation;
};

// The files of the command line that a game started from the front screen uses.
CommandFiles command_files(const LaunchOptions& options);

// What a run knows of its files.
struct RunChoice {
  std::optional<std::filesystem::path> settings;  // the settings file
  std::optional<std::filesystem::path> rom;
  std::optional<std::filesystem::path> translation;  // the one chosen to play
  CommandFiles command;
};

// Slot `index` (0 for slot 1) of the save path, as the run's list names it: "the save file of slot 2"
// and " of --save" after it for one named from --save.
NamedFile slot_file(const std::filesystem::path& save, std::uint32_t index, bool from_save_option);
NamedFile autosave_file(const std::filesystem::path& save, bool from_save_option);
NamedFile achievements_file(const std::filesystem::path& save, bool from_save_option);
// Where an import keeps `file` (a slot or the autosave of the save path) before replacing it: "the
// backup of the save file of slot 2".
NamedFile backup_file(const std::filesystem::path& save, const NamedFile& file);

// Every file of the run, in this order: the ROM; the chosen translation and the command line's; the
// settings file and its backup (settings_backup_path); then for the ROM's save path (the ROM with the
// extension "sav") and for --save, each of the nine slots a game may have and the autosave, each with
// its backup (backup_path), and the achievements.
std::vector<NamedFile> run_files(const RunChoice& choice);

// The settings file may be none of the run's other files (its backup included): "will not write the
// settings file ...".
[[nodiscard]] base::Expected<void, std::string> check_settings_write(const std::filesystem::path& settings,
                                                                     std::span<const NamedFile> files);

}  // namespace launcher
