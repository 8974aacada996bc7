#include "launcher/command_line.hpp"

#include <fmt/format.h>

#include "base/number.hpp"
#include "base/utf8.hpp"

namespace launcher {
namespace {

constexpr std::string_view kUsage =
    "usage: launcher [<rom-path> [string-id]] [--version] [--room] [--dump <frame.ppm>] [--save <file.sav>] [--slots "
    "<n>] [--translation <file.po>] [--touch] [--export-template <file.pot> [table[:first-last]...]]\n"
    "  without a ROM the launcher shows its own screen to choose the ROM, a translation and the options (keys, gamepad "
    "buttons, window size, fullscreen, filter, volume), remembered in the user's settings folder, which the game given "
    "a ROM here plays with too; without a string id the launcher boots the game (arrows move, X = A, Z = B, Return = "
    "Start, Backspace = Select, A = L, S = R, Space = the enhanced mode's fast forward and M = mute (a press turns the "
    "sound off or on again) by default, or the keys chosen in the launcher's options, and any gamepad: its D-pad or "
    "left stick moves, its right face button is A, the bottom one B, Start, Back = Select, the shoulders L and R and "
    "the right stick's click the fast forward, unless chosen otherwise; Esc asks whether to quit; in a build with the "
    "debug-mode feature, F10 turns a debugging mode on and off: the roaming enemies are intangible, to walk through "
    "them without battles, and the protagonist's attacks beat what they hit); --room skips to the first room; --save "
    "keeps the save in that file instead of next to the ROM with the extension .sav, the way emulators do; --slots "
    "sets the save slots (4 by default, 1 for the original's single save): slot 1 is that .sav and slot n the same "
    "name with .n before the extension, each a save an emulator can load; --version prints the port's version; "
    "--translation shows the messages of a PO file; --touch shows the on-screen pad for touch screens, as Android "
    "always does (with SDL_MOUSE_TOUCH_EVENTS=1 the mouse plays the fingers); --export-template writes the PO template "
    "of the given tables (title, name-entry, pause-menu, dialogue, battle, battle-text, battle-menu, battle-label, "
    "item, name, part, system, vorak-guide, character-guide), and the port's own messages (port), by default the "
    "title, the name entry, dialogue 30-41 and the port's messages";

bool is_utf8(std::string_view text) { return base::utf8_decode(text).has_value(); }

std::string lossy(std::string_view text) {
  return base::utf8_lossy(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

std::string_view usage_text() { return kUsage; }

Error usage_error() { return Error(std::string(kUsage)); }

std::string version_line() { return fmt::format("{} {}", kProgramTitle, TELLAN_VERSION); }

std::string_view version_number() { return TELLAN_VERSION; }

base::Expected<LaunchOptions, Error> parse_args(std::span<const OsString> args) {
  LaunchOptions options;
  std::size_t i = 0;
  // Replacement characters never turn a first argument into one beginning with "--" or back.
  if (!args.empty() && !lossy(args[0]).starts_with("--")) {
    options.rom_path = std::filesystem::path(args[0]);
    i = 1;
  }
  const auto fail = [] { return base::Unexpected(usage_error()); };
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!is_utf8(arg)) return fail();
    const bool has_value = i + 1 < args.size();
    if (arg == "--dump" || arg == "--save" || arg == "--translation") {
      if (!has_value) return fail();
      std::filesystem::path value(args[++i]);
      if (arg == "--dump") {
        options.dump_path = std::move(value);
      } else if (arg == "--save") {
        options.save_path = std::move(value);
      } else {
        options.translation_path = std::move(value);
      }
    } else if (arg == "--slots") {
      if (!has_value || !is_utf8(args[i + 1])) return fail();
      const auto n = base::parse_decimal(args[++i], 9);
      if (!n || *n == 0) return fail();
      options.slots = static_cast<std::uint32_t>(*n);
    } else if (arg == "--export-template") {
      if (!has_value) return fail();
      ExportTemplate exported{std::filesystem::path(args[++i]), {}};
      // Everything after the template path is a table spec, even what looks like an option.
      for (++i; i < args.size(); ++i) exported.table_specs.push_back(lossy(args[i]));
      options.export_template = std::move(exported);
      break;
    } else if (arg == "--room") {
      options.room = true;
    } else if (arg == "--touch") {
      options.touch = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg.starts_with("--")) {
      return fail();
    } else {
      options.string_id = arg;
    }
  }
  return options;
}

}  // namespace launcher
