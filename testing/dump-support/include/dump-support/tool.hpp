#pragma once

// The command line and the output folder every picture tool shares: `<tool> <out-dir> ...
// [--revision 0|1]`, one PPM file a picture, its path printed on standard output.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/video.hpp"
#include "romkit/builder.hpp"

namespace dump_support {

struct ToolArgs {
  std::vector<std::string_view> positional;
  romkit::Revision revision = romkit::Revision::R1;
};

// Writes the usage text to standard error; the status a tool ends with then.
int usage(std::string_view text);

// The revision a `--revision` value names ("0" or "1"), or nothing.
std::optional<romkit::Revision> parse_revision(std::string_view value);

// Exactly `positional` arguments, then at most a `--revision 0|1`; nothing for any other command line.
std::optional<ToolArgs> parse_tool_args(int argc, char** argv, std::size_t positional);

// Creates the output folder; false, after saying why on standard error, when it cannot.
bool make_out_dir(const std::filesystem::path& dir);

// Writes the frame as a PPM file and prints its path; false, after saying so on standard error,
// when it cannot be written.
bool write_frame(const std::filesystem::path& path, const platform::Frame& frame);

}  // namespace dump_support
