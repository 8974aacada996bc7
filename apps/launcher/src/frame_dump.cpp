#include "launcher/frame_dump.hpp"

#include <span>
#include <string>

#include "base/file_io.hpp"
#include "base/format.hpp"
#include "base/shown_text.hpp"

namespace launcher {

base::Expected<void, Error> write_whole_file(const std::filesystem::path& path, std::string_view bytes,
                                             std::string context) {
  // Whole or not at all, so a failed write leaves the old file; never into a pipe or a device.
  const auto written =
      base::replace_file(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!written) return base::Unexpected(Error(to_string(written.error())).context(std::move(context)));
  return {};
}

base::Expected<void, Error> write_ppm(const std::filesystem::path& path, const platform::Frame& frame) {
  const std::vector<std::uint8_t> bytes = platform::encode_ppm(frame);
  return write_whole_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                          fmt::format("cannot write {}", base::shown_path(path)));
}

}  // namespace launcher
