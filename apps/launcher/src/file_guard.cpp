#include "launcher/file_guard.hpp"

#include <fmt/format.h>

#include <system_error>

#include "base/file_io.hpp"
#include "base/shown_text.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

// The file a write of `path` lands on: its links followed as the writers follow them (also to a
// file not made yet), then "." and ".." and the folders' links resolved.
fs::path landing(const fs::path& path) {
  const auto target = base::link_target(path);
  const fs::path& file = target ? *target : path;
  std::error_code error;
  fs::path out = fs::weakly_canonical(file, error);
  return error ? file : out;
}

}  // namespace

bool same_file(const fs::path& a, const fs::path& b) {
  if (landing(a) == landing(b)) return true;
  // Two names of one file (a hard link) are the same file too.
  std::error_code error;
  return fs::equivalent(a, b, error) && !error;
}

// The names are shown escaped: error reports keep line feeds as the messages' own line breaks.
base::Expected<void, std::string> check_output(const NamedFile& output, std::span<const NamedFile> kept) {
  for (const NamedFile& file : kept) {
    if (same_file(output.path, file.path)) {
      return base::unexpected(fmt::format("will not write {} {}: it is the same file as {} {}", output.what,
                                          base::shown_path(output.path), file.what, base::shown_path(file.path)));
    }
  }
  return {};
}

}  // namespace launcher
