#pragma once

// Save files, whole-file streams, the settings folder, the web browser and file dialogs.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/channel.hpp"
#include "base/expected.hpp"
#include "platform-sdl3/error.hpp"
#include "platform/storage.hpp"

namespace platform_sdl3 {

// A save in one file, written whole through a temporary file of that write's own beside it, so a
// crash leaves either the old save or the complete new one (base::replace_file). A save that is a
// symbolic link is written to the link's target (the temporary file beside that); a target that is
// not a regular file, or that its owner made read-only, is refused; a replaced save keeps its
// permissions.
class FileStorage final : public platform::SaveStorage {
 public:
  explicit FileStorage(std::filesystem::path path) : path_(std::move(path)) {}

  [[nodiscard]] base::Expected<std::optional<std::vector<std::uint8_t>>, platform::SaveError> read() override;
  [[nodiscard]] base::Expected<void, platform::SaveError> write(std::span<const std::uint8_t> bytes) override;
  std::optional<std::filesystem::file_time_type> modified() override;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Through the backend's file streams, which can also open the addresses file dialogs return. A read
// takes at most `limit` bytes: a longer stream is an error. Either refuses a path that names
// something other than a file (a folder, a pipe, a device, also through a link) as "{path}: not a file".
[[nodiscard]] base::Expected<void, PlatformError> write_file_stream(const std::filesystem::path& path,
                                                                    std::span<const std::uint8_t> bytes);
[[nodiscard]] base::Expected<std::vector<std::uint8_t>, PlatformError> read_file_stream(
    const std::filesystem::path& path, std::uint64_t limit);

// The per-user settings folder, created when missing.
[[nodiscard]] base::Expected<std::string, PlatformError> pref_path(const std::string& organisation,
                                                                   const std::string& application);

// Opens an https address in the system's web browser; any other address is refused unopened.
[[nodiscard]] base::Expected<void, PlatformError> open_url(const std::string& address);

// (name, extensions separated by semicolons, or "*")
struct DialogFilter {
  std::string name;
  std::string pattern;
};
// The chosen path, nothing when the dialog was cancelled, or the failure the backend reported
// (with its text, for example that no dialog driver is available).
using DialogResult = base::Expected<std::optional<std::filesystem::path>, PlatformError>;
using DialogReceiver = base::Receiver<DialogResult>;

}  // namespace platform_sdl3
