/*
 * Writes a frame's PPM encoding over a file's old contents.
 */
#include "dump-support/ppm.hpp"

#include <fstream>

namespace dump_support {

bool write_ppm(const std::filesystem::path& path, const platform::Frame& frame) {
  const std::vector<std::uint8_t> bytes = platform::encode_ppm(frame);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open or write leaves the stream failed, so the flush result reports either.
  return static_cast<bool>(out.flush());
}

}  // namespace dump_support
