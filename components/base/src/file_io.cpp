#include "base/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace base {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

Expected<std::vector<std::uint8_t>, int> read_whole_file(const std::filesystem::path& path, FileKind kind) {
  // Opening a pipe waits for its writer unless told not to; a regular file ignores the flag.
  const int flags = O_RDONLY | O_CLOEXEC | (kind == FileKind::RegularOnly ? O_NONBLOCK : 0);
  const UniqueFd file(::open(path.c_str(), flags));
  if (!file.valid()) return unexpected(errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return unexpected(errno);
  // read() would say so too, but only once it is tried; a folder is never a file's contents.
  if (S_ISDIR(info.st_mode) || (kind == FileKind::RegularOnly && !S_ISREG(info.st_mode))) return unexpected(EISDIR);
  std::vector<std::uint8_t> bytes;
  if (S_ISREG(info.st_mode) && info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::array<std::uint8_t, 1 << 16> chunk{};
  for (;;) {
    const ssize_t n = ::read(file.get(), chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return unexpected(errno);
    }
    if (n == 0) return bytes;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
  }
}

int write_all_synced(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                     std::optional<std::filesystem::perms> permissions) {
  UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!file.valid()) return errno;
  if (permissions && ::fchmod(file.get(), static_cast<mode_t>(*permissions)) != 0) return errno;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(file.get()) != 0) return errno;
  if (::close(file.release()) != 0) return errno;
  return 0;
}

}  // namespace base
