#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/video.hpp"

namespace dump_support {

// Writes platform::encode_ppm's bytes; false when the file cannot be written.
bool write_ppm(const std::filesystem::path& path, const platform::Frame& frame);

}  // namespace dump_support
