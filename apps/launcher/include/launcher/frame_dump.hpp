#pragma once

// A picture written to a file instead of a window.

#include <filesystem>

#include "base/expected.hpp"
#include "launcher/error.hpp"
#include "platform/video.hpp"

namespace launcher {

// Binary PPM: "P6\n{width} {height}\n255\n" and the pixels row by row, red, green, blue; created or
// replaced whole. Fails as "cannot write {path}" over the system's reason.
[[nodiscard]] base::Expected<void, Error> write_ppm(const std::filesystem::path& path, const platform::Frame& frame);

}  // namespace launcher
