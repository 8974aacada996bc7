#pragma once

// Reading a whole file, and writing one so that it is on the disk when the call returns.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/expected.hpp"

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

// Which files read_whole_file takes.
enum class FileKind : std::uint8_t {
  Any,          // whatever the system can read: pipes and devices too
  RegularOnly,  // anything but a regular file fails with EISDIR
};

// Every byte of `path`, or the errno value of the first failure (a folder gives EISDIR).
[[nodiscard]] Expected<std::vector<std::uint8_t>, int> read_whole_file(const std::filesystem::path& path,
                                                                       FileKind kind = FileKind::Any);

// Creates or truncates `path`, writes every byte, flushes it to the disk and closes it; 0, or the
// errno value of the first failure. With `permissions` the file gets exactly those bits (a replaced
// file can keep its own); without, a new file gets 0644 under the umask.
[[nodiscard]] int write_all_synced(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                   std::optional<std::filesystem::perms> permissions = std::nullopt);

}  // namespace base
