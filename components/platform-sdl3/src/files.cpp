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

base::Expected<std::optional<std::vector<std::uint8_t>>, platform::SaveError> FileStorage::read() {
  auto bytes = base::read_whole_file(path_, platform::kMaxSaveFileBytes);
  if (!bytes) {
    if (bytes.error().system_error() == ENOENT) return std::optional<std::vector<std::uint8_t>>();
    return base::unexpected(platform::SaveError::Read{fmt::format("{}: {}", path_.string(), bytes.error())});
  }
  return std::optional<std::vector<std::uint8_t>>(std::move(*bytes));
}

base::Expected<void, platform::SaveError> FileStorage::write(std::span<const std::uint8_t> bytes) {
  // A save path that is a pipe or a device (also through a link) is refused as the read side refuses
  // it: a rename would put a plain file in the place of the system's device.
  if (auto written = base::replace_file(path_, bytes); !written) {
    return base::unexpected(platform::SaveError::Write{fmt::format("{}: {}", path_.string(), written.error())});
  }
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
  // A pipe would hold the open until someone reads, and a device is no file to keep a save in.
  if (struct stat info{}; ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    return base::Unexpected(PlatformError::backend(fmt::format("{}: not a file", path.string())));
  }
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
