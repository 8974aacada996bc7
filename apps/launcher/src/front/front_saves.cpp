// The save pages: the slots of the chosen ROM, one slot's exports and import, and the page that
// shows both saves before an import replaces a slot.

#include <optional>
#include <system_error>
#include <vector>

#include "base/file_io.hpp"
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

fs::path slot_file(const fs::path& rom, std::uint64_t slot) {
  return slot == kAutosave ? autosave_path_for_rom(rom) : slot_path_for_rom(rom, static_cast<std::size_t>(slot));
}

// A summary the import page can show: a good copy of a save of this game.
std::optional<SlotListing> shown_listing(formats::RomImage rom, std::span<const std::uint8_t> bytes) {
  auto listing = read_slot_summary(rom, bytes);
  if (!listing || listing->summary.saved() == nullptr) return std::nullopt;
  return listing;
}

}  // namespace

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
    state.status_key = "port/launcher/rom-first";
  } else {
    state.status_key.reset();
    state.page = slot_at(cursor, 0);
  }
}

base::Expected<void, Error> slot_page(FrontState& state, FrontPort& port, std::uint64_t slot, std::uint64_t row,
                                      Edges edges) {
  if (pressed(edges, b::b)) {
    state.page = FrontPage::at(Kind::Saves, slot);
    return {};
  }
  const std::uint64_t back = slot == kAutosave ? 3 : 4;
  row = moved(std::min(row, back), edges, back);
  state.page = slot_at(slot, row);
  if (!pressed(edges, b::a) || !state.rom_path) return {};
  state.status_key.reset();
  if (row == back) {
    state.page = FrontPage::at(Kind::Saves, slot);
    return {};
  }
  if (row == kImportRow) {
    const platform_sdl3::DialogFilter filters[] = {{"Save (.sav, .srm)", "sav;srm"}};
    auto dialog = port.open_file_dialog(filters, std::nullopt);
    if (!dialog) return base::Unexpected(std::move(dialog).error());
    state.save_dialog = std::move(*dialog);
    state.save_dialog_slot = slot;
    state.save_dialog_kind = kImportKind;
    return {};
  }
  std::error_code error;
  if (!fs::exists(slot_file(*state.rom_path, slot), error)) {
    state.status_key = "port/launcher/slot-empty";
    return {};
  }
  const auto kind = static_cast<ExportFormat>(row);
  const platform_sdl3::DialogFilter srm[] = {{"RetroArch save (.srm)", "srm"}};
  const platform_sdl3::DialogFilter sav[] = {{"Save (.sav)", "sav"}};
  auto dialog = port.save_file_dialog(kind == ExportFormat::EmulatorSrm ? std::span(srm) : std::span(sav),
                                      fs::path(default_export_name(*state.rom_path, kind)));
  if (!dialog) return base::Unexpected(std::move(dialog).error());
  state.save_dialog = std::move(*dialog);
  state.save_dialog_slot = slot;
  state.save_dialog_kind = static_cast<std::uint8_t>(row);
  return {};
}

void export_save(FrontState& state, const FrontEnv& env, const std::optional<fs::path>& settings,
                 const fs::path& chosen) {
  if (!state.rom_path) {
    state.status_key = "port/launcher/rom-first";
    return;
  }
  const fs::path& rom = *state.rom_path;
  const auto kind = static_cast<ExportFormat>(state.save_dialog_kind);
  // No file of the run is ever written over: the ROM, the translation, the settings, a save of any
  // slot (the exported one too), the autosave or the achievements.
  const std::vector<NamedFile> kept = front_run_files(settings, rom, state.translation_path);
  if (!check_output({"the export", chosen}, kept)) {
    state.status_key = "port/launcher/game-file";
    return;
  }
  // Only the export as the cartridge reads the ROM, for its save descriptor. Without one the port's
  // records would stay in the file: that is a failure, never "exported" (the .sav and .srm exports
  // copy the slot as it is and need no ROM).
  std::vector<std::uint8_t> image;
  if (kind == ExportFormat::Strict) {
    auto read = read_rom_bytes(rom);
    if (!read || !formats::read_save_descriptor(*read)) {
      state.status_key = "port/launcher/copy-failed";
      return;
    }
    image = std::move(*read);
  }
  const auto slot = base::read_whole_file(slot_file(rom, state.save_dialog_slot), platform::kMaxSaveFileBytes);
  if (!slot) {
    state.status_key = "port/launcher/copy-failed";
    return;
  }
  const std::vector<std::uint8_t> bytes = prepare_save_export(kind, image, *slot);
  bool written = false;
  if (is_content_address(chosen)) {
    // A content address names no file in a folder, so nothing can be renamed over it: only the
    // platform's stream reaches it.
    written = env.write_picked_file && env.write_picked_file(chosen, bytes);
  } else {
    // Written whole or not at all: a full disk leaves the old file as it was.
    written = base::replace_file(chosen, bytes).has_value();
  }
  state.status_key = written ? "port/launcher/exported" : "port/launcher/copy-failed";
}

void pick_import(FrontState& state, const FrontEnv& env, const fs::path& chosen) {
  if (!state.rom_path) {
    state.status_key = "port/launcher/rom-first";
    return;
  }
  std::error_code error;
  if (const std::uintmax_t size = fs::file_size(chosen, error); !error && size > kMaxSaveBytes) {
    state.status_key = "port/launcher/not-a-save";
    return;
  }
  auto bytes = env.read_picked_file(chosen);
  if (!bytes) {
    state.status_key = "port/launcher/copy-failed";
    return;
  }
  const std::vector<std::uint8_t> image = read_rom_bytes(*state.rom_path).value_or(std::vector<std::uint8_t>{});
  // A save of this game without a good copy is refused by the import too.
  auto file = shown_listing(image, *bytes);
  if (!file) {
    state.status_key = "port/launcher/not-a-save";
    return;
  }
  std::optional<SlotListing> current;
  const std::uint64_t slot = state.save_dialog_slot;
  if (const auto held = base::read_whole_file(slot_file(*state.rom_path, slot), platform::kMaxSaveFileBytes)) {
    current = read_slot_summary(image, *held);
  }
  state.pending_import = PendingImport{std::move(*bytes), std::move(*file), std::move(current)};
  state.status_key.reset();
  state.page = FrontPage{.kind = Kind::ImportConfirm, .slot = slot, .row = 0};
}

void import_confirm_page(FrontState& state, std::uint64_t slot, std::uint64_t row, Edges edges) {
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
    const auto imported = import_save(*state.rom_path, static_cast<std::size_t>(slot), pending->bytes);
    state.status_key = imported ? "port/launcher/imported" : "port/launcher/copy-failed";
  }
  state.page = slot_at(slot, kImportRow);
}

}  // namespace launcher
