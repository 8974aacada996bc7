#include "launcher/command_line.hpp"

#include <fmt/format.h>

#include "base/number.hpp"
#include "base/shown_text.hpp"
#include "base/utf8.hpp"

namespace launcher {
namespace {

// A synopsis and one line per option. The keys, files and the front screen are the README's.
constexpr std::string_view kUsage =
    "usage: launcher [<rom-path> [<string-id>]] [options]\n"
    "  without a ROM             the front screen: choose the ROM, a translation, the mode and the options\n"
    "  <rom-path>                play that cartridge image (Esc asks whether to quit)\n"
    "  <string-id>               show one ROM message untranslated, e.g. dialogue_00030, and play nothing\n"
    "  --room                    start in the first room instead of the logo\n"
    "  --dump <frame.ppm>        write the first picture (without a ROM: the front screen) instead of a window\n"
    "  --save <file.sav>         keep slot 1 in that file instead of beside the ROM with the extension .sav\n"
    "  --slots <n>               save slots, 1 to 9 (4 by default); slot n has .n before .sav\n"
    "  --translation <file.po>   show the messages of a PO file\n"
    "  --touch                   show the on-screen pad for touch screens\n"
    "  --export-template <file.pot> [table[:first-last]...]\n"
    "                            write the ROM's PO template (by default title, name-entry, dialogue:30-41 and port)\n"
    "  --version                 print the version\n"
    "  --help, -h                print this text";

bool is_utf8(std::string_view text) { return base::utf8_decode(text).has_value(); }

std::string lossy(std::string_view text) {
  return base::utf8_lossy(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

std::string_view usage_text() { return kUsage; }

Error usage_error() { return Error(std::string(kUsage)); }

Error usage_error(std::string_view problem) { return Error(fmt::format("{}\n{}", base::shown_text(problem), kUsage)); }

std::string version_line() { return fmt::format("{} {}", kProgramTitle, TELLAN_VERSION); }

std::string_view version_number() { return TELLAN_VERSION; }

base::Expected<LaunchOptions, Error> parse_args(std::span<const OsString> args) {
  LaunchOptions options;
  std::size_t i = 0;
  // Replacement characters never turn a first argument into one beginning with "--" or back.
  // "-h" is the one short option: it asks for help, and no ROM is named that.
  if (!args.empty() && !lossy(args[0]).starts_with("--") && args[0] != "-h") {
    options.rom_path = std::filesystem::path(args[0]);
    i = 1;
  }
  const auto fail = [](std::string problem) { return base::Unexpected(usage_error(problem)); };
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!is_utf8(arg)) return fail(fmt::format("the argument {} is not UTF-8 text", arg));
    const bool has_value = i + 1 < args.size();
    if (arg == "--dump" || arg == "--save" || arg == "--translation" || arg == "--slots" ||
        arg == "--export-template") {
      if (!has_value) return fail(fmt::format("{} needs a value", arg));
    }
    if (arg == "--dump" || arg == "--save" || arg == "--translation") {
      std::filesystem::path value(args[++i]);
      if (arg == "--dump") {
        options.dump_path = std::move(value);
      } else if (arg == "--save") {
        options.save_path = std::move(value);
      } else {
        options.translation_path = std::move(value);
      }
    } else if (arg == "--slots") {
      const std::string& value = args[++i];
      const auto n = is_utf8(value) ? base::parse_decimal(value, kMaxSlots) : std::nullopt;
      if (!n || *n == 0) return fail(fmt::format("--slots takes a number from 1 to {}, not \"{}\"", kMaxSlots, value));
      options.slots = static_cast<std::uint32_t>(*n);
    } else if (arg == "--export-template") {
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
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg.starts_with("--")) {
      return fail(fmt::format("unknown option {}", arg));
    } else if (options.string_id) {
      // A preview shows one message, so a second word is a mistake (often a ROM path after an option),
      // not a choice to replace the first.
      return fail(fmt::format("one string id at a time, not \"{}\" and \"{}\"", *options.string_id, arg));
    } else {
      options.string_id = arg;
    }
  }
  // Without a ROM the front screen would open and its Play would export the remembered ROM's template
  // instead of playing: the template belongs to a cartridge named here.
  if (options.export_template && !options.rom_path) {
    return fail("--export-template needs a ROM: give its path as the first argument");
  }
  // The preview would run and the template silently go unwritten.
  if (options.export_template && options.string_id) {
    return fail("a string id shows one message and --export-template writes a template: give one of them");
  }
  return options;
}

}  // namespace launcher
