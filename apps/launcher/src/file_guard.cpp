#include "launcher/file_guard.hpp"

#include <fmt/format.h>

#include <system_error>

namespace launcher {
namespace {

namespace fs = std::filesystem;

// The temporary files a write of `path` may go through: beside the path as written (the settings
// file) and beside the file its links lead to (save files).
std::vector<fs::path> temporaries(const fs::path& path) {
  fs::path beside = path;
  beside += ".tmp";
  std::vector<fs::path> out{beside};
  std::error_code error;
  fs::path target = fs::weakly_canonical(path, error);
  if (!error) {
    target += ".tmp";
    out.push_back(std::move(target));
  }
  return out;
}

}  // namespace

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code error;
  const fs::path ca = fs::weakly_canonical(a, error);
  if (!error) {
    const fs::path cb = fs::weakly_canonical(b, error);
    if (!error && ca == cb) return true;
  }
  // Two names of one file (a hard link) are the same file too.
  error.clear();
  return fs::equivalent(a, b, error) && !error;
}

base::Expected<void, std::string> check_output(const NamedFile& output, std::span<const NamedFile> kept,
                                               Temporary temporary) {
  for (const NamedFile& file : kept) {
    if (same_file(output.path, file.path)) {
      return base::unexpected(fmt::format("will not write {} {}: it is the same file as {} {}", output.what,
                                          output.path.string(), file.what, file.path.string()));
    }
    if (temporary == Temporary::No) continue;
    for (const fs::path& beside : temporaries(output.path)) {
      if (same_file(beside, file.path)) {
        return base::unexpected(fmt::format("will not write {} {}: its temporary file {} is the same file as {} {}",
                                            output.what, output.path.string(), beside.string(), file.what,
                                            file.path.string()));
      }
    }
  }
  return {};
}

}  // namespace launcher
