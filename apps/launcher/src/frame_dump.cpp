#include "launcher/frame_dump.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/format.hpp"

namespace launcher {

base::Expected<void, Error> write_ppm(const std::filesystem::path& path, const platform::Frame& frame) {
  const std::string header = fmt::format("P6\n{} {}\n255\n", frame.width, frame.height);
  const std::vector<std::uint8_t> body = frame.to_rgb24();
  const auto fail = [&](int error) {
    return base::Unexpected(Error(std::strerror(error)).context(fmt::format("cannot write {}", path.string())));
  };
  struct Close {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Close> file(std::fopen(path.c_str(), "wb"));
  if (!file) return fail(errno);
  if (std::fwrite(header.data(), 1, header.size(), file.get()) != header.size() ||
      std::fwrite(body.data(), 1, body.size(), file.get()) != body.size()) {
    return fail(errno);
  }
  // A full disk may only show when the buffered bytes go out.
  if (std::fclose(file.release()) != 0) return fail(errno);
  return {};
}

}  // namespace launcher
