#include "dump-support/ppm.hpp"

#include <fmt/format.h>

#include <fstream>

namespace dump_support {

std::vector<std::uint8_t> encode_ppm(const platform::Frame& frame) {
  const std::string head = fmt::format("P6\n{} {}\n255\n", frame.width, frame.height);
  std::vector<std::uint8_t> bytes(head.begin(), head.end());
  const std::vector<std::uint8_t> body = frame.to_rgb24();
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

bool write_ppm(const std::filesystem::path& path, const platform::Frame& frame) {
  const std::vector<std::uint8_t> bytes = encode_ppm(frame);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace dump_support
