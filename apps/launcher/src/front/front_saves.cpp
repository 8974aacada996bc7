// The save pages: the slots of the chosen ROM, one slot's exports and import, and the page that
// shows both saves before an import replaces a slot.

#include <optional>
#include <ostream>
#include <system_error>
#include <variant>
#include <vector>

#include "base/file_io.hpp"
#include "base/shown_text.hpp"
#include "formats/rom.hpp"
#include "formats/save.hpp"
#include "front_edges.hpp"
#include "front_slots.hpp"
#include "launcher/file_guard.hpp"
#include "launcher/front/front_loop.hpp"
#include "launcher/front/front_state.hpp"
#include "platform/storage.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
namespace b = platform::buttons;
using front_edges::moved;
using front_edges::pressed;
using Kind = FrontPage::Kind;

constexpr std::uint64_t kImportRow = 3;
// The largest save memory of a cartridge is 128 KiB; a file far bigger is no save and is never
// read whole.
constexpr std::uintmax_t kMaxSaveBytes = std::uintmax_t{1} << 20;

FrontPage slot_at(std::uint64_t slot, std::uint64_t row) {
  return FrontPage{.kind = Kind::Slot, .slot = slot, .row = row};
}

// A summary the import page can show: a good copy of a save of this game.
std::optional<SlotListing> shown_listing(formats::RomImage rom, std::span<const std::uint8_t> bytes) {
  auto listing = read_slot_summary(rom, bytes);
  if (!listing || listing->summary.saved() == nullptr) return std::nullopt;
  return listing;
}

constexpr std::string_view kExport = "Export:     ";
constexpr std::string_view kImport = "Import:     ";

// The status line says what became of the user's file; the system's reason goes on the line under
// it, and `told` (the reason with the file's name) on standard error.
void tell(FrontState& state, std::ostream& err, std::string_view label, std::string_view key, std::string reason,
          const std::string& told) {
  err << label << base::shown_text(told) << '\n' << std::flush;
  state.set_status(key, std::move(reason));
}

// A copy over another file of the game: the status says it all on the page, and standard error
// names both files.
void refuse(FrontState& state, std::ostream& err, std::string_view label, const std::string& message) {
  err << label << base::shown_text(message) << '\n' << std::flush;
  state.set_status("port/launcher/game-file");
}

}  // namespace

void save_dialog_failed(FrontState& state, std::ostream& err, bool import, const Error& failure) {
  const std::string reason = to_string(failure);
  tell(state, err, import ? kImport : kExport, "port/launcher/no-dialog", reason,
       fmt::format("the file dialog failed: {}", reason));
}

void saves_page(FrontState& state, std::uint64_t cursor, Edges edges) {
  constexpr std::uint64_t kBack = 5;
  if (pressed(edges, b::b)) {
    state.page = FrontPage::at(Kind::Options, 6);
    return;
  }
  cursor = moved(std::min(cursor, kBack), edges, kBack);
  state.page = FrontPage::at(Kind::Saves, cursor);
  if (!pressed(edges, b::a)) return;
  if (cursor == kBack) {
    state.page = FrontPage::at(Kind::Options, 6);
  } else if (!state.rom_path) {
    state.set_status("port/launcher/rom-first");
  } else {
    state.clear_status();
    state.page = slot_at(cursor, 0);
  }
}

void slot_page(FrontState& state, FrontPort& port, std::ostream& err, std::uint64_t slot, std::uint64_t row,
               Edges edges) {
  if (pressed(edges, b::b)) {
    state.page = FrontPage::at(Kind::Saves, slot);
    return;
  }
  const std::uint64_t back = slot == kAutosave ? 3 : 4;
  row = moved(std::min(row, back), edges, back);
  state.page = slot_at(slot, row);
  if (!pressed(edges, b::a) || !state.rom_path) return;
  state.clear_status();
  if (row == back) {
    state.page = FrontPage::at(Kind::Saves, slot);
    return;
  }
  // Without a dialog the copy cannot start, but the rest of the front screen still works: the
  // reason is shown here and the screen goes on.
  const auto opened = [&](base::Expected<platform_sdl3::DialogReceiver, Error> dialog, std::uint8_t kind) {
    if (!dialog) {
      save_dialog_failed(state, err, kind == kImportKind, dialog.error());
      return;
    }
    state.save_dialog = std::move(*dialog);
    state.save_dialog_slot = slot;
    state.save_dialog_kind = kind;
  };
  if (row == kImportRow) {
    const platform_sdl3::DialogFilter filters[] = {{"Save (.sav, .srm)", "sav;srm"}};
    opened(port.open_file_dialog(filters, std::nullopt), kImportKind);
    return;
  }
  std::error_code error;
  if (!fs::exists(front_slot_file(state, slot), error)) {
    state.set_status("port/launcher/slot-empty");
    return;
  }
  const auto kind = static_cast<ExportFormat>(row);
  const platform_sdl3::DialogFilter srm[] = {{"RetroArch save (.srm)", "srm"}};
  const platform_sdl3::DialogFilter sav[] = {{"Save (.sav)", "sav"}};
  opened(port.save_file_dialog(kind == ExportFormat::EmulatorSrm ? std::span(srm) : std::span(sav),
                               fs::path(default_export_name(*state.rom_path, kind))),
         static_cast<std::uint8_t>(row));
}

void export_save(FrontState& state, const FrontEnv& env, const std::optional<fs::path>& settings,
                 const fs::path& chosen) {
  if (!state.rom_path) {
    state.set_status("port/launcher/rom-first");
    return;
  }
  const fs::path& rom = *state.rom_path;
  const auto kind = static_cast<ExportFormat>(state.save_dialog_kind);
  const auto failed = [&state, &env](std::string reason, const std::string& told) {
    tell(state, env.err, kExport, "port/launcher/copy-failed", std::move(reason), told);
  };
  // No file of the run is ever written over: the ROM, the translations, the settings, a save of any
  // slot (the exported one too), the autosave, the achievements or a backup.
  const std::vector<NamedFile> kept = front_run_files(state, settings);
  if (auto checked = check_output({"the export", chosen}, kept); !checked) {
    refuse(state, env.err, kExport, checked.error());
    return;
  }
  // Only the export as the cartridge reads the ROM, for its save descriptor. Without one the port's
  // records would stay in the file: that is a failure, never "exported" (the .sav and .srm exports
  // copy the slot as it is and need no ROM).
  std::vector<std::uint8_t> image;
  if (kind == ExportFormat::Strict) {
    auto read = base::read_whole_file(rom, formats::kMaxRomBytes);
    if (!read) {
      return failed(to_string(read.error()),
                    fmt::format("cannot read the ROM {}: {}", base::shown_path(rom), read.error()));
    }
    if (!formats::read_save_descriptor(*read)) {
      return failed("the ROM has no save layout",
                    fmt::format("the ROM {} has no save layout to take the port's records out of the save",
                                base::shown_path(rom)));
    }
    image = std::move(*read);
  }
  const fs::path slot_file = front_slot_file(state, state.save_dialog_slot);
  const auto slot = base::read_whole_file(slot_file, platform::kMaxSaveFileBytes);
  if (!slot) {
    return failed(to_string(slot.error()),
                  fmt::format("cannot read {}: {}", base::shown_path(slot_file), slot.error()));
  }
  const std::vector<std::uint8_t> bytes = prepare_save_export(kind, image, *slot);
  if (is_content_address(chosen)) {
    // A content address names no file in a folder, so nothing can be renamed over it: only the
    // platform's stream reaches it.
    auto written = env.write_picked_file ? env.write_picked_file(chosen, bytes)
                                         : base::Expected<void, std::string>(base::unexpected(
                                               std::string("this system cannot write a content address")));
    if (!written) {
      return failed(written.error(), fmt::format("cannot write {}: {}", base::shown_path(chosen), written.error()));
    }
  } else if (auto written = base::replace_file(chosen, bytes); !written) {
    // Written whole or not at all: a full disk or a read-only file leaves the old file as it was, and
    // the page says so.
    const base::FileWriteError& error = written.error();
    const bool left = error.old_file_kept || std::holds_alternative<base::FileWriteError::ReadOnly>(error.kind);
    tell(state, env.err, kExport, left ? "port/launcher/export-kept" : "port/launcher/copy-failed",
         system_reason(error), fmt::format("cannot write {}: {}", base::shown_path(chosen), error));
    return;
  }
  state.set_status("port/launcher/exported");
}

void pick_import(FrontState& state, const FrontEnv& env, const fs::path& chosen) {
  if (!state.rom_path) {
    state.set_status("port/launcher/rom-first");
    return;
  }
  std::error_code error;
  if (const std::uintmax_t size = fs::file_size(chosen, error); !error && size > kMaxSaveBytes) {
    state.set_status("port/launcher/not-a-save");
    return;
  }
  auto bytes = env.read_picked_file(chosen);
  if (!bytes) {
    tell(state, env.err, kImport, "port/launcher/copy-failed", bytes.error(),
         fmt::format("cannot read {}: {}", base::shown_path(chosen), bytes.error()));
    return;
  }
  const std::vector<std::uint8_t> image = read_rom_bytes(*state.rom_path).value_or(std::vector<std::uint8_t>{});
  // A save of this game without a good copy is refused by the import too.
  auto file = shown_listing(image, *bytes);
  if (!file) {
    state.set_status("port/launcher/not-a-save");
    return;
  }
  std::optional<SlotListing> current;
  const std::uint64_t slot = state.save_dialog_slot;
  if (const auto held = base::read_whole_file(front_slot_file(state, slot), platform::kMaxSaveFileBytes)) {
    current = read_slot_summary(image, *held);
  }
  state.pending_import = PendingImport{std::move(*bytes), std::move(*file), std::move(current)};
  state.clear_status();
  state.page = FrontPage{.kind = Kind::ImportConfirm, .slot = slot, .row = 0};
}

void import_confirm_page(FrontState& state, const FrontEnv& env, const std::optional<fs::path>& settings,
                         std::uint64_t slot, std::uint64_t row, Edges edges) {
  if (pressed(edges, b::b)) {
    state.pending_import.reset();
    state.page = slot_at(slot, kImportRow);
    return;
  }
  row = moved(std::min<std::uint64_t>(row, 1), edges, 1);
  state.page = FrontPage{.kind = Kind::ImportConfirm, .slot = slot, .row = row};
  if (!pressed(edges, b::a)) return;
  std::optional<PendingImport> pending = std::exchange(state.pending_import, std::nullopt);
  if (row == 0 && state.rom_path && pending) {
    // The slot and its backup are checked against every file of the run, as an export is.
    const auto imported = import_save_file(*state.rom_path, front_slot(state, slot), front_backup(state, slot),
                                           pending->bytes, front_run_files(state, settings));
    if (imported) {
      state.set_status("port/launcher/imported");
    } else {
      const ImportError& error = imported.error();
      if (error.kind == ImportError::Kind::Refused) {
        refuse(state, env.err, kImport, error.message);
      } else if (error.kind == ImportError::Kind::NotASave) {
        state.set_status("port/launcher/not-a-save");
      } else {
        tell(state, env.err, kImport, "port/launcher/import-failed", error.reason,
             error.message);  // the slot is as it was
      }
    }
  }
  state.page = slot_at(slot, kImportRow);
}

}  // namespace launcher
