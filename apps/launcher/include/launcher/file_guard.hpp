#pragma once

// What keeps the launcher from writing over the files it reads: every file it is about to write is
// compared with every other file the same run reads (the cartridge image, the translation, the
// settings, the save files), by the path a write lands on and by file identity, before anything is
// written.

#include <filesystem>
#include <span>
#include <string>

#include "base/expected.hpp"

namespace launcher {

// A file with what it is to the user: "the ROM", "the frame dump", "the save file of slot 2".
struct NamedFile {
  std::string what;
  std::filesystem::path path;
  // A save file or a save's backup: one the game or an import rewrites in place.
  bool save = false;
};

// Whether two paths name one file: the same path once links are followed as the writers follow them
// (base::link_target, also to a file not made yet) and "." and ".." are resolved, or the same
// existing file under two names (a hard link).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Refuses to write `output` when it is the same file as one of `kept`: "will not write {what} {path}:
// it is the same file as {what} {path}". (A write's temporary file is a new name of its own, never
// another file.)
[[nodiscard]] base::Expected<void, std::string> check_output(const NamedFile& output, std::span<const NamedFile> kept);

}  // namespace launcher
