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
  const std::vector<std::uint8_t> bytes = platform::encode_ppm(frame);
  return write_whole_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                          fmt::format("cannot write {}", path.string()));
}

}  // namespace launcher
