#include "launcher/frame_dump.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/format.hpp"

namespace launcher {

base::Expected<void, Error> write_whole_file(const std::filesystem::path& path, std::string_view bytes,
                                             std::string context) {
  const auto fail = [&](int error) {
    return base::Unexpected(Error(std::strerror(error)).context(std::move(context)));
  };
  struct Close {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Close> file(std::fopen(path.c_str(), "wb"));
  if (!file) return fail(errno);
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return fail(errno);
  // A full disk may only show when the buffered bytes go out.
  if (std::fclose(file.release()) != 0) return fail(errno);
  return {};
}

base::Expected<void, Error> write_ppm(const std::filesystem::path& path, const platform::Frame& frame) {
  std::string bytes = fmt::format("P6\n{} {}\n255\n", frame.width, frame.height);
  const std::vector<std::uint8_t> body = frame.to_rgb24();
  bytes.append(body.begin(), body.end());
  return write_whole_file(path, bytes, fmt::format("cannot write {}", path.string()));
}

}  // namespace launcher
