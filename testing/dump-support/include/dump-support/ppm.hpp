#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/video.hpp"

namespace dump_support {

// A binary PPM: "P6", width, height, 255, then the pixels as red, green, blue bytes.
std::vector<std::uint8_t> encode_ppm(const platform::Frame& frame);
// False when the file cannot be written.
bool write_ppm(const std::filesystem::path& path, const platform::Frame& frame);

}  // namespace dump_support
