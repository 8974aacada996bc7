#include "base/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "base/format.hpp"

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

int FileReadError::system_error() const noexcept {
  const auto* system = std::get_if<System>(&kind);
  return system != nullptr ? system->error : 0;
}

std::string to_string(const FileReadError& e) {
  return std::visit(Overloaded{
                        [](const FileReadError::System& s) { return std::system_category().message(s.error); },
                        [](const FileReadError::NotRegular&) { return std::string("not a regular file"); },
                        [](const FileReadError::TooLarge& t) {
                          return fmt::format("the file holds more than {} bytes", t.limit);
                        },
                    },
                    e.kind);
}

Expected<std::vector<std::uint8_t>, FileReadError> read_whole_file(const std::filesystem::path& path,
                                                                   std::uint64_t limit) {
  const auto system = [](int error) { return unexpected(FileReadError{FileReadError::System{error}}); };
  const auto too_large = [limit] { return unexpected(FileReadError{FileReadError::TooLarge{limit}}); };
  // Without O_NONBLOCK, opening a pipe waits for a writer that may never come.
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.valid()) return system(errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return system(errno);
  // read() would say so too, but only once it is tried; a folder is never a file's contents.
  if (S_ISDIR(info.st_mode)) return system(EISDIR);
  if (!S_ISREG(info.st_mode)) return unexpected(FileReadError{FileReadError::NotRegular{}});
  if (static_cast<std::uint64_t>(info.st_size) > limit) return too_large();
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::array<std::uint8_t, 1 << 16> chunk{};
  for (;;) {
    const ssize_t n = ::read(file.get(), chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return system(errno);
    }
    if (n == 0) return bytes;
    // A file that grows while it is read is bounded all the same.
    if (bytes.size() + static_cast<std::size_t>(n) > limit) return too_large();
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
