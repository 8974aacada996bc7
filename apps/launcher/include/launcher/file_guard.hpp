#pragma once

// What keeps the launcher from writing over the files it reads: every file it is about to write is
// compared with the cartridge image (and a frame dump or template with the save files as well), by
// canonical path and by file identity, before anything is written.

#include <filesystem>
#include <span>
#include <string>

#include "base/expected.hpp"

namespace launcher {

// A file with what it is to the user: "the ROM", "the frame dump", "the save file of slot 2".
struct NamedFile {
  std::string what;
  std::filesystem::path path;
};

// Whether two paths name one file: the same path once links and "." and ".." are resolved (a part
// that does not exist yet taken as written), or the same existing file under two names (a hard link).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether a write goes through a temporary file beside its target (the target's path with ".tmp").
enum class Temporary : bool { No = false, Yes = true };

// Refuses to write `output` when it, or its temporary file, is the same file as one of `kept`:
// "will not write {what} {path}: it is the same file as {what} {path}", or "...: its temporary file
// {path} is the same file as {what} {path}".
[[nodiscard]] base::Expected<void, std::string> check_output(const NamedFile& output, std::span<const NamedFile> kept,
                                                             Temporary temporary);

}  // namespace launcher
