// Save files, file streams, the settings folder and the web browser.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "base/file_io.hpp"
#include "platform-sdl3/files.hpp"
#include "sdl_common.hpp"

namespace platform_sdl3 {
namespace {

std::string os_error(int error) { return std::error_code(error, std::system_category()).message(); }

// The file a save path stands for: symbolic links are followed to their final target, so that
// replacing the save replaces the target and leaves the links alone. The target need not exist.
base::Expected<std::filesystem::path, int> link_target(const std::filesystem::path& path) {
  constexpr int kMaxLinks = 40;  // as the system's own lookup allows
  std::filesystem::path target = path;
  for (int links = 0;; ++links) {
    std::error_code error;
    const bool is_link = std::filesystem::is_symlink(target, error);
    if (error && error != std::errc::no_such_file_or_directory) return base::unexpected(error.value());
    if (!is_link) return target;
    if (links == kMaxLinks) return base::unexpected(ELOOP);
    const std::filesystem::path next = std::filesystem::read_symlink(target, error);
    if (error) return base::unexpected(error.value());
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
}

// For a name too long to take ".tmp": a short hidden name in the same folder, made from the whole
// name, so that saves whose long names begin alike still get different ones.
std::filesystem::path short_temporary(const std::filesystem::path& target) {
  std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a
  const std::string name = target.filename().native();
  for (const char c : name) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  }
  return target.parent_path() / fmt::format(".{:016x}.tmp", hash);
}

// So the rename itself survives a power loss.
void sync_folder(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  const base::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
}

}  // namespace

base::Expected<std::optional<std::vector<std::uint8_t>>, platform::SaveError> FileStorage::read() {
  auto bytes = base::read_whole_file(path_, platform::kMaxSaveFileBytes);
  if (!bytes) {
    if (bytes.error().system_error() == ENOENT) return std::optional<std::vector<std::uint8_t>>();
    return base::unexpected(platform::SaveError::Read{fmt::format("{}: {}", path_.string(), bytes.error())});
  }
  return std::optional<std::vector<std::uint8_t>>(std::move(*bytes));
}

base::Expected<void, platform::SaveError> FileStorage::write(std::span<const std::uint8_t> bytes) {
  auto fail = [this](int error) {
    return base::unexpected(platform::SaveError::Write{fmt::format("{}: {}", path_.string(), os_error(error))});
  };
  const auto target = link_target(path_);
  if (!target) return fail(target.error());
  // A replaced save keeps its own permissions.
  std::optional<std::filesystem::perms> mode;
  struct stat old {};
  if (::stat(target->c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    mode = static_cast<std::filesystem::perms>(old.st_mode & 07777);
  }

  std::filesystem::path temporary = *target;
  temporary += ".tmp";
  int error = base::write_all_synced(temporary, bytes, mode);
  if (error == ENAMETOOLONG) {
    temporary = short_temporary(*target);
    error = base::write_all_synced(temporary, bytes, mode);
  }
  if (error != 0) {
    std::error_code ignored;
    if (!std::filesystem::is_directory(temporary, ignored)) std::filesystem::remove(temporary, ignored);
    return fail(error);
  }
  if (::rename(temporary.c_str(), target->c_str()) != 0) {
    error = errno;
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return fail(error);
  }
  sync_folder(*target);
  return {};
}

std::optional<std::filesystem::file_time_type> FileStorage::modified() {
  std::error_code error;
  const auto time = std::filesystem::last_write_time(path_, error);
  if (error) return std::nullopt;
  return time;
}

base::Expected<void, PlatformError> write_file_stream(const std::filesystem::path& path,
                                                      std::span<const std::uint8_t> bytes) {
  SDL_IOStream* io = SDL_IOFromFile(path.c_str(), "wb");
  if (io == nullptr) return sdl_failure();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t n = SDL_WriteIO(io, bytes.data() + done, bytes.size() - done);
    if (n == 0) {
      const PlatformError error = sdl_error();
      SDL_CloseIO(io);
      return base::Unexpected(error);
    }
    done += n;
  }
  if (!SDL_FlushIO(io)) {
    const PlatformError error = sdl_error();
    SDL_CloseIO(io);
    return base::Unexpected(error);
  }
  // Closing writes what is still buffered; its failure loses data.
  if (!SDL_CloseIO(io)) return sdl_failure();
  return {};
}

base::Expected<std::vector<std::uint8_t>, PlatformError> read_file_stream(const std::filesystem::path& path,
                                                                         std::uint64_t limit) {
  // A pipe would hold the open until someone writes, and a device such as /dev/zero never ends.
  // Paths the system cannot look up (content addresses) are the stream's to open.
  if (struct stat info{}; ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    return base::Unexpected(PlatformError::backend(fmt::format("{}: not a file", path.string())));
  }
  SDL_IOStream* io = SDL_IOFromFile(path.c_str(), "rb");
  if (io == nullptr) return sdl_failure();
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> buffer(65536);
  for (;;) {
    // A file stream reports a read error only through the error text of a read that gave nothing.
    SDL_ClearError();
    const std::size_t n = SDL_ReadIO(io, buffer.data(), buffer.size());
    if (out.size() + n > limit) {
      SDL_CloseIO(io);
      return failure(fmt::format("the file holds more than {} bytes", limit));
    }
    if (n > 0) {
      out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
      continue;
    }
    const SDL_IOStatus status = SDL_GetIOStatus(io);
    if (status == SDL_IO_STATUS_NOT_READY) {
      SDL_Delay(1);
      continue;
    }
    if (status == SDL_IO_STATUS_ERROR || *SDL_GetError() != '\0') {
      const PlatformError error = sdl_error();
      SDL_CloseIO(io);
      return base::Unexpected(error);
    }
    break;
  }
  SDL_CloseIO(io);
  return out;
}

base::Expected<std::string, PlatformError> pref_path(const std::string& organisation, const std::string& application) {
  char* path = SDL_GetPrefPath(organisation.c_str(), application.c_str());
  if (path == nullptr) return sdl_failure();
  std::string out(path);
  SDL_free(path);
  return out;
}

base::Expected<void, PlatformError> open_url(const std::string& address) {
  // Only addresses the program builds from its own https bases come here; anything else would
  // hand the browser (or another handler) a local file or command.
  if (!address.starts_with("https://") || address.find('\0') != std::string::npos) {
    return failure(fmt::format("refusing to open \"{}\": not an https address", address));
  }
  if (!SDL_OpenURL(address.c_str())) return sdl_failure();
  return {};
}

}  // namespace platform_sdl3
