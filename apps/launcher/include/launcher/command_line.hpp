#pragma once

// The launcher's command line.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"
#include "launcher/error.hpp"

namespace launcher {

// An argument as the operating system hands it over: bytes, not necessarily UTF-8.
using OsString = std::string;

inline constexpr std::string_view kProgramTitle = "Re:Voraks Tellan";
inline constexpr std::uint32_t kMaxSlots = 9;

struct ExportTemplate {
  std::filesystem::path template_path;
  std::vector<std::string> table_specs;
  friend bool operator==(const ExportTemplate&, const ExportTemplate&) = default;
};

struct LaunchOptions {
  std::optional<std::filesystem::path> rom_path;
  std::optional<std::string> string_id;
  std::optional<std::filesystem::path> dump_path;
  std::optional<std::filesystem::path> save_path;
  std::optional<std::filesystem::path> translation_path;
  // The translation the front screen chose to play in place of translation_path, which stays a file
  // of the run all the same. Never set by the command line.
  std::optional<std::filesystem::path> chosen_translation;
  std::optional<ExportTemplate> export_template;
  std::uint32_t slots = 4;  // 1 to 9
  bool room = false;
  bool version = false;
  bool touch = false;
  bool help = false;  // --help or -h: the usage on standard output
  friend bool operator==(const LaunchOptions&, const LaunchOptions&) = default;
};

// The synopsis and one line per option, without a final line feed.
std::string_view usage_text();
// The usage text as an error's whole message (a launch without a ROM path).
Error usage_error();
// A command-line fault: the problem on the first line, the usage text under it.
Error usage_error(std::string_view problem);

// The arguments without the program name. The first is the ROM path unless it begins with "--";
// option values that name files keep their bytes, everything else must be UTF-8.
[[nodiscard]] base::Expected<LaunchOptions, Error> parse_args(std::span<const OsString> args);

// "Re:Voraks Tellan 0.8.0"
std::string version_line();
// "0.8.0"
std::string_view version_number();

}  // namespace launcher
