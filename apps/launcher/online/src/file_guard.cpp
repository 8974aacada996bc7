#include "launcher/file_guard.hpp"

#include <fmt/format.h>

#include <algorithm>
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
  std::error_code error;
  // Absolute first: a relative name of no existing file would stay relative and so never meet the
  // same name in another spelling.
  const fs::path file = fs::absolute(target ? *target : path, error);
  if (error) return target ? *target : path;
  fs::path out = fs::weakly_canonical(file, error);
  return error ? file : out;
}

// The folder entry `path` names, its own link not followed.
fs::path entry_of(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return path.lexically_normal();
  const fs::path folder = fs::weakly_canonical(absolute.parent_path(), error);
  if (error) return absolute.lexically_normal();
  return folder / absolute.filename();
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// One path, ASCII letter case aside, in the folders' names as in the file's own: on FAT (and the FUSE
// drivers that give each spelling an inode of its own) "Dir/g.gba" and "dir/G.GBA" are one file, which
// neither the resolved path nor the inode shows. Where letter case tells files apart this refuses a
// write it need not; exFAT, NTFS and APFS also fold letters outside ASCII, which this does not see.
bool same_path_but_case(const fs::path& a, const fs::path& b) {
  const std::string& x = a.native();
  const std::string& y = b.native();
  return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                    [](char p, char q) { return ascii_lower(p) == ascii_lower(q); });
}

}  // namespace

bool same_entry(const fs::path& a, const fs::path& b) { return same_path_but_case(entry_of(a), entry_of(b)); }

bool same_file(const fs::path& a, const fs::path& b) {
  if (same_path_but_case(landing(a), landing(b))) return true;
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

std::vector<NamedFile> files_besides(std::span<const NamedFile> files, const NamedFile& written,
                                     std::span<const NamedFile> writer) {
  const auto written_beside = [&](const NamedFile& file) {
    return std::any_of(writer.begin(), writer.end(), [&](const NamedFile& w) { return !w.is(written) && w.is(file); });
  };
  std::vector<NamedFile> others;
  for (const NamedFile& file : files) {
    // The ROM's slot and the --save slot may be one name, or a --save slot the ROM's slot's backup:
    // that is the file being written. Only its own folder entry counts, never a link to it.
    const bool itself = (file.is(written) || (file.save() && written.save())) && !written_beside(file) &&
                        same_entry(file.path, written.path);
    if (!itself) others.push_back(file);
  }
  return others;
}

base::Expected<void, std::string> check_write(const NamedFile& written, std::span<const NamedFile> files,
                                              std::span<const NamedFile> writer) {
  const std::vector<NamedFile> others = files_besides(files, written, writer);
  return check_output(written, others);
}

}  // namespace launcher
