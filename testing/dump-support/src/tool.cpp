/*
 * Command-line and output helpers the picture tools share. parse_tool_args checks the argument
 * count and the optional revision, make_out_dir prepares the folder, and write_frame saves each
 * picture and prints its path. Failures are reported on standard error, and the caller decides the
 * exit status.
 */
#include "dump-support/tool.hpp"

#include <fmt/format.h>

#include <system_error>

#include "dump-support/ppm.hpp"

namespace dump_support {

int usage(std::string_view text) {
  fmt::print(stderr, "{}", text);
  // A tool returns this 2 as its exit status after a bad command line.
  return 2;
}

std::optional<romkit::Revision> parse_revision(std::string_view value) {
  if (value == "0") return romkit::Revision::R0;
  if (value == "1") return romkit::Revision::R1;
  return std::nullopt;
}

std::optional<ToolArgs> parse_tool_args(int argc, char** argv, std::size_t positional) {
  // argv[0] is the program name, so with positional 1, `tool out --revision 0` gives count 3,
  // which is positional + 2.
  const auto count = static_cast<std::size_t>(argc > 0 ? argc - 1 : 0);
  if (count != positional && count != positional + 2) return std::nullopt;
  ToolArgs args;
  // The positionals keep pointing into argv, so they live as long as argv does.
  for (std::size_t i = 1; i <= positional; ++i) args.positional.emplace_back(argv[i]);
  if (count == positional + 2) {
    const auto revision = parse_revision(argv[positional + 2]);
    // The flag must come right after the positionals, and both the flag name and its value must be
    // valid.
    if (std::string_view(argv[positional + 1]) != "--revision" || !revision) return std::nullopt;
    args.revision = *revision;
  }
  return args;
}

bool make_out_dir(const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    fmt::print(stderr, "cannot create {}: {}\n", dir.string(), error.message());
    return false;
  }
  return true;
}

bool write_frame(const std::filesystem::path& path, const platform::Frame& frame) {
  if (!write_ppm(path, frame)) {
    fmt::print(stderr, "cannot write {}\n", path.string());
    return false;
  }
  fmt::print("{}\n", path.string());
  return true;
}

}  // namespace dump_support
