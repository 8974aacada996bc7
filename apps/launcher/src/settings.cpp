#include "launcher/settings.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <system_error>

#include "base/file_io.hpp"
#include "base/number.hpp"
#include "base/shown_text.hpp"
#include "base/utf8.hpp"
#include "platform-sdl3/files.hpp"
#include "platform-sdl3/sdl_platform.hpp"

namespace launcher {
namespace {

namespace sf = screen_filters;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The Unicode White_Space characters.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::size_t sequence_length(std::uint8_t lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

char32_t code_point(std::string_view sequence) {
  const auto decoded = base::utf8_decode(sequence);
  return decoded && decoded->size() == 1 ? (*decoded)[0] : base::kReplacementCharacter;
}

// The text without white space at either end; the text is UTF-8.
std::string_view trim(std::string_view text) {
  while (!text.empty()) {
    const std::size_t n = std::min(sequence_length(static_cast<std::uint8_t>(text.front())), text.size());
    if (!is_white_space(code_point(text.substr(0, n)))) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    if (!is_white_space(code_point(text.substr(start)))) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::optional<std::uint64_t> decimal_in(std::string_view value, std::uint64_t type_max, std::uint64_t low,
                                        std::uint64_t high) {
  const auto n = base::parse_decimal(value, type_max);
  if (!n || *n < low || *n > high) return std::nullopt;
  return n;
}

std::optional<std::filesystem::path> optional_path(std::string_view value) {
  if (value.empty()) return std::nullopt;
  return std::filesystem::path(std::string(value));
}

void bind(std::vector<platform::Binding>& list, platform::Button button, std::string_view name) {
  std::erase_if(list, [&](const platform::Binding& b) { return b.button == button; });
  list.push_back(platform::Binding{button, std::string(name)});
}

// A binding line's list and button, or nothing for every other key.
std::optional<std::pair<std::vector<platform::Binding>*, platform::Button>> binding_key(Settings& s,
                                                                                        std::string_view key) {
  std::vector<platform::Binding>* list = nullptr;
  if (key.starts_with("key.")) {
    list = &s.key_bindings;
  } else if (key.starts_with("pad.")) {
    list = &s.pad_bindings;
  } else {
    return std::nullopt;
  }
  const platform::Button button = platform::Button::from_name(key.substr(4));
  if (button == platform::buttons::none) return std::nullopt;
  return std::pair{list, button};
}

void apply_line(Settings& s, std::string_view key, std::string_view value) {
  if (const auto binding = binding_key(s, key)) {
    if (!value.empty()) bind(*binding->first, binding->second, value);
    return;
  }
  Enhancements& e = s.enhancements;
  if (key == "rom") {
    s.rom = optional_path(value);
  } else if (key == "translation") {
    s.translation = optional_path(value);
  } else if (key == "scale") {
    if (const auto n = decimal_in(value, UINT32_MAX, 1, 6)) s.scale = static_cast<std::uint32_t>(*n);
  } else if (key == "fullscreen") {
    s.fullscreen = value == "1";
  } else if (key == "filter") {
    const platform::DisplayFilter f = platform::display_filter_from_name(value);
    s.filter = platform::display_filter_name(f) ? f : platform::DisplayFilter::Sharp;
  } else if (key == "color") {
    const sf::ColorMode c = sf::color_mode_from_name(value);
    s.color = sf::color_mode_name(c) ? c : sf::ColorMode::Original;
  } else if (key == "trail") {
    const sf::Trail t = sf::trail_from_name(value);
    s.trail = sf::trail_name(t) ? t : sf::Trail::Off;
  } else if (key == "upscale") {
    const sf::Upscale u = sf::upscale_from_name(value);
    s.upscale = sf::upscale_name(u) ? u : sf::Upscale::None;
  } else if (key == "volume") {
    if (const auto n = decimal_in(value, 255, 0, 255))
      s.volume = static_cast<std::uint8_t>(std::min<std::uint64_t>(*n, 100));
  } else if (key == "touch-size") {
    if (const auto n = decimal_in(value, 255, 60, 140)) s.touch_size = static_cast<std::uint8_t>(*n);
  } else if (key == "touch-opacity") {
    if (const auto n = decimal_in(value, 255, 20, 100)) s.touch_opacity = static_cast<std::uint8_t>(*n);
  } else if (key == "mode") {
    s.enhanced = value == "enhanced";
  } else if (key == "battle-animations") {
    e.battle_animations = value != "0";
  } else if (key == "damage-numbers") {
    e.damage_numbers = value == "1";
  } else if (key == "auto-text") {
    e.auto_text = value == "1";
  } else if (key == "autosave") {
    e.autosave = value != "0";
  } else if (key == "weapon-reach") {
    e.weapon_reach = value != "0";
  } else if (key == "fast-forward") {
    if (const auto n = decimal_in(value, 255, 2, 4)) e.fast_forward = static_cast<std::uint8_t>(*n);
  }
}

std::string os_error(int error) { return std::error_code(error, std::system_category()).message(); }

// Why a settings file gives no settings: nothing for a missing file, else the reason in words.
struct Unusable {
  std::optional<std::string> reason;
};

// The whole file as UTF-8 text; a pipe, a device, a file of more than kMaxSettingsBytes or one that
// is not UTF-8 gives its reason.
base::Expected<std::string, Unusable> read_settings_text(const std::filesystem::path& path) {
  auto bytes = base::read_whole_file(path, kMaxSettingsBytes);
  if (!bytes) {
    if (bytes.error().system_error() == ENOENT) return base::Unexpected(Unusable{});
    return base::Unexpected(Unusable{to_string(bytes.error())});
  }
  std::string text(bytes->begin(), bytes->end());
  if (!base::utf8_decode(text)) return base::Unexpected(Unusable{"the file is not UTF-8 text"});
  return text;
}

// Copies `from` into the new file `to`, made here (O_EXCL: never a name that is taken, nor through a
// link), and flushes it to the disk; EEXIST when the name is taken. A copy that fails part of the way
// is removed again: that name is this call's own.
int copy_to_new_file(const std::filesystem::path& from, const std::filesystem::path& to, mode_t mode) {
  // Without blocking: a pipe put in the file's place since it was looked at must not hold the write.
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return errno;
  if (struct stat info{}; ::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(in);
    return EINVAL;
  }
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return error;
  }
  int error = 0;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) error = errno;
      break;
    }
    for (ssize_t done = 0; done < got && error == 0;) {
      const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno != EINTR) error = errno;
      if (put > 0) done += put;
    }
    if (error != 0) break;
  }
  if (error == 0 && ::fsync(out) != 0) error = errno;
  if (::close(out) != 0 && error == 0) error = errno;
  ::close(in);
  if (error != 0) ::unlink(to.c_str());
  return error;
}

// Whether two regular files hold the same bytes (a pipe or a device never does).
bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b) {
  const int x = ::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (x < 0) return false;
  const int y = ::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (y < 0) {
    ::close(x);
    return false;
  }
  struct stat sx {
  }, sy{};
  bool same = ::fstat(x, &sx) == 0 && ::fstat(y, &sy) == 0 && S_ISREG(sx.st_mode) && S_ISREG(sy.st_mode) &&
              sx.st_size == sy.st_size;
  char bx[1 << 14], by[1 << 14];
  while (same) {
    const ssize_t got = ::read(x, bx, sizeof bx);
    if (got <= 0) {
      same = got == 0 && ::read(y, by, 1) == 0;
      break;
    }
    // Regular files give whole reads until their end.
    same =
        ::read(y, by, static_cast<std::size_t>(got)) == got && std::memcmp(bx, by, static_cast<std::size_t>(got)) == 0;
  }
  ::close(x);
  ::close(y);
  return same;
}

// Keeps `from` as `to` unless `to` exists (EEXIST then): moved there, or where the file system can
// neither move without replacing nor make a second name (FAT through FUSE), copied there whole, the
// file itself left for the caller's write to replace.
int keep_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to, mode_t mode) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a second name that fails when taken, then the first goes.
  if (::link(from.c_str(), to.c_str()) == 0) return ::unlink(from.c_str()) == 0 ? 0 : errno;
  if (errno == EEXIST) return EEXIST;
  return copy_to_new_file(from, to, mode);
}

// A settings file this reader cannot use is the user's, not the defaults' to overwrite: before the
// first write it is kept beside as "<name>.bak", and an older backup is never replaced (the write
// is refused instead). Only regular files are kept; what else stands there, and a file its owner made
// read-only, is the write's to refuse.
base::Expected<void, SettingsError> keep_unusable_file(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & S_IWUSR) == 0) return {};
  const auto text = read_settings_text(path);
  if (text || !text.error().reason) return {};
  const std::filesystem::path backup = settings_backup_path(path);
  if (const int error = keep_without_replacing(path, backup, info.st_mode & 0777); error != 0) {
    // A backup of these very bytes (a copy whose following write failed, where the file system
    // cannot move without replacing) already keeps them: the write goes on, or it would never again.
    if (error == EEXIST && same_bytes(path, backup)) return {};
    if (error == EEXIST) {
      return base::Unexpected(SettingsError(SettingsError::BackupTaken{*text.error().reason, backup}));
    }
    return base::Unexpected(SettingsError(SettingsError::Io{
        fmt::format("cannot keep the unreadable file as {}: {}", base::shown_path(backup), os_error(error))}));
  }
  return {};
}

std::string_view name_or(std::optional<std::string_view> name, std::string_view fallback) {
  return name ? *name : fallback;
}

}  // namespace

bool bindings_equal(std::span<const platform::Binding> a, std::span<const platform::Binding> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

std::string to_string(const SettingsError& e) {
  return std::visit(
      base::Overloaded{
          [](const SettingsError::Io& io) { return io.message; },
          [](const SettingsError::LineBreak& l) { return fmt::format("the setting \"{}\" holds a line break", l.key); },
          [](const SettingsError::BackupTaken& b) {
            return fmt::format("the file cannot be read ({}) and {} already holds an older one, so it is left as it is",
                               b.reason, base::shown_path(b.backup));
          },
      },
      e.kind);
}

Settings parse_settings_text(std::string_view text) {
  Settings s;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    apply_line(s, trim(line.substr(0, equals)), line.substr(equals + 1));
  }
  return s;
}

Settings parse_settings(const std::filesystem::path& path) {
  const auto text = read_settings_text(path);
  return text ? parse_settings_text(*text) : Settings{};
}

Settings parse_settings(const std::filesystem::path& path, std::ostream& warnings) {
  const auto text = read_settings_text(path);
  if (text) return parse_settings_text(*text);
  // A file that is there but gives nothing is named, so the defaults are no surprise; it is left
  // where it is until the settings are written. What that write will do is told as the write does it.
  if (text.error().reason) {
    const std::string backup = base::shown_path(settings_backup_path(path).filename());
    std::string outcome;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      outcome = ::lstat(settings_backup_path(path).c_str(), &info) == 0 && !same_bytes(path, settings_backup_path(path))
                    ? fmt::format(" and are not saved while {} holds an older backup", backup)
                    : fmt::format(", and the file is kept as {} when the settings are next written", backup);
    }
    warnings << fmt::format("Settings:   cannot read {}: {}; the built-in settings apply{}\n", base::shown_path(path),
                            *text.error().reason, outcome);
  }
  return Settings{};
}

std::filesystem::path settings_backup_path(const std::filesystem::path& path) {
  std::filesystem::path backup = path;
  backup += kSettingsBackupExtension;
  return backup;
}

base::Expected<std::string, SettingsError> settings_text(const Settings& s) {
  std::string out;
  bool line_break = false;
  std::string bad_key;
  const auto line = [&](std::string_view key, std::string_view value) {
    if (value.find_first_of("\r\n") != std::string_view::npos && !line_break) {
      line_break = true;
      bad_key = key;
    }
    out += key;
    out += '=';
    out += value;
    out += '\n';
  };
  const auto path_text = [](const std::optional<std::filesystem::path>& p) {
    return p ? base::utf8_lossy(bytes_of(p->native())) : std::string();
  };
  const auto flag = [](bool on) { return on ? "1" : "0"; };
  const Enhancements& e = s.enhancements;
  line("rom", path_text(s.rom));
  line("translation", path_text(s.translation));
  line("scale", std::to_string(s.scale));
  line("fullscreen", flag(s.fullscreen));
  line("filter", name_or(platform::display_filter_name(s.filter), "sharp"));
  line("color", name_or(sf::color_mode_name(s.color), "original"));
  line("trail", name_or(sf::trail_name(s.trail), "0"));
  line("volume", std::to_string(s.volume));
  line("upscale", name_or(sf::upscale_name(s.upscale), "none"));
  line("touch-size", std::to_string(s.touch_size));
  line("touch-opacity", std::to_string(s.touch_opacity));
  line("mode", s.enhanced ? "enhanced" : "classic");
  line("battle-animations", flag(e.battle_animations));
  line("damage-numbers", flag(e.damage_numbers));
  line("auto-text", flag(e.auto_text));
  line("autosave", flag(e.autosave));
  line("weapon-reach", flag(e.weapon_reach));
  line("fast-forward", std::to_string(e.fast_forward));
  for (const auto& [prefix, list] : {std::pair{"key.", &s.key_bindings}, std::pair{"pad.", &s.pad_bindings}}) {
    for (const platform::Binding& b : *list) {
      // A binding of no button has no line to go on.
      if (const auto name = b.button.name()) line(std::string(prefix) + std::string(*name), b.name);
    }
  }
  if (line_break) return base::Unexpected(SettingsError(SettingsError::LineBreak{bad_key}));
  return out;
}

base::Expected<void, SettingsError> write_settings(const Settings& settings, const std::filesystem::path& path) {
  const auto text = settings_text(settings);
  if (!text) return base::Unexpected(text.error());
  if (auto kept = keep_unusable_file(path); !kept) return kept;
  // Through a temporary file and a rename; never over a pipe or a device (also through a link).
  if (auto written = base::replace_file(path, bytes_of(*text)); !written) {
    return base::Unexpected(SettingsError(SettingsError::Io{to_string(written.error())}));
  }
  return {};
}

std::optional<std::filesystem::path> settings_path(std::ostream& warnings) {
  const auto folder = platform_sdl3::pref_path(std::string(kSettingsOrganisation), std::string(kSettingsApplication));
  if (!folder) {
    // The backend's text names the folder, which comes from the environment.
    warnings << "Settings:   " << base::shown_text(to_string(folder.error())) << '\n';
    return std::nullopt;
  }
  return std::filesystem::path(*folder) / kSettingsFileName;
}

std::optional<std::filesystem::path> settings_path() { return settings_path(std::cerr); }

Settings load_settings(std::ostream& warnings) {
  const auto path = settings_path(warnings);
  return path ? parse_settings(*path, warnings) : Settings{};
}

Settings load_settings() { return load_settings(std::cerr); }

base::Expected<void, platform_sdl3::PlatformError> apply_settings_to_platform(platform_sdl3::SdlPlatform& platform,
                                                                              const Settings& settings) {
  platform.set_key_bindings(settings.key_bindings);
  platform.set_pad_bindings(settings.pad_bindings);
  if (auto shown = platform.set_display(settings.scale, settings.fullscreen, settings.filter); !shown) return shown;
  platform.set_touch_style(settings.touch_size, settings.touch_opacity);
  return {};
}

}  // namespace launcher
