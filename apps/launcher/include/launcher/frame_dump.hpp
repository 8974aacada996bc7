#pragma once

// A picture written to a file instead of a window.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/expected.hpp"
#include "launcher/error.hpp"
#include "platform/video.hpp"

namespace launcher {

// Creates or replaces the file (its link target) with the bytes, whole or not at all
// (base::replace_file): a pipe or a device is refused as "not a regular file", a file its owner made
// read-only as "the file is read-only". Fails as the context message over the reason.
[[nodiscard]] base::Expected<void, Error> write_whole_file(const std::filesystem::path& path, std::string_view bytes,
                                                           std::string context);

// Binary PPM: "P6\n{width} {height}\n255\n" and the pixels row by row, red, green, blue; created or
// replaced whole. Fails as "cannot write {path}" over the system's reason.
[[nodiscard]] base::Expected<void, Error> write_ppm(const std::filesystem::path& path, const platform::Frame& frame);

}  // namespace launcher
