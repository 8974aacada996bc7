/*
 * Drives a launcher run from parsed arguments to its end. run answers help and version, sends a
 * run without a ROM to the front screen, and otherwise calls launch. launch reads, identifies and
 * reports the ROM, then either previews a string or exports a translation template without a
 * window, or calls play_game. play_game checks the save path and every output path before building
 * the game. It then attaches save storage, reporting hooks, achievements, a translation and the
 * play mode, and either dumps one frame or runs the game loop in a window. An SdlPlatform passed
 * in is used instead of opening a new one.
 */
#include "launcher/launch.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <system_error>

#include "base/file_io.hpp"
#include "base/format.hpp"
#include "base/shown_text.hpp"
#include "base/utf8.hpp"
#include "extraction/tellan_text.hpp"
#include "game-core/text/latin_font.hpp"
#include "game-core/text/po.hpp"
#include "game-core/text/po_template.hpp"
#include "game-core/text/port_text.hpp"
#include "launcher/file_guard.hpp"
#include "launcher/frame_dump.hpp"
#include "launcher/front/front_run.hpp"
#include "launcher/hooks.hpp"
#include "launcher/overlays.hpp"
#include "launcher/run_files.hpp"
#include "launcher/sdl_port.hpp"
#include "platform-sdl3/files.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

// The whole file, or the reason under `context` and the path.
base::Expected<std::vector<std::uint8_t>, Error> read_file(const fs::path& path, std::uint64_t limit,
                                                           std::string_view context) {
  // The size limit makes an oversized file fail here rather than be read whole.
  auto bytes = base::read_whole_file(path, limit);
  if (!bytes) {
    // The read reason is wrapped under, for example, "cannot read ROM" followed by the shown path.
    return base::Unexpected(
        Error(to_string(bytes.error())).context(fmt::format("{} {}", context, base::shown_path(path))));
  }
  return std::move(*bytes);
}

// The refusal texts come straight from the launcher's table: no translation is loaded yet.
Error refusal(std::string_view key) { return Error(std::string(game::port_text_default(key).value_or(key))); }

}  // namespace

base::Expected<std::vector<std::uint8_t>, Error> read_rom(const fs::path& path) {
  return read_file(path, formats::kMaxRomBytes, "cannot read ROM");
}

base::Expected<std::string, Error> read_translation(const fs::path& path) {
  auto bytes = read_file(path, game::kMaxPoFileBytes, "cannot read translation");
  if (!bytes) return base::Unexpected(std::move(bytes).error());
  // The bytes are copied as they are; their validity is checked next.
  std::string text(bytes->begin(), bytes->end());
  // A catalogue in another encoding would put its bytes into the game's texts unchecked.
  if (!base::utf8_decode(text)) {
    return base::Unexpected(
        Error("the file is not UTF-8 text").context(fmt::format("cannot read translation {}", base::shown_path(path))));
  }
  return text;
}

std::string printable(std::string_view text) {
  std::u32string decoded = base::utf8_decode_lossy(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  // C0 controls, DEL and C1 controls all become U+FFFD, so header text holds only printable
  // characters. Example: "AB" followed by byte 0x07 prints as "AB" and U+FFFD.
  for (char32_t& c : decoded) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) c = U'\uFFFD';
  }
  return base::utf8_encode(decoded);
}

std::vector<std::string> identity_report(const formats::RomIdentity& identity) {
  const formats::RomHeader& h = identity.header;
  std::vector<std::string> lines;
  lines.push_back(fmt::format("Title:      {}", identity.game));
  lines.push_back(fmt::format("Header:     {} ({}, {} v{})", printable(h.title), printable(h.game_code),
                              printable(h.maker_code), h.version));
  lines.push_back(fmt::format("SHA-1:      {}", identity.sha1));
  // A ROM of the right title but no known dump is reported here and then refused by
  // identify_and_report.
  lines.push_back(identity.dump
                      ? fmt::format("Dump:       verified ({} rev {})", identity.dump->region, identity.dump->revision)
                      : std::string("Dump:       not the supported dump"));
  return lines;
}

base::Expected<formats::RomIdentity, Error> identify_and_report(std::span<const std::uint8_t> rom,
                                                                const fs::path& rom_path,
                                                                std::span<const formats::KnownDump> dumps,
                                                                std::ostream& out) {
  auto identity = formats::identify_rom(rom, dumps);
  if (!identity) {
    // The error names the header's own title and game code.
    return base::Unexpected(Error(printable(to_string(identity.error())))
                                .context(fmt::format("cannot identify ROM {}", base::shown_path(rom_path))));
  }
  // The report is printed before the checks below, so even a refused cartridge shows its title,
  // header and digest.
  for (const std::string& line : identity_report(*identity)) out << line << '\n';
  out << std::flush;
  if (identity->game != formats::GameTitle::VorakTellan) return base::Unexpected(refusal("port/launcher/rom-other"));
  if (!identity->dump) {
    Error refused = refusal("port/launcher/rom-unsupported");
    // Without a single digest every cartridge is unknown: the refusal alone does not say why.
    const bool no_digests =
        std::all_of(dumps.begin(), dumps.end(), [](const formats::KnownDump& d) { return d.sha1.empty(); });
    if (no_digests) refused = Error(refused.messages().front() + "\n" + std::string(kNoDigestsLine));
    return base::Unexpected(std::move(refused));
  }
  return std::move(*identity);
}

SavePaths save_paths(const fs::path& rom_path, const std::optional<fs::path>& save_path, std::uint32_t slots) {
  SavePaths paths;
  // Example: ROM "games/a.rom" with no --save gives "games/a.sav" and achievements
  // "games/a.achievements".
  paths.save = save_path ? *save_path : fs::path(rom_path).replace_extension("sav");
  // Slot paths are indexed from 0; setup_save_storages reports them from 1.
  for (std::uint32_t i = 0; i < slots; ++i) paths.slots.push_back(platform::slot_path(paths.save, i));
  paths.autosave = platform::autosave_path(paths.save);
  paths.achievements = fs::path(paths.save).replace_extension("achievements");
  return paths;
}

const std::optional<fs::path>& played_translation(const LaunchOptions& options) {
  // chosen_translation, when set, wins over translation_path.
  return options.chosen_translation ? options.chosen_translation : options.translation_path;
}

std::vector<NamedFile> launch_files(const LaunchOptions& options, const std::optional<fs::path>& settings) {
  return run_files(RunChoice{settings, options.rom_path, played_translation(options), command_files(options)});
}

base::Expected<void, Error> check_output_paths(const LaunchOptions& options, const SavePaths& paths,
                                               const std::optional<fs::path>& settings) {
  const std::vector<NamedFile> files = launch_files(options, settings);
  const auto checked = [](base::Expected<void, std::string> result) -> base::Expected<void, Error> {
    if (!result) return base::Unexpected(Error(std::move(result).error()));
    return {};
  };
  // A picture or a template in place of the cartridge, a translation, the settings, a save or a
  // backup loses it.
  if (options.dump_path) {
    // The dump path is checked against every file the run names.
    if (auto ok = checked(check_output({"the frame dump", *options.dump_path}, files)); !ok) return ok;
  }
  if (options.export_template) {
    const NamedFile output{"the template", options.export_template->template_path};
    if (auto ok = checked(check_output(output, files)); !ok) return ok;
  }
  // A preview or template run starts no game, so its save files are never written and need no
  // check.
  if (options.string_id || options.export_template) return {};
  // A game rewrites each of its save files, which may be only itself: the entries of the list that
  // are the slots it has, its autosave and its achievements, by their role.
  const bool from_save_option = options.save_path.has_value();
  std::vector<NamedFile> written;
  for (const NamedFile& file : files) {
    // Only entries of the same origin as this run's save path are its own: with --save, entries
    // derived from the ROM are skipped, and without it the reverse.
    if (file.from_save_option != from_save_option) continue;
    // Slots beyond the number this run has are never written, so they are not checked.
    const bool slot = file.role == FileRole::Slot && file.slot < paths.slots.size();
    if (slot || file.role == FileRole::Autosave || file.role == FileRole::Achievements) written.push_back(file);
  }
  for (const NamedFile& file : written) {
    if (auto ok = checked(check_write(file, files, written)); !ok) return ok;
  }
  return {};
}

base::Expected<void, Error> check_save_path(const std::optional<fs::path>& save_path) {
  if (!save_path) return {};
  std::error_code error;
  // "dir" and "dir/" would give the slots hidden names inside the folder ("dir/.2", "dir/.auto").
  if (!save_path->has_filename() || fs::is_directory(*save_path, error)) {
    return base::Unexpected(
        Error(fmt::format("--save {} names a folder, not a save file", base::shown_path(*save_path))));
  }
  return {};
}

void setup_save_storages(const SavePaths& paths, LaunchedGame& game, std::ostream& out) {
  std::vector<std::unique_ptr<platform::SaveStorage>> slots;
  for (std::size_t i = 0; i < paths.slots.size(); ++i) {
    // Slots are shown from 1: paths.slots[0] is reported as slot 1.
    out << fmt::format("Save:       slot {} in {}\n", i + 1, base::shown_path(paths.slots[i]));
    slots.push_back(std::make_unique<platform_sdl3::FileStorage>(paths.slots[i]));
  }
  game.set_slot_storages(std::move(slots));
  out << fmt::format("Save:       autosave in {}\n", base::shown_path(paths.autosave)) << std::flush;
  game.start_save_writer(std::make_unique<platform_sdl3::FileStorage>(paths.autosave));
}

std::string mode_words(const game::PlayMode& mode) {
  // Classic mode has no enhancements to list.
  if (!mode.enhanced) return "Classic";
  const game::Enhancements& e = *mode.enhanced;
  const auto on = [](bool b) { return b ? "on" : "off"; };
  // Words for a reader; the record's debug text is for the code's own tests.
  return fmt::format(
      "Enhanced (battle animations {}, damage numbers {}, auto text {}, autosave {}, weapon reach {}, "
      "fast forward {}x)",
      on(e.battle_animations), on(e.damage_numbers), on(e.auto_text), on(e.autosave), on(e.weapon_reach),
      e.fast_forward);
}

game::PlayMode play_mode_from_settings(const Settings& settings) {
  // settings.enhancements is kept even while classic mode is chosen and applies only when enhanced
  // is set.
  return settings.enhanced ? game::PlayMode::with(settings.enhancements) : game::PlayMode::classic();
}

std::size_t count_template_messages(std::string_view text) {
  std::size_t count = 0;
  // Each message's msgctxt line follows a newline, and the search resumes one past each match.
  // Example: "\nmsgctxt a\n…\nmsgctxt b" counts 2.
  for (std::size_t at = text.find("\nmsgctxt "); at != std::string_view::npos; at = text.find("\nmsgctxt ", at + 1)) {
    ++count;
  }
  return count;
}

base::Expected<void, Error> export_template_mode(std::span<const std::uint8_t> rom, const ExportTemplate& request,
                                                 std::ostream& out) {
  std::vector<game::TableSpec> specs;
  if (request.table_specs.empty()) {
    // When no specs are named, the default tables are used.
    specs = game::default_table_specs();
  } else {
    for (const std::string& word : request.table_specs) {
      auto spec = game::parse_table_spec(word);
      // A spec is one line of nothing: its syntax error is at line 0.
      if (!spec) return base::Unexpected(Error::from(game::TranslationError{game::TranslationError::Syntax{0, word}}));
      specs.push_back(std::move(*spec));
    }
  }
  // The full template is built first; the loop below exports each named spec alone only to see
  // whether it selects anything.
  auto text = game::export_po_template(rom, specs);
  if (!text) return base::Unexpected(Error::from(text.error()));
  // A reversed range or one past the table's end reads as a spec but selects nothing. Each named spec
  // must select a message of its own, or the template would silently lack what was asked for.
  std::string empty;
  std::size_t empty_count = 0;
  // specs[i] lines up with request.table_specs[i] because the specs were parsed in the same order.
  // With no named specs the loop does not run, and the defaults are not checked.
  for (std::size_t i = 0; i < request.table_specs.size(); ++i) {
    auto alone = game::export_po_template(rom, std::span(&specs[i], 1));
    if (!alone) return base::Unexpected(Error::from(alone.error()));
    if (count_template_messages(*alone) > 0) continue;
    // Example: specs "a" and "b" that both select nothing give "the table specs a, b select no
    // message".
    empty += (empty_count++ == 0 ? "" : ", ") + base::shown_text(request.table_specs[i]);
  }
  if (empty_count > 0) {
    return base::Unexpected(
        Error(fmt::format("the table spec{} {} select{} no message: {} is not written", empty_count == 1 ? "" : "s",
                          empty, empty_count == 1 ? "s" : "", base::shown_path(request.template_path))));
  }
  // Nothing is written when any spec is empty, so a template missing a requested part never
  // replaces an existing file.
  if (auto written = write_whole_file(request.template_path, *text,
                                      fmt::format("cannot write template {}", base::shown_path(request.template_path)));
      !written) {
    return written;
  }
  // The count is taken from the full text that was written.
  out << fmt::format("Template:   {} messages written to {}\n", count_template_messages(*text),
                     base::shown_path(request.template_path))
      << std::flush;
  return {};
}

base::Expected<std::optional<platform_sdl3::SdlPlatform>, Error> play_game(
    SharedRom rom, const LaunchOptions& options, std::optional<platform_sdl3::SdlPlatform> platform,
    std::optional<Settings> settings, const LaunchEnv& env) {
  using Result = base::Expected<std::optional<platform_sdl3::SdlPlatform>, Error>;
  // The paths are checked before anything is built, so a refused save path costs nothing.
  if (auto checked = check_save_path(options.save_path); !checked) return base::Unexpected(std::move(checked).error());
  // One SavePaths serves both the output checks and the storages attached below.
  const SavePaths paths = save_paths(*options.rom_path, options.save_path, options.slots);
  // The locator is called once here for the output checks; the mode keeper installed below calls
  // its own locator again on each mode change.
  const std::optional<fs::path> settings_file = user_settings_locator()();
  if (auto checked = check_output_paths(options, paths, settings_file); !checked) {
    return base::Unexpected(std::move(checked).error());
  }

  // A frame dump or the room option starts in the first room instead of at the logo.
  auto made = env.make_game(std::move(rom), options.dump_path.has_value() || options.room);
  if (!made) return base::Unexpected(std::move(made).error());
  LaunchedGame& game = **made;

  setup_save_storages(paths, game, env.out);
  game::install_hook(game.hooks(), std::make_unique<StorageReport>(env.out, env.err));
  // The settings file is rewritten on a mode change: never over another file the run reads.
  game::install_hook(game.hooks(), std::make_unique<ModeKeeper>(user_settings_locator(), env.err,
                                                                launch_files(options, settings_file)));
  env.out << fmt::format("Save:       achievements in {}\n", base::shown_path(paths.achievements)) << std::flush;
  game.attach_achievements(std::make_unique<platform_sdl3::FileStorage>(paths.achievements), paths.achievements);

  // The translation is read, parsed and installed only after the saves and hooks are set up; each
  // failure ends the launch with the path in its context.
  if (const std::optional<fs::path>& translation = played_translation(options)) {
    auto text = read_translation(*translation);
    if (!text) return base::Unexpected(std::move(text).error());
    auto catalogue = game::parse_po(*text);
    if (!catalogue) {
      return base::Unexpected(Error::from(catalogue.error())
                                  .context(fmt::format("cannot parse translation {}", base::shown_path(*translation))));
    }
    // The messages are counted before the catalogue is moved into the game.
    const std::size_t messages = catalogue->message_count();
    auto warnings = game.install_translation(std::move(*catalogue));
    if (!warnings) {
      return base::Unexpected(std::move(warnings).error().context(
          fmt::format("cannot install translation {}", base::shown_path(*translation))));
    }
    env.out << fmt::format("Translation: {} messages from {}\n", messages, base::shown_path(*translation))
            << std::flush;
    // Installation warnings go to the error stream but do not stop the run.
    for (const std::string& warning : *warnings) env.err << fmt::format("Translation: {}\n", base::shown_text(warning));
    env.err << std::flush;
  }

  // Settings passed in by the caller are used as given; otherwise they are loaded now.
  if (!settings) settings = load_settings(env.err);
  const game::PlayMode mode = play_mode_from_settings(*settings);
  game.set_play_mode(mode);
  env.out << "Mode:       " << mode_words(mode) << '\n' << std::flush;

  // A frame dump draws only the first frame, writes it, and returns with no platform, without ever
  // opening a window.
  if (options.dump_path) {
    platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
    game.draw(frame);
    if (auto written = write_ppm(*options.dump_path, frame); !written) {
      return base::Unexpected(std::move(written).error());
    }
    return Result(std::nullopt);
  }

  // A platform handed in is reused as it stands; only a newly opened one gets the settings applied
  // here.
  if (!platform) {
    auto opened =
        open_platform(kProgramTitle, platform::kScreenWidth, platform::kScreenHeight, settings->scale, env.err);
    if (!opened) return base::Unexpected(std::move(opened).error());
    if (auto applied = apply_settings_to_platform(*opened, *settings); !applied) {
      return base::Unexpected(Error::from(applied.error()));
    }
    platform = std::move(*opened);
  }
  const game::LatinFont font;
  // Overlay texts are looked up through the game's hooks, so they follow whatever translation the
  // game has installed.
  LauncherOverlays overlays(font, [&game](std::string_view key) { return game_port_text(game.hooks(), key); });
  // font and overlays live in this stack frame, so the loop must finish before play_game returns.
  return run_game_loop(std::move(*platform), game, *settings, options.touch, &overlays, env.err);
}

base::Expected<std::optional<platform_sdl3::SdlPlatform>, Error> launch(
    const LaunchOptions& options, std::optional<platform_sdl3::SdlPlatform> platform, std::optional<Settings> settings,
    const LaunchEnv& env) {
  using Result = base::Expected<std::optional<platform_sdl3::SdlPlatform>, Error>;
  // A missing ROM path is a usage error here, although run sends that case to the front screen
  // before calling launch.
  if (!options.rom_path) return base::Unexpected(usage_error());
  auto read = read_rom(*options.rom_path);
  if (!read) return base::Unexpected(std::move(read).error());
  const SharedRom rom = std::make_shared<const std::vector<std::uint8_t>>(std::move(*read));
  auto identity = identify_and_report(*rom, *options.rom_path, env.dumps, env.out);
  if (!identity) return base::Unexpected(std::move(identity).error());
  // The title is formatted from the identified game and is used only by the preview.
  const std::string title = fmt::format("{}", identity->game);

  if (options.string_id || options.export_template) {
    // Neither needs the window.
    platform.reset();
    const SavePaths paths = save_paths(*options.rom_path, options.save_path, options.slots);
    if (auto checked = check_output_paths(options, paths, user_settings_locator()()); !checked) {
      return base::Unexpected(std::move(checked).error());
    }
    // A preview ignores --translation and says so on the error stream.
    if (options.string_id && options.translation_path) {
      env.err << fmt::format("Translation: {} is not read: a preview shows the cartridge's own text\n",
                             base::shown_path(*options.translation_path))
              << std::flush;
    }
    auto done = options.string_id ? preview_string(*rom, *options.string_id, title, options.dump_path)
                                  : export_template_mode(*rom, *options.export_template, env.out);
    if (!done) return base::Unexpected(std::move(done).error());
    return Result(std::nullopt);
  }
  // The shared ROM is passed on to play_game, together with any platform and settings.
  return play_game(rom, options, std::move(platform), std::move(settings), env);
}

base::Expected<void, Error> run(std::span<const OsString> args, const LaunchEnv& env) {
  auto options = parse_args(args);
  if (!options) return base::Unexpected(std::move(options).error());
  // Asked for, the usage is the answer and not a fault.
  if (options->help) {
    env.out << usage_text() << '\n' << std::flush;
    return {};
  }
  if (options->version) {
    env.out << version_line() << '\n' << std::flush;
    return {};
  }
  if (!options->rom_path) {
    // The save pages import into the --save slots and the game started from them saves there: a folder
    // would give them hidden names inside it ("dir/.2") that no game ever loads.
    if (auto checked = check_save_path(options->save_path); !checked) return checked;
    // With no ROM, --dump writes only the front screen's picture; otherwise the front screen runs.
    if (options->dump_path) return dump_front_screen(*options->dump_path, command_files(*options), env);
    return run_front_screen(*options, env);
  }
  // launch is called with no platform and no settings, so it opens its own window and loads the
  // settings itself.
  auto launched = launch(*options, std::nullopt, std::nullopt, env);
  if (!launched) return base::Unexpected(std::move(launched).error());
  // A ROM given on the command line ends the process when its game ends; the window closes here.
  return {};
}

int launcher_main(int argc, char** argv, const LaunchEnv& env) {
  std::vector<OsString> args;
  // argv[0] is skipped.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  if (auto ran = run(args, env); !ran) {
    // Any error is printed as one report and gives exit status 1; success gives 0.
    env.err << error_report(ran.error()) << '\n' << std::flush;
    return 1;
  }
  return 0;
}

}  // namespace launcher
