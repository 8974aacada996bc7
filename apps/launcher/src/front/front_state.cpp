/*
 * Keeps the launcher front screen's state between the saved Settings and what the screen shows and
 * plays. The constructor turns Settings into editable fields, merging stored bindings over the
 * platform defaults and loading the ROM and translation that the Settings name. to_settings turns
 * the fields back, storing only the bindings that differ from a default. ROM status and
 * translation catalogues are read once, by set_rom, load_translation and set_command_files, and
 * then kept, so text, shown_translation and can_play only consult stored state. Free functions
 * derive the save, slot and backup files that a game started from here would use, import picked
 * files, and write the settings file.
 */
#include "launcher/front/front_state.hpp"

#include <ostream>
#include <set>
#include <system_error>
#include <utility>

#include "base/file_io.hpp"
#include "base/format.hpp"
#include "base/shown_text.hpp"
#include "base/utf8.hpp"
#include "formats/rom.hpp"
#include "front_slots.hpp"
#include "game-core/text/po.hpp"
#include "game-core/text/port_text.hpp"
#include "game-core/text/translation.hpp"
#include "launcher/command_line.hpp"
#include "launcher/file_guard.hpp"
#include "launcher/run_files.hpp"
#include "platform-sdl3/bindings.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

// The defaults in order, each named by the first binding of its button in the list.
std::vector<platform::Binding> bindings_over_defaults(std::vector<platform::Binding> defaults,
                                                      std::span<const platform::Binding> chosen) {
  // Chosen entries whose button has no default are dropped, and the result keeps the defaults'
  // order and count, so a stored list can never add or remove buttons.
  for (platform::Binding& d : defaults) {
    for (const platform::Binding& c : chosen) {
      // Only the first chosen entry for a button counts: if two entries name the same button, the
      // later one is ignored.
      if (c.button == d.button) {
        d.name = c.name;
        break;
      }
    }
  }
  return defaults;
}

// The entries that are not one of the defaults.
std::vector<platform::Binding> changed_bindings(std::span<const platform::Binding> bindings,
                                                std::span<const platform::Binding> defaults) {
  std::vector<platform::Binding> changed;
  for (const platform::Binding& b : bindings) {
    // Whole entries are compared with Binding's equality, so a default button under a new name
    // counts as changed and is kept.
    if (std::find(defaults.begin(), defaults.end(), b) == defaults.end()) changed.push_back(b);
  }
  return changed;
}

// Its metadata can be read.
bool queryable(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // Both a status error and a not-found status count as not queryable, and the constructor then
  // leaves that setting unloaded.
  return !ec && status.type() != fs::file_type::not_found;
}

RomStatus rom_status_of(std::span<const std::uint8_t> bytes, std::span<const formats::KnownDump> dumps) {
  const auto identity = formats::identify_rom(bytes, dumps);
  // The error kind decides between a cartridge of another game (UnsupportedGame) and a file that
  // cannot be identified at all.
  if (!identity) {
    return std::holds_alternative<formats::RomError::UnsupportedGame>(identity.error().kind) ? RomStatus::OtherGame
                                                                                             : RomStatus::Unreadable;
  }
  if (identity->game != formats::GameTitle::VorakTellan) return RomStatus::OtherGame;
  // A matching title with no known dump gives UnknownDump, not Verified.
  return identity->dump ? RomStatus::Verified : RomStatus::UnknownDump;
}

bool safe_copy_name(std::string_view name) {
  // Example: "fr.po" passes; "" and ".po" fail here, "a b.po" fails the character check, and
  // "x..po" fails the final ".." check.
  if (name.empty() || name.front() == '.') return false;
  for (const char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  // Any run of two dots is refused, even inside a name such as "a..po".
  return name.find("..") == std::string_view::npos;
}

bool code_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

bool operator==(const FrontPage& a, const FrontPage& b) {
  // Pages of different kinds never compare equal. Within a kind only the fields that kind uses are
  // compared, so values left in its unused fields do not matter.
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case FrontPage::Kind::Main:
      return true;
    case FrontPage::Kind::Slot:
    case FrontPage::Kind::ImportConfirm:
      return a.slot == b.slot && a.row == b.row;
    case FrontPage::Kind::Controls:
      return a.device == b.device && a.waiting == b.waiting && a.cursor == b.cursor;
    default:
      return a.cursor == b.cursor;
  }
}

FrontState::FrontState(const Settings& settings, std::span<const formats::KnownDump> dumps)
    : key_bindings(bindings_over_defaults(platform_sdl3::default_key_bindings(), settings.key_bindings)),
      pad_bindings(bindings_over_defaults(platform_sdl3::default_pad_bindings(), settings.pad_bindings)),
      upscale(settings.upscale),
      trail(settings.trail),
      color(settings.color),
      filter(settings.filter),
      scale(settings.scale),
      fullscreen(settings.fullscreen ? 1 : 0),
      mode(settings.enhanced ? 1 : 0),
      enhancements(settings.enhancements),
      volume(settings.volume),
      touch_size(settings.touch_size),
      touch_opacity(settings.touch_opacity),
      dumps_(dumps.begin(), dumps.end()) {
  // The ROM is read and identified now, so rom_status is ready before the first draw; a path that
  // cannot be queried leaves rom_path unset.
  if (settings.rom && queryable(*settings.rom)) set_rom(*settings.rom);
  if (settings.translation && queryable(*settings.translation)) load_translation(*settings.translation);
  // The starting cursor row depends on whether the saved ROM is usable.
  if (rom_usable()) main_cursor = 5;
}

Settings FrontState::to_settings() const {
  Settings s;
  // Only entries that differ from a default are stored; the constructor merges them back over the
  // defaults.
  s.key_bindings = changed_bindings(key_bindings, platform_sdl3::default_key_bindings());
  s.pad_bindings = changed_bindings(pad_bindings, platform_sdl3::default_pad_bindings());
  s.rom = rom_path;
  s.translation = translation_path;
  s.scale = scale;
  // fullscreen and mode are held as integers: any nonzero value is saved as true.
  s.fullscreen = fullscreen != 0;
  s.enhanced = mode != 0;
  s.enhancements = enhancements;
  s.trail = trail;
  s.upscale = upscale;
  s.color = color;
  s.filter = filter;
  s.volume = volume;
  s.touch_size = touch_size;
  s.touch_opacity = touch_opacity;
  return s;
}

std::string FrontState::text(std::string_view key) const {
  // The screen speaks the language of the translation a game started now would play.
  if (const game::Catalogue* catalogue = shown_translation().catalogue) {
    // A key the catalogue lacks falls back to the launcher's own text, and a key that neither
    // knows gives an empty string.
    if (auto translated = game::Translation::port_text(*catalogue, key)) return std::move(*translated);
  }
  return std::string(game::port_text_default(key).value_or(""));
}

FrontState::ShownTranslation FrontState::shown_translation() const {
  const auto catalogue_of = [](const std::optional<game::Catalogue>& c) { return c ? &*c : nullptr; };
  // The order is: a chosen translation that parsed; then the command line's translation, parsed or
  // not; then a chosen translation that did not parse, with no catalogue; else nothing. So a
  // chosen but unreadable file gives way to a command-line one.
  if (translation_path && translation) return {&*translation_path, catalogue_of(translation), false};
  if (command.translation) return {&*command.translation, catalogue_of(command_translation), true};
  if (translation_path) return {&*translation_path, nullptr, false};
  return {};
}

bool FrontState::can_play() const {
  // A game given a translation it cannot read ends the whole program; the screen refuses it instead.
  const ShownTranslation shown = shown_translation();
  // Only a command-line translation that failed to parse blocks Play; a chosen one that failed has
  // from_command_line false and does not.
  return rom_usable() && !(shown.from_command_line && shown.catalogue == nullptr);
}

std::optional<std::vector<std::uint8_t>> read_rom_bytes(const fs::path& path) {
  // A cartridge addresses at most 32 MiB; a bigger file is no ROM and is never read into memory.
  auto bytes = base::read_whole_file(path, formats::kMaxRomBytes);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

void FrontState::set_rom(const fs::path& path) {
  const auto bytes = read_rom_bytes(path);
  // rom_path is set even when the file cannot be read, so the screen keeps showing the path with
  // the Unreadable status.
  rom_status = bytes ? rom_status_of(*bytes, dumps_) : RomStatus::Unreadable;
  rom_path = path;
}

namespace {

// A PO file's catalogue; none when it cannot be read, is not UTF-8 or does not parse.
std::optional<game::Catalogue> read_catalogue(const fs::path& path) {
  const auto bytes = base::read_whole_file(path, game::kMaxPoFileBytes);
  if (!bytes) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // Any failure collapses into none, and no reason is kept.
  if (!base::utf8_decode(text)) return std::nullopt;
  auto catalogue = game::parse_po(text);
  if (!catalogue) return std::nullopt;
  return std::move(*catalogue);
}

}  // namespace

void FrontState::load_translation(const fs::path& path) {
  // The path is kept even when the catalogue is none; this is how shown_translation tells a chosen
  // but unreadable file from no choice at all.
  translation = read_catalogue(path);
  translation_path = path;
}

void FrontState::set_command_files(CommandFiles files) {
  command = std::move(files);
  // The catalogue is parsed once here, so shown_translation and text need no file access later.
  command_translation = command.translation ? read_catalogue(*command.translation) : std::nullopt;
}

void FrontState::set_status(std::string_view key, std::optional<std::string> reason) {
  status_key = std::string(key);
  status_reason = std::move(reason);
}

void FrontState::clear_status() {
  status_key.reset();
  status_reason.reset();
}

namespace {

// The save path a game started from here saves under: --save, else beside the chosen ROM.
fs::path front_save_path(const FrontState& state) {
  // Without --save, rom_path must be set because it is dereferenced. Example: ROM "games/a.rom"
  // saves to "games/a.sav".
  return state.command.save ? *state.command.save : fs::path(*state.rom_path).replace_extension("sav");
}

}  // namespace

std::vector<NamedFile> front_run_files(const FrontState& state, const std::optional<fs::path>& settings) {
  return run_files(RunChoice{settings, state.rom_path, state.translation_path, state.command});
}

NamedFile front_slot(const FrontState& state, std::uint64_t slot) {
  const bool from_save_option = state.command.save.has_value();
  const fs::path save = front_save_path(state);
  // The autosave row gets its own file; every other row number is narrowed to a 32-bit slot index.
  return slot == kAutosave ? autosave_file(save, from_save_option)
                           : slot_file(save, static_cast<std::uint32_t>(slot), from_save_option);
}

NamedFile front_backup(const FrontState& state, std::uint64_t slot) {
  return backup_file(front_save_path(state), front_slot(state, slot));
}

bool is_content_address(const fs::path& path) {
  const std::string text =
      base::utf8_lossy(std::span(reinterpret_cast<const std::uint8_t*>(path.native().data()), path.native().size()));
  // The native path is decoded lossily, so a path that is not UTF-8 can still be tested for the
  // prefix.
  return text.starts_with("content://");
}

fs::path import_picked_file(const fs::path& path, std::string_view name, const std::optional<fs::path>& settings_folder,
                            const PickedFileReader& read, std::span<const NamedFile> kept, std::ostream& err) {
  // An ordinary file path needs no copy and is used where it is.
  if (!is_content_address(path)) return path;
  // Each failure from here on returns the original address instead of the copy, so the caller
  // always gets a path to try.
  if (!settings_folder || !safe_copy_name(name)) return path;
  const fs::path copy = *settings_folder / std::string(name);
  // The copy must not land on any file in kept; a refusal is reported on err but does not stop the
  // import.
  if (auto checked = check_output({"the copy of the picked file", copy}, kept); !checked) {
    err << "Import:     " << base::shown_text(checked.error()) << '\n' << std::flush;
    return path;
  }
  const auto bytes = read(path);
  if (!bytes) return path;
  // The bytes are read before the copy is written, so a read failure leaves any existing copy
  // untouched.
  if (!base::replace_file(copy, *bytes)) return path;
  return copy;
}

std::string po_language_code(std::string_view text) {
  const std::size_t at = text.find("Language:");
  if (at == std::string_view::npos) return {};
  // 9 is the length of "Language:". Example: "Language: pt_BR\n" skips the space and returns
  // "pt_BR", while "Language:\n" with nothing after it gives "".
  std::size_t i = at + 9;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                             text[i] == '\f' || text[i] == '\v')) {
    ++i;
  }
  std::size_t end = i;
  while (end < text.size() && code_char(text[end])) ++end;
  return std::string(text.substr(i, end - i));
}

void take_picked_translation(FrontState& state, const fs::path& path, const PickedFileReader& read,
                             std::span<const NamedFile> kept, std::ostream& err) {
  std::string code;
  // The file is read here only for its language code, and import_picked_file reads it again to
  // copy it. Example: code "de" names the copy "de.po", and no code gives "translation.po".
  if (const auto bytes = read(path)) code = po_language_code(base::utf8_lossy(*bytes));
  const std::string name = (code.empty() ? std::string("translation") : code) + ".po";
  state.load_translation(import_picked_file(path, name, state.settings_folder, read, kept, err));
}

std::size_t translation_row_count(const FrontState& state) {
  const bool listed = state.language_list && state.language_list->has_value();
  // Two fixed rows come before the listed languages: three listed languages give five rows, and no
  // list gives two.
  return 2 + (listed ? (*state.language_list)->size() : 0);
}

void save_settings(const FrontState& state, const std::optional<fs::path>& path, std::ostream& err,
                   std::set<std::string>& told) {
  // Without a settings path nothing is written and nothing is said.
  if (!path) return;
  // Each change of a setting writes the file again: a reason already given is not repeated.
  const auto tell = [&err, &told](std::string line) {
    // told belongs to the caller, so it spans calls: each distinct line is printed at most once
    // for as long as the caller keeps the set.
    if (told.insert(line).second) err << line << '\n' << std::flush;
  };
  // A settings file linked to the translation would become settings text, and the next Play could not
  // read the translation: such a file is left as it is.
  if (auto checked = check_settings_write(*path, front_run_files(state, path)); !checked) {
    tell("Settings:   " + base::shown_text(checked.error()));
    return;
  }
  if (auto written = write_settings(state.to_settings(), *path); !written) {
    tell(fmt::format("Settings:   cannot write {}: {}", base::shown_path(*path), written.error()));
  }
}

}  // namespace launcher
