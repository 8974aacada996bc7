#pragma once

// What keeps the launcher from writing over the files it reads: every file it is about to write is
// compared with every other file the same run reads (the cartridge image, the translations, the
// settings, the save files and their backups), by the path a write lands on and by file identity,
// before anything is written.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/expected.hpp"

namespace launcher {

// What a file is to the run. Outputs (a frame dump, a template, an export) are none of the run's own.
enum class FileRole : std::uint8_t {
  Output,
  Rom,
  Translation,         // the one chosen to play
  CommandTranslation,  // the command line's --translation
  Settings,
  SettingsBackup,  // where an unreadable settings file is kept
  Slot,
  Autosave,
  Achievements,
  SlotBackup,  // where an import keeps the slot it replaces
  AutosaveBackup,
};

// A file with what it is to the user: "the ROM", "the frame dump", "the save file of slot 2".
struct NamedFile {
  std::string what;
  std::filesystem::path path;
  FileRole role = FileRole::Output;
  bool from_save_option = false;  // a save file named from --save rather than from the ROM
  std::uint32_t slot = 0;         // Slot and SlotBackup: 0 for slot 1

  // A save file or a save's backup: one the game or an import rewrites in place.
  bool save() const { return role >= FileRole::Slot; }
  // The same file of the run's list (not only the same path).
  bool is(const NamedFile& other) const {
    return role == other.role && from_save_option == other.from_save_option && slot == other.slot;
  }
};

// Whether two paths name one folder entry, their own links not followed: "g.sav", "./g.sav" and
// "/abs/g.sav" are one entry, and so are "dir/g.sav" and "DIR/G.SAV", while a link named
// g.2.sav that leads to g.sav is another.
bool same_entry(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether two paths name one file: the same path once links are followed as the writers follow them
// (base::link_target, also to a file not made yet) and "." and ".." are resolved, a path that differs
// only in ASCII letter case (its folders' names too), or the same existing file under two names (a
// hard link).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Refuses to write `output` when it is the same file as one of `kept`: "will not write {what} {path}:
// it is the same file as {what} {path}". (A write's temporary file is a new name of its own, never
// another file.)
[[nodiscard]] base::Expected<void, std::string> check_output(const NamedFile& output, std::span<const NamedFile> kept);

// The entries of the run's `files` that `written` (itself an entry of them) may not be. A file is
// never another file of itself: the entries that name the same folder entry as `written` and are it
// (a save file or backup for a save file, else the same role) are left out, but never another file of
// `writer`, the files the same writer writes beside it (a slot and its backup, the slots of one game).
std::vector<NamedFile> files_besides(std::span<const NamedFile> files, const NamedFile& written,
                                     std::span<const NamedFile> writer = {});

// check_output of `written` against files_besides.
[[nodiscard]] base::Expected<void, std::string> check_write(const NamedFile& written, std::span<const NamedFile> files,
                                                            std::span<const NamedFile> writer = {});

}  // namespace launcher
