/*
 * Builds the list of files a run may read or write, each with a readable description for messages,
 * a role and, for save files, the slot number and whether it came from --save. run_files gathers
 * the ROM, the two translations and the settings file with its backup. It then adds the save set
 * beside the ROM (the ROM's path with extension sav) and the save set of --save.
 * check_settings_write passes the settings file together with that list to check_write.
 */
#include "launcher/run_files.hpp"

#include <fmt/format.h>

#include <string_view>

#include "launcher/settings.hpp"
#include "launcher/slot_files.hpp"
#include "platform/storage.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

// Suffix appended to descriptions, so files from the --save path read like "the autosave file of
// --save".
std::string_view from(bool from_save_option) { return from_save_option ? " of --save" : ""; }

void add_save_files(std::vector<NamedFile>& files, const fs::path& save, bool from_save_option) {
  // Each slot's file is followed by its backup, then the autosave and its backup, then
  // achievements, giving 2 × kMaxSlots + 3 entries per save path.
  for (std::uint32_t i = 0; i < kMaxSlots; ++i) {
    files.push_back(slot_file(save, i, from_save_option));
    files.push_back(backup_file(save, files.back()));
  }
  files.push_back(autosave_file(save, from_save_option));
  files.push_back(backup_file(save, files.back()));
  files.push_back(achievements_file(save, from_save_option));
}

}  // namespace

CommandFiles command_files(const LaunchOptions& options) {
  return CommandFiles{.save = options.save_path, .translation = options.translation_path};
}

NamedFile slot_file(const fs::path& save, std::uint32_t index, bool from_save_option) {
  // Slots are counted from 1 in the text, so index 0 reads "slot 1".
  return NamedFile{fmt::format("the save file of slot {}{}", index + 1, from(from_save_option)),
                   platform::slot_path(save, index), FileRole::Slot, from_save_option, index};
}

NamedFile autosave_file(const fs::path& save, bool from_save_option) {
  return NamedFile{fmt::format("the autosave file{}", from(from_save_option)), platform::autosave_path(save),
                   FileRole::Autosave, from_save_option};
}

NamedFile achievements_file(const fs::path& save, bool from_save_option) {
  return NamedFile{fmt::format("the achievements file{}", from(from_save_option)),
                   fs::path(save).replace_extension("achievements"), FileRole::Achievements, from_save_option};
}

NamedFile backup_file(const fs::path& save, const NamedFile& file) {
  // Every file other than the autosave gets SlotBackup, and the slot number and origin are carried
  // over.
  const FileRole role = file.role == FileRole::Autosave ? FileRole::AutosaveBackup : FileRole::SlotBackup;
  return NamedFile{"the backup of " + file.what, backup_path(save, file.path), role, file.from_save_option, file.slot};
}

std::vector<NamedFile> run_files(const RunChoice& choice) {
  std::vector<NamedFile> files;
  if (choice.rom) files.push_back({"the ROM", *choice.rom, FileRole::Rom});
  if (choice.translation) files.push_back({"the translation", *choice.translation, FileRole::Translation});
  if (choice.command.translation) {
    files.push_back({"the command line's translation", *choice.command.translation, FileRole::CommandTranslation});
  }
  if (choice.settings) {
    files.push_back({"the settings file", *choice.settings, FileRole::Settings});
    files.push_back(
        {"the backup of the settings file", settings_backup_path(*choice.settings), FileRole::SettingsBackup});
  }
  // A ROM at "games/x.gba" gives the save base "games/x.sav".
  if (choice.rom) add_save_files(files, fs::path(*choice.rom).replace_extension("sav"), false);
  if (choice.command.save) add_save_files(files, *choice.command.save, true);
  return files;
}

base::Expected<void, std::string> check_settings_write(const fs::path& settings, std::span<const NamedFile> files) {
  return check_write({"the settings file", settings, FileRole::Settings}, files);
}

}  // namespace launcher
