#pragma once

// Reading a whole file, and writing one so that it is on the disk when the call returns.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/expected.hpp"
#include "base/format.hpp"

namespace base {

// A file descriptor that is closed when it leaves scope (-1 holds nothing).
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  int release() noexcept { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// Why read_whole_file gave no bytes.
struct FileReadError {
  // The system refused: the errno value (a folder gives EISDIR).
  struct System {
    int error = 0;
    friend bool operator==(const System&, const System&) = default;
  };
  // A pipe, device or socket: reading one may block or never end.
  struct NotRegular {
    friend bool operator==(const NotRegular&, const NotRegular&) = default;
  };
  // More bytes than the caller takes.
  struct TooLarge {
    std::uint64_t limit = 0;
    friend bool operator==(const TooLarge&, const TooLarge&) = default;
  };
  using Kind = std::variant<System, NotRegular, TooLarge>;

  Kind kind;
  // The errno value of a System failure, else 0.
  int system_error() const noexcept;
  friend bool operator==(const FileReadError&, const FileReadError&) = default;
};
// The system's own text, "not a regular file", or "the file holds more than {limit} bytes".
std::string to_string(const FileReadError& e);

// Every byte of the regular file `path`, at most `limit` of them. The file is opened without
// blocking, so a pipe without a writer is refused at once like any other file that is not regular.
[[nodiscard]] Expected<std::vector<std::uint8_t>, FileReadError> read_whole_file(const std::filesystem::path& path,
                                                                                 std::uint64_t limit);

// Why replace_file or write_all_synced wrote nothing.
struct FileWriteError {
  // The system refused: the errno value (a folder gives EISDIR).
  struct System {
    int error = 0;
    friend bool operator==(const System&, const System&) = default;
  };
  // A pipe, device, socket or (for write_all_synced) a link: writing one would block, reach a device
  // or replace something that is no file of ours.
  struct NotRegular {
    friend bool operator==(const NotRegular&, const NotRegular&) = default;
  };
  // A file whose mode gives its owner no write permission: someone keeps it as it is on purpose.
  struct ReadOnly {
    friend bool operator==(const ReadOnly&, const ReadOnly&) = default;
  };
  using Kind = std::variant<System, NotRegular, ReadOnly>;

  Kind kind;
  // The write failed after it began beside an existing file, which is still whole (replace_file).
  bool old_file_kept = false;
  // The errno value of a System failure, else 0.
  int system_error() const noexcept;
  friend bool operator==(const FileWriteError&, const FileWriteError&) = default;
};
// The system's own text, "not a regular file" or "the file is read-only", then "; the old file was
// kept" when it was.
std::string to_string(const FileWriteError& e);

// Creates or truncates the regular file `path`, writes every byte, flushes it to the disk and closes
// it. A link, pipe, device or socket at `path` is refused untouched; a file that could not be written
// whole is removed. With `permissions` the file gets exactly those bits where the file system keeps
// modes (one without them takes the bytes with its own); without, a new file gets 0644 under the umask.
[[nodiscard]] Expected<void, FileWriteError> write_all_synced(
    const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
    std::optional<std::filesystem::perms> permissions = std::nullopt);

// The file a write of `path` replaces: symbolic links followed to their final target (relative ones
// from the link's folder), so that the links stay. The target need not exist; the errno value of a
// failed lookup, ELOOP for a cycle.
[[nodiscard]] Expected<std::filesystem::path, int> link_target(const std::filesystem::path& path);

// Replaces the file `path` names (its link target) with `bytes`, whole or not at all: written into a
// temporary file of this call's own beside the target ("<name>.XXXXXX.tmp", made with O_EXCL, the
// name cut where it would be too long), flushed to the disk and renamed over it, then the folder is
// flushed too. No other name is ever opened or removed, so any number of writers of one file each
// leave either the old bytes or one writer's whole bytes. An existing target that is not a regular
// file (a pipe, a device, a socket; a folder gives EISDIR) or whose owner may not write it is refused
// untouched. Where the file system keeps modes, the temporary file is private (0600) until the
// rename; then a replaced file keeps its permissions and a new one gets 0666 under the umask. One that
// cannot or will not set them (FAT, exFAT) takes the write with the modes it gives. On any failure the
// temporary file is removed and the target is as it was.
[[nodiscard]] Expected<void, FileWriteError> replace_file(const std::filesystem::path& path,
                                                          std::span<const std::uint8_t> bytes);

namespace detail {

// The start of `name` that the temporary file "<start>.XXXXXX.tmp" beside it keeps, where the folder
// reports `reported_limit` bytes as its longest name (pathconf; 0 or less when unknown): at most that
// or 255 bytes, whichever is less, with the suffix, and cut at a character's boundary so that a UTF-8
// name stays valid.
std::string cut_name(std::string name, long reported_limit);

}  // namespace detail

}  // namespace base

BASE_FORMAT_WITH_TO_STRING(base::FileReadError);
BASE_FORMAT_WITH_TO_STRING(base::FileWriteError);
