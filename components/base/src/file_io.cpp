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

int FileWriteError::system_error() const noexcept {
  const auto* system = std::get_if<System>(&kind);
  return system != nullptr ? system->error : 0;
}

std::string to_string(const FileWriteError& e) {
  return std::visit(Overloaded{
                        [](const FileWriteError::System& s) { return std::system_category().message(s.error); },
                        [](const FileWriteError::NotRegular&) { return std::string("not a regular file"); },
                    },
                    e.kind);
}

namespace {

Unexpected<FileWriteError> write_failure(int error) {
  return unexpected(FileWriteError{FileWriteError::System{error}});
}
Unexpected<FileWriteError> not_regular() { return unexpected(FileWriteError{FileWriteError::NotRegular{}}); }

// Writes every byte into the open file, flushes it to the disk and closes it; 0 or the errno value.
int fill_and_close(UniqueFd file, std::span<const std::uint8_t> bytes) {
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

// A new, empty temporary file at `path` made by this call. Whatever held the name before (an
// interrupted write's leftover, a link, a hard link to another file, a pipe) only loses the name.
Expected<UniqueFd, int> create_temporary(const std::filesystem::path& path, std::optional<mode_t> mode) {
  for (int attempt = 0;; ++attempt) {
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.valid()) {
      if (mode && ::fchmod(file.get(), *mode) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        return unexpected(error);
      }
      return file;
    }
    if (errno != EEXIST || attempt == 1) return unexpected(errno);
    struct stat held {};
    if (::lstat(path.c_str(), &held) == 0 && S_ISDIR(held.st_mode)) return unexpected(EISDIR);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return unexpected(errno);
  }
}

// For a name too long to take ".tmp": a short hidden name in the same folder, made from the whole
// name, so that files whose long names begin alike still get different ones.
std::filesystem::path short_temporary(const std::filesystem::path& target) {
  std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a
  const std::string name = target.filename().native();
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  return target.parent_path() / fmt::format(".{:016x}.tmp", hash);
}

// So the rename itself survives a power loss.
void sync_folder(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
}

}  // namespace

Expected<void, FileWriteError> write_all_synced(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                                std::optional<std::filesystem::perms> permissions) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    return S_ISDIR(info.st_mode) ? write_failure(EISDIR) : not_regular();
  }
  // Without O_NONBLOCK a pipe put in its place meanwhile would hold the open until a reader comes.
  UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  if (!file.valid()) return errno == ELOOP || errno == ENXIO ? not_regular() : write_failure(errno);
  if (::fstat(file.get(), &info) != 0) return write_failure(errno);
  if (!S_ISREG(info.st_mode)) return not_regular();
  int error = 0;
  if (permissions && ::fchmod(file.get(), static_cast<mode_t>(*permissions)) != 0) error = errno;
  if (error == 0) error = fill_and_close(std::move(file), bytes);
  if (error != 0) {
    ::unlink(path.c_str());
    return write_failure(error);
  }
  return {};
}

Expected<std::filesystem::path, int> link_target(const std::filesystem::path& path) {
  constexpr int kMaxLinks = 40;  // as the system's own lookup allows
  std::filesystem::path target = path;
  for (int links = 0;; ++links) {
    std::error_code error;
    const bool is_link = std::filesystem::is_symlink(target, error);
    if (error && error != std::errc::no_such_file_or_directory) return unexpected(error.value());
    if (!is_link) return target;
    if (links == kMaxLinks) return unexpected(ELOOP);
    const std::filesystem::path next = std::filesystem::read_symlink(target, error);
    if (error) return unexpected(error.value());
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
}

std::vector<std::filesystem::path> replace_file_temporaries(const std::filesystem::path& path) {
  const auto target = link_target(path);
  const std::filesystem::path& file = target ? *target : path;
  std::filesystem::path beside = file;
  beside += ".tmp";
  return {beside, short_temporary(file)};
}

Expected<void, FileWriteError> replace_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const auto target = link_target(path);
  if (!target) return write_failure(target.error());
  // A replaced file keeps its own permissions.
  std::optional<mode_t> mode;
  struct stat old {};
  if (::stat(target->c_str(), &old) == 0) {
    // A rename would put a plain file in place of a device or a pipe (and an open would block on a pipe).
    if (S_ISDIR(old.st_mode)) return write_failure(EISDIR);
    if (!S_ISREG(old.st_mode)) return not_regular();
    mode = old.st_mode & 07777;
  } else if (errno != ENOENT) {
    return write_failure(errno);
  }

  std::filesystem::path temporary = *target;
  temporary += ".tmp";
  auto file = create_temporary(temporary, mode);
  if (!file && file.error() == ENAMETOOLONG) {
    temporary = short_temporary(*target);
    file = create_temporary(temporary, mode);
  }
  if (!file) return write_failure(file.error());
  if (const int error = fill_and_close(std::move(*file), bytes); error != 0) {
    ::unlink(temporary.c_str());
    return write_failure(error);
  }
  if (::rename(temporary.c_str(), target->c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return write_failure(error);
  }
  sync_folder(*target);
  return {};
}

}  // namespace base
