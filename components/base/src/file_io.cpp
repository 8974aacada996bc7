#include "base/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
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
  std::string text =
      std::visit(Overloaded{
                     [](const FileWriteError::System& s) { return std::system_category().message(s.error); },
                     [](const FileWriteError::NotRegular&) { return std::string("not a regular file"); },
                     [](const FileWriteError::ReadOnly&) { return std::string("the file is read-only"); },
                 },
                 e.kind);
  if (e.old_file_kept) text += "; the old file was kept";
  return text;
}

namespace {

Unexpected<FileWriteError> write_failure(int error) {
  return unexpected(FileWriteError{FileWriteError::System{error}});
}
Unexpected<FileWriteError> not_regular() { return unexpected(FileWriteError{FileWriteError::NotRegular{}}); }

// Writes every byte into the open file; 0 or the errno value.
int fill(int file, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(file, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Flushes the file to the disk and closes it; 0 or the errno value.
int sync_and_close(UniqueFd file) {
  if (::fsync(file.get()) != 0) return errno;
  if (::close(file.release()) != 0) return errno;
  return 0;
}

// The process's umask as the system shows it: setting it to read it back would change it for every
// thread for that moment, so the pair of calls is only the fallback where /proc is missing.
mode_t current_umask() {
  const UniqueFd status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
  if (status.valid()) {
    std::array<char, 4096> text{};
    std::size_t size = 0;
    for (;;) {
      const ssize_t n = ::read(status.get(), text.data() + size, text.size() - 1 - size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      size += static_cast<std::size_t>(n);
      if (size == text.size() - 1) break;
    }
    const std::string_view lines(text.data(), size);
    constexpr std::string_view kKey = "\nUmask:";
    if (const std::size_t at = lines.find(kKey); at != std::string_view::npos) {
      std::size_t i = at + kKey.size();
      while (i < lines.size() && (lines[i] == ' ' || lines[i] == '\t')) ++i;
      mode_t mask = 0;
      bool digits = false;
      for (; i < lines.size() && lines[i] >= '0' && lines[i] <= '7'; ++i, digits = true) {
        mask = static_cast<mode_t>(mask * 8 + static_cast<mode_t>(lines[i] - '0'));
      }
      if (digits) return mask & 0777;
    }
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// A temporary file is "<name>.XXXXXX.tmp": the target's name, six random characters, and the suffix
// that tells a killed write's leftover.
constexpr std::string_view kUnique = ".XXXXXX";
constexpr std::string_view kTemporarySuffix = ".tmp";

// A mode the file system cannot keep: FAT, exFAT and many FUSE mounts answer so.
bool keeps_no_modes(int error) {
  if (error == ENOSYS || error == ENOTSUP) return true;
#if EOPNOTSUPP != ENOTSUP
  if (error == EOPNOTSUPP) return true;
#endif
  return false;
}

struct Temporary {
  UniqueFd file;
  std::filesystem::path path;
};

// A new temporary file beside `target` that is this call's alone: mkostemps tries random names with
// O_EXCL until one is free. A fixed name such as "<name>.tmp" would have to be cleared first, which
// deletes a user's own file of that name and lets two writers of one file remove and rename each
// other's half-written temporaries; a name of its own never opens or removes another file. It is
// private (0600) until it is renamed.
Expected<Temporary, int> create_temporary(const std::filesystem::path& target) {
  const std::filesystem::path folder = target.parent_path();
  // Cut before the first try, not on ENAMETOOLONG: some file systems refuse a long name with another
  // error (a FUSE FAT driver says EPERM).
  const std::string name =
      detail::cut_name(target.filename().native(), ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX));
  std::string pattern = (folder / (name + std::string(kUnique) + std::string(kTemporarySuffix))).native();
  const int file = ::mkostemps(pattern.data(), static_cast<int>(kTemporarySuffix.size()), O_CLOEXEC);
  if (file < 0) return unexpected(errno);
  return Temporary{UniqueFd(file), std::filesystem::path(std::move(pattern))};
}

// So the rename itself survives a power loss.
void sync_folder(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
}

}  // namespace

namespace detail {

std::string cut_name(std::string name, long reported_limit) {
  // FAT and exFAT report 1530 bytes (255 characters of up to six bytes) yet take 255 characters.
  constexpr std::size_t kLongest = 255;
  const std::size_t limit =
      reported_limit > 0 ? std::min(static_cast<std::size_t>(reported_limit), kLongest) : kLongest;
  const std::size_t suffix = kUnique.size() + kTemporarySuffix.size();
  std::size_t keep = limit > suffix ? limit - suffix : 0;
  if (keep >= name.size()) return name;
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  name.resize(keep);
  return name;
}

}  // namespace detail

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
  // A file system without modes takes the bytes with its own. EPERM still fails: the file may be
  // another user's, which would keep its mode instead of the one asked for.
  if (permissions && ::fchmod(file.get(), static_cast<mode_t>(*permissions)) != 0 && !keeps_no_modes(errno)) {
    error = errno;
  }
  if (error == 0) error = fill(file.get(), bytes);
  if (error == 0) error = sync_and_close(std::move(file));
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

Expected<void, FileWriteError> replace_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const auto target = link_target(path);
  if (!target) return write_failure(target.error());
  mode_t mode = 0;
  bool replacing = false;
  struct stat old {};
  if (::stat(target->c_str(), &old) == 0) {
    // A rename would put a plain file in place of a device or a pipe (and an open would block on a pipe).
    if (S_ISDIR(old.st_mode)) return write_failure(EISDIR);
    if (!S_ISREG(old.st_mode)) return not_regular();
    // Judged by the mode bits, not by access(): a file made read-only stays so for root too.
    if ((old.st_mode & S_IWUSR) == 0) return unexpected(FileWriteError{FileWriteError::ReadOnly{}});
    mode = old.st_mode & 07777;  // a replaced file keeps its own permissions
    replacing = true;
  } else if (errno != ENOENT) {
    return write_failure(errno);
  } else {
    mode = 0666 & ~current_umask();
  }
  const auto failed = [replacing](int error) {
    return unexpected(FileWriteError{FileWriteError::System{error}, replacing});
  };

  auto temporary = create_temporary(*target);
  if (!temporary) return failed(temporary.error());
  int error = fill(temporary->file.get(), bytes);
  // The temporary is this call's own, so EPERM too means the file system sets no modes (a FAT mount
  // of another owner's): the file gets the mode the file system gives, and the write goes on.
  if (error == 0 && ::fchmod(temporary->file.get(), mode) != 0 && !keeps_no_modes(errno) && errno != EPERM) {
    error = errno;
  }
  if (error == 0) error = sync_and_close(std::move(temporary->file));
  if (error == 0 && ::rename(temporary->path.c_str(), target->c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary->path.c_str());
    return failed(error);
  }
  sync_folder(*target);
  return {};
}

}  // namespace base
