#pragma once

// Save-slot files outside a game: where a ROM's slots and autosave lie, what a slot list shows of
// one, how a slot is exported for an emulator and how an outside save is imported into a slot
// without losing the old one. Every failure is a message text for the front screen to show.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"
#include "base/file_io.hpp"
#include "formats/rom.hpp"
#include "game-core/records/save_image.hpp"
#include "launcher/file_guard.hpp"

namespace launcher {

// How a slot is written out: the file as the port keeps it, the same bytes under the name emulators
// look for, or the save memory as the cartridge alone would have written it.
enum class ExportFormat : std::uint8_t { Plain = 0, EmulatorSrm = 1, Strict = 2 };

// The extension a save dialog suggests for the format: "srm" for EmulatorSrm, else "sav".
std::string_view export_extension(ExportFormat format) noexcept;

struct PlayTime {
  std::uint32_t hours = 0;
  std::uint8_t minutes = 0;  // 0 to 59
  friend bool operator==(const PlayTime&, const PlayTime&) = default;
};

// What a slot list shows of one slot file.
struct SlotListing {
  game::SlotSummary summary;
  std::optional<PlayTime> play_time;  // only for a good copy that counted some time
  friend bool operator==(const SlotListing&, const SlotListing&) = default;
};

inline constexpr std::string_view kNotASave = "not a save of this game";
inline constexpr std::string_view kFallbackExportStem = "Voraks Tellan";

// The ROM path with extension "sav", then slot `index`'s name: game.gba, 1 -> game.2.sav.
std::filesystem::path slot_path_for_rom(const std::filesystem::path& rom, std::size_t index);
// game.gba -> game.auto.sav.
std::filesystem::path autosave_path_for_rom(const std::filesystem::path& rom);

// Frames of 1/60 s as whole hours and the minutes past them, both truncated.
PlayTime play_time_of(std::uint32_t frames) noexcept;

// The slot's listing: nothing when the ROM has no readable save descriptor or the bytes hold no
// save of this game.
std::optional<SlotListing> read_slot_summary(formats::RomImage rom, std::span<const std::uint8_t> slot);

// The bytes to write for an export. Only the strict format changes them (the port's own records
// blanked), and only when the ROM's save descriptor reads.
std::vector<std::uint8_t> prepare_save_export(ExportFormat format, formats::RomImage rom,
                                              std::span<const std::uint8_t> slot);

// The ROM's file stem (UTF-8, bad bytes replaced), or "Voraks Tellan" without one, then the
// format's extension.
std::string default_export_name(const std::filesystem::path& rom, ExportFormat format);

// Why an import changed nothing.
struct ImportError {
  enum class Kind : std::uint8_t {
    NotASave,  // the bytes hold no good copy of a save of this game
    Refused,   // the slot or its backup is another file of the run
    Failed,    // reading or writing failed; the slot is as it was
  };
  Kind kind = Kind::Failed;
  std::string message;  // what failed, with the file's name
  std::string reason;   // the system's own words alone
  friend bool operator==(const ImportError&, const ImportError&) = default;
};

// A failed write's reason as the system gives it, without "; the old file was kept".
std::string system_reason(base::FileWriteError error);

// Where an import keeps the save file `slot` of the save path `save` (slot 1's file) before it
// replaces it: the slot's file with "bak" in place of the save path's extension ("game.2.sav" gives
// "game.2.bak"). A save path without an extension gets ".bak" added instead ("custom.2" gives
// "custom.2.bak"): replacing the slot number would give two slots one backup.
std::filesystem::path backup_path(const std::filesystem::path& save, const std::filesystem::path& slot);

// Replaces the save file `target` (with what it is to the user) with `bytes` after checking that
// they hold a good copy of a save of the ROM's game; an existing file there is kept first as
// `backup`. Neither the target nor its backup may be another of `kept`, the files of the run
// (check_write), nor the backup the target; the save entries of `kept` that name the same folder
// entry as the target or its backup (however the path is spelt or its letters cased, but not
// through a link) are the two files being written.
// Both are written whole or not at all (base::replace_file), so a failure never leaves a
// half-written slot; a slot or backup that is a pipe or a device (also through a link), or a slot
// made read-only, is refused.
[[nodiscard]] base::Expected<void, ImportError> import_save_file(const std::filesystem::path& rom,
                                                                 const NamedFile& target, const NamedFile& backup,
                                                                 std::span<const std::uint8_t> bytes,
                                                                 std::span<const NamedFile> kept);

// Replaces slot `index` of the ROM with `bytes` after checking that they hold a good copy of a save
// of this game; an existing slot file is kept first as its ".bak". Both are written whole or not at
// all (base::replace_file), so a failure never leaves a half-written slot; a slot or backup that is a
// pipe or a device (also through a link), or a slot made read-only, is refused.
[[nodiscard]] base::Expected<void, std::string> import_save(const std::filesystem::path& rom, std::size_t index,
                                                            std::span<const std::uint8_t> bytes);

}  // namespace launcher
