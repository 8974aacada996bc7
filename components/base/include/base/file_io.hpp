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

// Creates or truncates `path`, writes every byte, flushes it to the disk and closes it; 0, or the
// errno value of the first failure. With `permissions` the file gets exactly those bits (a replaced
// file can keep its own); without, a new file gets 0644 under the umask.
[[nodiscard]] int write_all_synced(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                   std::optional<std::filesystem::perms> permissions = std::nullopt);

}  // namespace base

BASE_FORMAT_WITH_TO_STRING(base::FileReadError);
